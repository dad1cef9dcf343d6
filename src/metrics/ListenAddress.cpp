#include "metrics/ListenAddress.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <system_error>

namespace vexmoor::metrics {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::optional<std::uint16_t> ParsePort(std::string_view text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), IsDigit)) {
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// Four decimal parts 0 to 255, without leading zeros (which some readers take as octal).
bool IsIpv4Literal(std::string_view text)
{
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), IsDigit) ||
            (part.size() > 1 && part[0] == '0')) {
            return false;
        }
        unsigned value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        if (value > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

// The shape of an IPv6 literal: hexadecimal groups and colons, at most one
// "::", an IPv4 tail allowed. The system's parser has the last word when the
// server binds; this only keeps obvious mistakes out of an error message from
// the system.
bool LooksLikeIpv6Literal(std::string_view text)
{
    if (text.size() < 2 || text.find(':') == std::string_view::npos) {
        return false;
    }
    const std::size_t lastColon = text.rfind(':');
    const std::string_view tail = text.substr(lastColon + 1);
    const std::string_view head = text.substr(0, lastColon + 1);
    if (!std::all_of(head.begin(), head.end(), [](char c) { return IsHexDigit(c) || c == ':'; })) {
        return false;
    }
    if (!std::all_of(tail.begin(), tail.end(), IsHexDigit) && !IsIpv4Literal(tail)) {
        return false;
    }
    const std::size_t doubleColon = text.find("::");
    if (doubleColon != std::string_view::npos && text.find("::", doubleColon + 1) != std::string_view::npos) {
        return false;
    }
    if (text.find(":::") != std::string_view::npos) {
        return false;
    }
    return true;
}

ParsedListenAddress Failure(std::string error)
{
    return {std::nullopt, std::move(error)};
}

constexpr std::string_view kPortError = "the port must be a number from 1 to 65535";

} // namespace

ParsedListenAddress ParseListenAddress(std::string_view text)
{
    if (text.empty()) {
        return Failure("an address is missing: give [ADDRESS:]PORT");
    }
    std::string_view host = kDefaultListenHost;
    std::string_view portText = text;
    if (text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos) {
            return Failure("an IPv6 address needs its closing ']'");
        }
        host = text.substr(1, close - 1);
        if (!LooksLikeIpv6Literal(host)) {
            return Failure("'" + std::string(host) + "' is not an IPv6 address");
        }
        const std::string_view rest = text.substr(close + 1);
        if (rest.size() < 2 || rest.front() != ':') {
            return Failure("a port must follow the IPv6 address: [ADDRESS]:PORT");
        }
        portText = rest.substr(1);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.empty()) {
            return Failure("the address before ':' is missing (0.0.0.0 listens on every IPv4 address)");
        }
        if (host.find(':') != std::string_view::npos) {
            return Failure("an IPv6 address goes between brackets: [ADDRESS]:PORT");
        }
        if (!IsIpv4Literal(host)) {
            return Failure("'" + std::string(host) + "' is not an IPv4 address");
        }
    }
    const std::optional<std::uint16_t> port = ParsePort(portText);
    if (!port) {
        return Failure(std::string(kPortError) + ", not '" + std::string(portText) + "'");
    }
    return {ListenAddress{std::string(host), *port}, {}};
}

std::string ListenAddressText(const ListenAddress& address)
{
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

} // namespace vexmoor::metrics
