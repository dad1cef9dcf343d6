// The metrics endpoint's address as given on the command line.

#include "metrics/ListenAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vexmoor::metrics {
namespace {

struct AddressCase {
    std::string text;
    std::optional<ListenAddress> address;  // none: refused
    std::string errorPart;                 // in the error text when refused
};

TEST(ListenAddress, ParsesPortAddressAndPortAndBracketedIpv6)
{
    const AddressCase cases[] = {
        {"9464", ListenAddress{"127.0.0.1", 9464}, ""},
        {"1", ListenAddress{"127.0.0.1", 1}, ""},
        {"65535", ListenAddress{"127.0.0.1", 65535}, ""},
        {"127.0.0.1:9464", ListenAddress{"127.0.0.1", 9464}, ""},
        {"0.0.0.0:9464", ListenAddress{"0.0.0.0", 9464}, ""},
        {"192.168.10.20:80", ListenAddress{"192.168.10.20", 80}, ""},
        {"[::1]:9464", ListenAddress{"::1", 9464}, ""},
        {"[::]:9464", ListenAddress{"::", 9464}, ""},
        {"[fd00:1:2::17]:9464", ListenAddress{"fd00:1:2::17", 9464}, ""},
        {"[::ffff:10.0.0.1]:9464", ListenAddress{"::ffff:10.0.0.1", 9464}, ""},

        {"", std::nullopt, "missing"},
        {"0", std::nullopt, "1 to 65535"},
        {"65536", std::nullopt, "1 to 65535"},
        {"99999999999", std::nullopt, "1 to 65535"},
        {"-1", std::nullopt, "1 to 65535"},
        {"+80", std::nullopt, "1 to 65535"},
        {"94 64", std::nullopt, "1 to 65535"},
        {"http", std::nullopt, "1 to 65535"},
        {"127.0.0.1:", std::nullopt, "1 to 65535"},
        {"127.0.0.1:0x50", std::nullopt, "1 to 65535"},
        {":9464", std::nullopt, "address before ':' is missing"},
        {"localhost:9464", std::nullopt, "not an IPv4 address"},
        {"256.0.0.1:9464", std::nullopt, "not an IPv4 address"},
        {"127.0.0:9464", std::nullopt, "not an IPv4 address"},
        {"127.0.0.01:9464", std::nullopt, "not an IPv4 address"},
        {"127.0.0.1.5:9464", std::nullopt, "not an IPv4 address"},
        {"::1:9464", std::nullopt, "between brackets"},
        {"[::1]", std::nullopt, "port must follow"},
        {"[::1]9464", std::nullopt, "port must follow"},
        {"[::1]:", std::nullopt, "port must follow"},
        {"[::1:9464", std::nullopt, "closing ']'"},
        {"[]:9464", std::nullopt, "not an IPv6 address"},
        {"[1:::2]:9464", std::nullopt, "not an IPv6 address"},
        {"[1::2::3]:9464", std::nullopt, "not an IPv6 address"},
        {"[127.0.0.1]:9464", std::nullopt, "not an IPv6 address"},
        {"[::g]:9464", std::nullopt, "not an IPv6 address"},
    };
    for (const AddressCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedListenAddress parsed = ParseListenAddress(c.text);
        EXPECT_EQ(parsed.address, c.address);
        if (c.address) {
            EXPECT_EQ(parsed.error, "");
        } else {
            EXPECT_NE(parsed.error.find(c.errorPart), std::string::npos) << parsed.error;
        }
    }
}

TEST(ListenAddress, WrittenBackAsGiven)
{
    for (const std::string text : {"127.0.0.1:9464", "0.0.0.0:1", "[::1]:9464", "[fd00::17]:65535"}) {
        const ParsedListenAddress parsed = ParseListenAddress(text);
        ASSERT_TRUE(parsed.address) << text;
        EXPECT_EQ(ListenAddressText(*parsed.address), text);
    }
}

} // namespace
} // namespace vexmoor::metrics
