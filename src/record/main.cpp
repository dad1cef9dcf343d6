// vexmoor-record: the measurement without a window. See Recorder.h.

#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/LibrarySearch.h"
#include "platform/console/StopRequest.h"
#include "metrics/MetricsServer.h"
#include "record/CsvOutputs.h"
#include "record/ListCommand.h"
#include "record/Options.h"
#include "record/Recorder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

using namespace vexmoor;
using record::ExitCode;

// The arguments as UTF-8 (on Windows from the wide command line, so that
// any file name gets through).
std::vector<std::string> Arguments(int argc, char* argv[])
{
    std::vector<std::string> arguments;
#if defined(_WIN32)
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    for (int at = 1; wide != nullptr && at < count; ++at) {
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide[at], -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
        if (length > 1) {
            ::WideCharToMultiByte(CP_UTF8, 0, wide[at], -1, text.data(), length, nullptr, nullptr);
        }
        arguments.push_back(std::move(text));
    }
    ::LocalFree(wide);
#else
    for (int at = 1; at < argc; ++at) {
        arguments.emplace_back(argv[at]);
    }
#endif
    return arguments;
}

bool IsTerminal(std::FILE* stream)
{
#if defined(_WIN32)
    return ::_isatty(::_fileno(stream)) != 0;
#else
    return ::isatty(::fileno(stream)) != 0;
#endif
}

// Whether the console takes the erase-line sequence of the status line.
bool TerminalErasesBySequence()
{
#if defined(_WIN32)
    const HANDLE console = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    return ::GetConsoleMode(console, &mode) != FALSE &&
           ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != FALSE;
#else
    return true;
#endif
}

// Hands the trace file to Vexmoor's own serial-port driver, which reads it
// when it is loaded, as the launcher's --trace does.
void SetDriverTrace(const std::string& file)
{
#if defined(_WIN32)
    ::_putenv_s("VEXMOOR_DRIVER_TRACE", file.c_str());
#else
    ::setenv("VEXMOOR_DRIVER_TRACE", file.c_str(), 1);
#endif
}

void Say(const std::string& text)
{
    std::fputs(("vexmoor-record: " + text + "\n").c_str(), stderr);
}

} // namespace

int main(int argc, char* argv[])
{
    const std::vector<std::string> owned = Arguments(argc, argv);
    const std::vector<std::string_view> arguments(owned.begin(), owned.end());
    const record::ParseResult parsed = record::ParseOptions(arguments);
    if (const auto* error = std::get_if<record::UsageError>(&parsed)) {
        Say(error->message);
        std::fputs(record::UsageText().c_str(), stderr);
        return record::ToInt(ExitCode::Usage);
    }
    const record::RecordOptions& options = std::get<record::RecordOptions>(parsed);
    if (options.action == record::RecordOptions::Action::Help) {
        std::fputs(record::HelpText().c_str(), stdout);
        return record::ToInt(ExitCode::Ended);
    }
    if (options.action == record::RecordOptions::Action::Version) {
        std::fputs(record::VersionText().c_str(), stdout);
        return record::ToInt(ExitCode::Ended);
    }

#if defined(_WIN32)
    // The driver library by name from the program's folder and the
    // system's, never from the working folder where the log is written.
    platform::KeepWorkingFolderOutOfLibrarySearch();
#endif
    if (options.trace) {
        SetDriverTrace(*options.trace);
    }
    if (options.action == record::RecordOptions::Action::List) {
        // Lines of text, as --help's: CR LF on Windows.
        platform::SystemLibraryLoader loader;
        return record::ToInt(record::ListInstrumentsCommand(loader, stdout, stderr));
    }
#if defined(_WIN32)
    // The rows' CR LF as they are.
    ::_setmode(::_fileno(stdout), _O_BINARY);
#else
    // A reader of the rows that goes away ends the recording cleanly
    // instead of killing it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    if (!platform::console::InstallStopHandlers()) {
        Say("cannot install the handlers that end the recording cleanly");
        return record::ToInt(ExitCode::Unexpected);
    }

    platform::SystemClock clock;
    // Listening comes before any file is opened or reading taken: an address
    // that cannot be listened on is a bad command line.
    std::optional<metrics::MetricsPublisher> publisher;
    std::unique_ptr<metrics::MetricsServer> server;
    if (options.metrics) {
        publisher.emplace(clock);
        metrics::MetricsServer::Started started = metrics::MetricsServer::Start(*options.metrics, publisher->Published());
        if (!started.server) {
            Say("--metrics: cannot listen on " + metrics::ListenAddressText(*options.metrics) + ": " + started.error);
            std::fputs(record::UsageText().c_str(), stderr);
            return record::ToInt(ExitCode::Usage);
        }
        server = std::move(started.server);
    }

    std::unique_ptr<record::CsvOutput> csv;
    if (!options.noCsv) {
        if (options.csv && *options.csv != "-") {
            std::string error;
            csv = record::CsvFileOutput::Open(record::PathFromUtf8(*options.csv), error);
            if (!csv) {
                Say("cannot open the CSV file '" + *options.csv + "' for appending: " + error);
                return record::ToInt(ExitCode::FileNotOpened);
            }
        } else if (options.csv || !IsTerminal(stdout)) {
            csv = std::make_unique<record::CsvStreamOutput>(stdout);
        }
    }

    platform::SystemLibraryLoader loader;
    const bool statusLine = !options.quiet && IsTerminal(stderr);
    const record::RecorderSetup setup{
        options, loader, clock, csv.get(), stderr, statusLine, statusLine && TerminalErasesBySequence(),
        publisher ? &*publisher : nullptr,
    };
    return record::ToInt(record::RunRecorder(setup));
}
