#pragma once
// The address the metrics endpoint listens on, as given on the command line:
// `PORT`, `ADDRESS:PORT` with an IPv4 address, or `[ADDRESS]:PORT` with an
// IPv6 one. Without an address it is the loopback address: listening on any
// other is a choice the user makes by naming it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexmoor::metrics {

constexpr std::string_view kDefaultListenHost = "127.0.0.1";

struct ListenAddress {
    std::string host;  // an IP address literal, IPv6 without brackets
    std::uint16_t port = 0;

    bool operator==(const ListenAddress&) const = default;
};

struct ParsedListenAddress {
    std::optional<ListenAddress> address;
    std::string error;  // what is wrong with the text, when no address
};

ParsedListenAddress ParseListenAddress(std::string_view text);

// "127.0.0.1:9100", "[::1]:9100": the address as the user would write it.
std::string ListenAddressText(const ListenAddress& address);

} // namespace vexmoor::metrics
