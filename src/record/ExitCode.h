#pragma once
// How a recording ended, as the recorder's exit status. Each fault the
// window would show in a box has a code of its own, so that a script or a
// service manager can tell them apart.

#include <string_view>

namespace vexmoor::record {

enum class ExitCode : int {
    Ended = 0,            // asked to stop (a signal, Ctrl+C, --duration, --replies): end marker written
    Unexpected = 1,       // anything else that went wrong
    Usage = 2,            // bad command line, or --metrics cannot listen: nothing was opened or written
    FileNotOpened = 3,    // the log or the CSV file could not be opened; no reading was taken
    NoInstrument = 4,     // no instrument opened, or its greeting was not accepted; --list: none listed
    Silent = 5,           // the instrument stopped answering
    ReadFailed = 6,       // a reply could not be read
    WriteFailed = 7,      // a request could not be written
};

struct ExitCodeRow {
    ExitCode code;
    std::string_view meaning;
};

// Every code with what it means, for --help and the README.
constexpr ExitCodeRow kExitCodes[] = {
    {ExitCode::Ended, "ended as asked (signal, Ctrl+C, --duration, --replies); end marker written"},
    {ExitCode::Unexpected, "an unexpected error"},
    {ExitCode::Usage, "bad command line, or --metrics cannot listen there; nothing was opened or written"},
    {ExitCode::FileNotOpened, "the log or the CSV file could not be opened; nothing was measured"},
    {ExitCode::NoInstrument, "no instrument, or its greeting was not accepted; with --list: none\n"
                             "     listed, or the driver library could not be loaded or list them"},
    {ExitCode::Silent, "the instrument stopped answering (\"Quorvantex, No Responding! Power OK?\")"},
    {ExitCode::ReadFailed, "a reply could not be read (\"Quorvantex, No Present! USB Connected?\")"},
    {ExitCode::WriteFailed, "a request could not be written to the instrument"},
};

constexpr int ToInt(ExitCode code)
{
    return static_cast<int>(code);
}

} // namespace vexmoor::record
