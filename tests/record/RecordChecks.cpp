#include "RecordChecks.h"

#include <cstdio>

namespace vexmoor::test {

namespace {

// `text` starts with `pattern`, where 'd' stands for any digit.
bool StartsLike(const std::string& text, const std::string& pattern)
{
    if (text.size() < pattern.size()) {
        return false;
    }
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const bool digit = text[at] >= '0' && text[at] <= '9';
        if (pattern[at] == 'd' ? !digit : text[at] != pattern[at]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string AfterTimeOfDay(const std::string& record)
{
    const std::string pattern = "dd:dd:dd ";
    return StartsLike(record, pattern) ? record.substr(pattern.size()) : "<no time of day>" + record;
}

std::string AfterIsoTime(const std::string& row)
{
    // The offset's sign may be either.
    for (const std::string pattern : {"dddd-dd-ddTdd:dd:dd+dd:dd,", "dddd-dd-ddTdd:dd:dd-dd:dd,"}) {
        if (StartsLike(row, pattern)) {
            return row.substr(pattern.size());
        }
    }
    return "<no time>" + row;
}

std::string ScriptedReplies(const std::vector<std::vector<std::uint8_t>>& replies)
{
    std::string pairs;
    for (const auto& reply : replies) {
        pairs += pairs.empty() ? "reply=" : ",reply=";
        for (const std::uint8_t byte : reply) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            pairs += escaped;
        }
    }
    return pairs;
}

} // namespace vexmoor::test
