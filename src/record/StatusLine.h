#pragma once
// The live status line the recorder keeps on a terminal's standard error:
// its text, pure, and the bytes that draw it again in place.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexmoor::record {

struct StatusValues {
    std::chrono::seconds running{0};
    // The dialog's Celsius texts of each sensor ("+21.503   ", a status
    // word, or empty before its first reply).
    std::string t1;
    std::string t2;
    bool logging = true;
    std::uint64_t records = 0;   // log records written
    std::uint64_t replies = 0;   // replies decoded
    // The dialog's recording status: "Recording...", "Write error!".
    std::string logState;
};

// "02:03:04", or "3d 02:03:04" from a day on.
std::string RunningTime(std::chrono::seconds running);

// "00:12:34  t1 +21.503  t2 +23.012  754 records  Recording..."; without a
// log: "00:12:34  t1 +21.503  t2 +23.012  1508 replies  no log".
std::string StatusLineText(const StatusValues& values);

// Back to the line's start, the text, the rest of the line cleared.
std::string RedrawnLine(std::string_view text);
// The line cleared, the cursor at its start.
std::string ClearedLine();

} // namespace vexmoor::record
