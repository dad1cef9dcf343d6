#include "log/LogFormat.h"

#include "link/NumberText.h"
#include "link/Protocol.h"

#include <cstdio>

namespace vexmoor {

namespace {

// Line ends as a Windows text-mode stream stores "\r\n" and "\n".
constexpr std::string_view kMarkerLineEnd = "\r\r\n";
constexpr std::string_view kRecordLineEnd = "\r\n";
constexpr std::size_t kColumn = 11;
const std::string kBlankColumn(kColumn, ' ');

std::string Temperature(double value)
{
    return FormatFixed(value, 3, true, kColumn);   // "%+-11.3f"
}

std::string Resistance(double value)
{
    return FormatFixed(value, 4, false, kColumn);  // "%-11.4f"
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

TimeOfDay LocalTimeOfDay(const platform::WallTime& time)
{
    const platform::LocalDateTime local = platform::ToLocalDateTime(time.utcMs, time.utcOffsetSec);
    return TimeOfDay{local.hour, local.minute, local.second};
}

std::string HeaderLine()
{
    std::string line = "Time      t1(C)      t2(C)     t1-t2(C)   R1 (Ohm)  R2 (Ohm)";
    line += kMarkerLineEnd;
    return line;
}

std::string EndMarkerLine()
{
    std::string line = "end recording";
    line += kMarkerLineEnd;
    return line;
}

std::string RecordLine(const RecordValues& values, TimeOfDay time)
{
    // The status bytes as stored for each channel's last reply, read alone: a
    // reply that failed the frame check but carries the valid code makes a
    // valid column here, though its own outcome was a bad frame.
    const ReplyOutcome outcome1 = StatusOutcome(values.status1, 1);
    const ReplyOutcome outcome2 = StatusOutcome(values.status2, 2);
    const bool valid1 = outcome1 == ReplyOutcome::Valid;
    const bool valid2 = outcome2 == ReplyOutcome::Valid;

    std::string line = TwoDigits(time.hour) + ':' + TwoDigits(time.minute) + ':' +
                       TwoDigits(time.second) + ' ';

    if (valid1) {
        line += Temperature(values.t1);
    } else if (outcome1 == ReplyOutcome::NoSensor) {
        line += "No Sensor1 ";
    } else if (outcome1 == ReplyOutcome::Overflow) {
        line += "Overflow1  ";
    }

    if (valid2) {
        line += Temperature(values.t2);
    } else if (outcome2 == ReplyOutcome::NoSensor) {
        line += "No Sensor2";
    } else if (outcome2 == ReplyOutcome::Overflow) {
        line += "Overflow2";
    }

    line += valid1 && valid2 ? Temperature(values.t1 - values.t2) : kBlankColumn;
    line += valid1 ? Resistance(values.r1) : kBlankColumn;
    line += valid2 ? Resistance(values.r2) : kBlankColumn;
    line += kRecordLineEnd;
    return line;
}

} // namespace vexmoor
