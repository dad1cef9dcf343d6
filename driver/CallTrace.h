#pragma once
// A trace of the driver's calls for support: one line per D2XX call, appended
// to a file, each line whole in one write (several processes may share the
// file). A file that cannot be opened or written is said once, through
// `complain`; it never makes a call fail.

#include "UniqueFd.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace vexmoor::serial {

// The variable that names the trace file; only this driver reads it.
inline constexpr const char* kTraceVariable = "VEXMOOR_DRIVER_TRACE";

class CallTrace {
public:
    using Complaint = std::function<void(std::string_view message)>;
    // Writes the message and a newline to standard error.
    static void ToStandardError(std::string_view message);

    // Appends to `path` (created when missing); an empty path traces nothing.
    explicit CallTrace(std::string path, Complaint complain = &ToStandardError);

    bool Enabled() const { return !path_.empty(); }
    // Appends "time text\n", the time in UTC to the millisecond.
    void Write(std::string_view text, std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

private:
    void ComplainOnce(std::string_view what, int error);

    std::string path_;
    Complaint complain_;
    std::mutex mutex_;
    UniqueFd file_;
    bool complained_ = false;
};

// The process's trace, from the environment when it is first asked for.
CallTrace& ProcessTrace();

// "2026-12-13T09:41:05.123Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point at);
// Bytes as "31 32 0D".
std::string HexBytes(std::span<const std::uint8_t> bytes);

} // namespace vexmoor::serial
