#include "log/LogFile.h"

#include <utility>

namespace vexmoor {

std::FILE* LogFile::OpenAppending(const std::filesystem::path& path)
{
    // Binary: the line ends are written out byte for byte by the formatter.
    // On Windows by the wide name, so that any name the user gives opens
    // (the narrow one goes through the code page).
#if defined(_WIN32)
    return ::_wfopen(path.c_str(), L"ab");
#else
    return std::fopen(path.c_str(), "ab");
#endif
}

LogFile LogFile::OpenForAppend(const std::filesystem::path& path, AppendOpener openAppending)
{
    LogFile log;
    std::FILE* file = openAppending(path);
    if (file == nullptr) {
        // Only for a file that does not exist yet, so an existing log is never
        // emptied.
        return CreateNew(path);
    }
    log.file_.reset(file);
    log.state_ = State::Open;
    return log;
}

LogFile LogFile::CreateNew(const std::filesystem::path& path)
{
    LogFile log;
    platform::FilePtr file = platform::CreateExclusive(path, true);
    if (file) {
        log.file_ = std::move(file);
        log.state_ = State::Open;
    }
    return log;
}

bool LogFile::Write(std::string_view bytes)
{
    if (state_ != State::Open) {
        return true;
    }
    // The error flag sticks until cleared: clear it so that this line's result
    // is its own, and a line that goes through after a failed one says so.
    std::clearerr(file_.get());
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) == bytes.size();
    // Each line reaches the operating system at once: a crash or a kill loses
    // nothing already written.
    const bool flushed = std::fflush(file_.get()) == 0;
    if (written && flushed) {
        ++linesWritten_;
        return true;
    }
    ++linesRefused_;
    return false;
}

void LogFile::Close()
{
    if (state_ != State::Open) {
        return;
    }
    file_.reset();
    state_ = State::Closed;
}

} // namespace vexmoor
