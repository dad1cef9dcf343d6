#include "record/CsvOutputs.h"

#include "trend/CsvExport.h"

#include <cerrno>
#include <cstring>
#include <system_error>

namespace vexmoor::record {

std::unique_ptr<CsvFileOutput> CsvFileOutput::Open(const std::filesystem::path& path, std::string& error)
{
    errno = 0;
    LogFile file = LogFile::OpenForAppend(path);
    if (!file.IsOpen()) {
        error = errno != 0 ? std::generic_category().message(errno) : "cannot be opened";
        return nullptr;
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(path, sizeError);
    if (!sizeError && size == 0 && !file.Write(CsvHeader())) {
        error = "cannot write its header";
        return nullptr;
    }
    return std::make_unique<CsvFileOutput>(std::move(file));
}

CsvStreamOutput::CsvStreamOutput(std::FILE* stream) : stream_(stream)
{
    Write(CsvHeader());
}

bool CsvStreamOutput::Write(std::string_view bytes)
{
    if (readerGone_) {
        return false;
    }
    std::clearerr(stream_);
    errno = 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
    const bool flushed = std::fflush(stream_) == 0;
    if (!(written && flushed) && errno == EPIPE) {
        readerGone_ = true;
    }
    return written && flushed;
}

} // namespace vexmoor::record
