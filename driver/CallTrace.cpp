// The trace of the driver's calls. See CallTrace.h.

#include "CallTrace.h"

#include "Immortal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexmoor::serial {

void CallTrace::ToStandardError(std::string_view message)
{
    std::string line(message);
    line += '\n';
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

CallTrace::CallTrace(std::string path, Complaint complain) : path_(std::move(path)), complain_(std::move(complain))
{
    if (path_.empty()) {
        return;
    }
    file_ = UniqueFd(::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644));
    if (!file_.Valid()) {
        ComplainOnce("cannot open", errno);
    }
}

void CallTrace::ComplainOnce(std::string_view what, int error)
{
    if (complained_ || !complain_) {
        return;
    }
    complained_ = true;
    complain_("libftd2xx (Vexmoor's serial-port driver): " + std::string(what) + " the trace file " + path_ + ": " +
              std::strerror(error) + "; the calls go on untraced");
}

void CallTrace::Write(std::string_view text, std::chrono::system_clock::time_point at)
{
    if (!Enabled()) {
        return;
    }
    std::string line = UtcTimestamp(at);
    line += ' ';
    line += text;
    line += '\n';
    const std::lock_guard lock(mutex_);
    if (!file_.Valid()) {
        return;
    }
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(file_.Get(), line.data() + done, line.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            ComplainOnce("cannot write to", written < 0 ? errno : ENOSPC);
            return;
        }
        done += static_cast<std::size_t>(written);
    }
}

CallTrace& ProcessTrace()
{
    static Immortal<CallTrace> trace([] {
        const char* path = std::getenv(kTraceVariable);
        return std::string(path != nullptr ? path : "");
    }());
    return trace.object;
}

std::string UtcTimestamp(std::chrono::system_clock::time_point at)
{
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(at);
    const auto day = floor<days>(ms);
    const year_month_day date(day);
    const hh_mm_ss time(ms - day);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return text.data();
}

std::string HexBytes(std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view kDigits = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text += ' ';
        }
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

} // namespace vexmoor::serial
