#pragma once
// The recorder's command line, read by a pure function: the arguments in,
// the options or a usage error out. Every option is one row of one table
// (name, value, help, how its value is taken); the checks that involve
// several options come after the table.

#include "metrics/ListenAddress.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace vexmoor::record {

struct RecordOptions {
    enum class Action : std::uint8_t { Record, List, Help, Version };
    Action action = Action::Record;

    // The measurement log; none with --no-log.
    std::optional<std::filesystem::path> log = std::filesystem::path("U_z5data.txt");
    bool logGiven = false;
    bool noLog = false;

    // The recording interval, as the window's interval field takes it.
    std::int32_t interval = 1;

    // Where the CSV rows go: a file, "-" for standard output; unset, standard
    // output when it is not a terminal. --no-csv: nowhere.
    std::optional<std::string> csv;
    bool noCsv = false;

    std::optional<std::chrono::seconds> duration;
    std::optional<std::uint64_t> replies;
    std::optional<std::string> trace;
    bool quiet = false;

    // The instrument to open by its serial number; empty: the first one by
    // its description, as the window opens it.
    std::string serialNumber;

    // Where the metrics endpoint listens; none without --metrics.
    std::optional<metrics::ListenAddress> metrics;
};

struct UsageError {
    std::string message;  // one line, naming the option
};

using ParseResult = std::variant<RecordOptions, UsageError>;

// The arguments after the program's name.
ParseResult ParseOptions(std::span<const std::string_view> arguments);

// One option: its name ("--log"), the name of its value (empty when it takes
// none), its line of help, and how its value is stored: an error text, empty
// when the value is good.
struct OptionRow {
    std::string_view name;
    std::string_view valueName;
    std::string_view help;
    std::string (*take)(RecordOptions& options, std::string_view value);
};
std::span<const OptionRow> OptionTable();

// "90s", "15m", "2h", "1d", or a plain number of seconds; more than 0.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// A path from UTF-8 text, as the arguments are on every system (a path made
// from a narrow string would read it in the Windows code page).
std::filesystem::path PathFromUtf8(std::string_view text);

// The usage on standard error after a bad command line, and --help's text.
std::string UsageText();
std::string HelpText();
// "vexmoor-record 1.0.0.1".
std::string VersionText();

} // namespace vexmoor::record
