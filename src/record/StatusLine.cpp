#include "record/StatusLine.h"

#include <cstdio>

namespace vexmoor::record {

namespace {

std::string Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Terminal control sequences: erase to the end of the line.
constexpr std::string_view kEraseToLineEnd = "\x1b[K";

} // namespace

std::string RunningTime(std::chrono::seconds running)
{
    const long long total = running.count() < 0 ? 0 : running.count();
    const long long days = total / 86400;
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02lld:%02lld:%02lld", total % 86400 / 3600, total % 3600 / 60, total % 60);
    return days > 0 ? std::to_string(days) + "d " + clock : std::string(clock);
}

std::string StatusLineText(const StatusValues& values)
{
    const auto reading = [](std::string_view text) {
        const std::string trimmed = Trimmed(text);
        return trimmed.empty() ? std::string("-") : trimmed;
    };
    std::string text = RunningTime(values.running);
    text += "  t1 " + reading(values.t1);
    text += "  t2 " + reading(values.t2);
    if (values.logging) {
        text += "  " + std::to_string(values.records) + (values.records == 1 ? " record  " : " records  ");
        const std::string state = Trimmed(values.logState);
        text += state.empty() ? std::string("not recording") : state;
    } else {
        text += "  " + std::to_string(values.replies) + (values.replies == 1 ? " reply" : " replies");
        text += "  no log";
    }
    return text;
}

std::string RedrawnLine(std::string_view text)
{
    return "\r" + std::string(text) + std::string(kEraseToLineEnd);
}

std::string ClearedLine()
{
    return "\r" + std::string(kEraseToLineEnd);
}

} // namespace vexmoor::record
