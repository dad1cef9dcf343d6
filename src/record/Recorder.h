#pragma once
// One recording without a window: the main dialog, unchanged, run on the
// console backend. The recorder presses the buttons a user would (the
// interval typed, Start, REC), hands each decoded reply to the CSV rows and
// the status line, and ends the run through the dialog's Exit (end marker,
// log closed) when asked to stop, at --duration or --replies, or when a
// fault has ended the measuring; the way it ended is the exit code. With
// --metrics it publishes what a scrape shows after every tick.

#include "metrics/MetricsPublisher.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "record/ExitCode.h"
#include "record/Options.h"

#include <cstdio>

namespace vexmoor::record {

// Where the CSV rows go: header and rows, each flushed as it is written.
class CsvOutput {
public:
    virtual ~CsvOutput() = default;
    // False when the bytes did not all go through.
    virtual bool Write(std::string_view bytes) = 0;
    // True once the reader of a pipe has gone: nothing more can be written.
    virtual bool ReaderGone() const { return false; }
};

struct RecorderSetup {
    const RecordOptions& options;
    platform::LibraryLoader& loader;
    platform::Clock& clock;
    // Null: no CSV rows.
    CsvOutput* csv = nullptr;
    // Where boxes and messages go (standard error).
    std::FILE* messages = stderr;
    // Draw the live status line on `messages`.
    bool statusLine = false;
    // The terminal takes the erase-line sequence; otherwise the status line
    // is padded with blanks over the previous one.
    bool eraseBySequence = true;
    // Null: no metrics. Fed every reply, published after every tick.
    metrics::MetricsPublisher* metrics = nullptr;
};

ExitCode RunRecorder(const RecorderSetup& setup);

} // namespace vexmoor::record
