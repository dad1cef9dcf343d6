#pragma once
// The two places CSV rows go: a file, appended to (the header only when it
// is new or empty, so a recorder started again continues the same table),
// or a stream such as standard output. Either way each write is handed to
// the operating system at once, so a killed recorder loses no row.

#include "log/LogFile.h"
#include "record/Recorder.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace vexmoor::record {

class CsvFileOutput final : public CsvOutput {
public:
    // Opens `path` for appending and writes the header when the file is
    // empty; null, with `error` set, when it cannot.
    static std::unique_ptr<CsvFileOutput> Open(const std::filesystem::path& path, std::string& error);
    explicit CsvFileOutput(LogFile file) : file_(std::move(file)) {}
    bool Write(std::string_view bytes) override { return file_.Write(bytes); }

private:
    LogFile file_;
};

class CsvStreamOutput final : public CsvOutput {
public:
    // Writes the header at once.
    explicit CsvStreamOutput(std::FILE* stream);
    bool Write(std::string_view bytes) override;
    bool ReaderGone() const override { return readerGone_; }

private:
    std::FILE* stream_;
    bool readerGone_ = false;
};

} // namespace vexmoor::record
