#include "record/Options.h"

#include "platform/DataExchange.h"
#include "record/ExitCode.h"
#include "res/Templates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <vector>

namespace vexmoor::record {

namespace {

std::string Quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

// Digits only, at least one, and no more than `limit`.
std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t limit)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc{} || stop != end ||
        value > limit) {
        return std::nullopt;
    }
    return value;
}

std::string TakeLog(RecordOptions& options, std::string_view value)
{
    options.log = PathFromUtf8(value);
    options.logGiven = true;
    return {};
}

std::string TakeNoLog(RecordOptions& options, std::string_view)
{
    options.noLog = true;
    return {};
}

std::string TakeInterval(RecordOptions& options, std::string_view value)
{
    const std::optional<std::int32_t> interval = platform::ParseDialogInteger(value);
    if (!interval) {
        return Quoted(value) + " is not an integer";
    }
    options.interval = *interval;
    return {};
}

std::string TakeCsv(RecordOptions& options, std::string_view value)
{
    options.csv = std::string(value);
    return {};
}

std::string TakeNoCsv(RecordOptions& options, std::string_view)
{
    options.noCsv = true;
    return {};
}

std::string TakeDuration(RecordOptions& options, std::string_view value)
{
    options.duration = ParseDuration(value);
    if (!options.duration) {
        return Quoted(value) + " is not a duration: a whole number more than 0 with s, m, h or d (90s, 15m, 2h, 1d)";
    }
    return {};
}

std::string TakeReplies(RecordOptions& options, std::string_view value)
{
    constexpr std::uint64_t kMostReplies = 1'000'000'000'000ULL;
    const std::optional<std::uint64_t> count = ParseCount(value, kMostReplies);
    if (!count || *count == 0) {
        return Quoted(value) + " is not a number of replies (1 or more)";
    }
    options.replies = *count;
    return {};
}

std::string TakeTrace(RecordOptions& options, std::string_view value)
{
    options.trace = std::string(value);
    return {};
}

std::string TakeMetrics(RecordOptions& options, std::string_view value)
{
    metrics::ParsedListenAddress parsed = metrics::ParseListenAddress(value);
    if (!parsed.address) {
        return Quoted(value) + ": " + parsed.error;
    }
    options.metrics = std::move(parsed.address);
    return {};
}

std::string TakeQuiet(RecordOptions& options, std::string_view)
{
    options.quiet = true;
    return {};
}

std::string TakeSerialNumber(RecordOptions& options, std::string_view value)
{
    // The driver's listing holds serial numbers of at most 15 characters:
    // a longer one could never be found.
    constexpr std::size_t kMostSerialNumberLength = 15;
    if (value.size() > kMostSerialNumberLength) {
        return Quoted(value) + " is longer than a serial number (15 characters at most)";
    }
    options.serialNumber = std::string(value);
    return {};
}

std::string TakeList(RecordOptions& options, std::string_view)
{
    options.action = RecordOptions::Action::List;
    return {};
}

std::string TakeHelp(RecordOptions& options, std::string_view)
{
    options.action = RecordOptions::Action::Help;
    return {};
}

std::string TakeVersion(RecordOptions& options, std::string_view)
{
    options.action = RecordOptions::Action::Version;
    return {};
}

constexpr std::array kOptions{
    OptionRow{"--log", "FILE", "append the log to FILE (default: U_z5data.txt in the working directory)", &TakeLog},
    OptionRow{"--no-log", "", "write no log", &TakeNoLog},
    OptionRow{"--interval", "N", "one log record every N replies, as the window's field (default: 1)",
              &TakeInterval},
    OptionRow{"--csv", "FILE", "append one CSV row per reply to FILE, or to standard output with -\n"
                               "(default: standard output when it is not a terminal)",
              &TakeCsv},
    OptionRow{"--no-csv", "", "write no CSV rows", &TakeNoCsv},
    OptionRow{"--duration", "TIME", "stop after TIME: 90s, 15m, 2h, 1d (a plain number is seconds)",
              &TakeDuration},
    OptionRow{"--replies", "N", "stop after N replies", &TakeReplies},
    OptionRow{"--serial-number", "SN", "open the instrument with serial number SN (see --list), not the\n"
                                       "first one by its description; for one recorder per instrument",
              &TakeSerialNumber},
    OptionRow{"--list", "", "list the instruments the driver library sees (index, serial number,\n"
                            "description) and exit; opens none, writes no file",
              &TakeList},
    OptionRow{"--metrics", "[ADDRESS:]PORT",
              "serve the readings for Prometheus at http://ADDRESS:PORT/metrics\n"
              "(ADDRESS: 127.0.0.1 unless given; [::1]:PORT for IPv6)",
              &TakeMetrics},
    OptionRow{"--trace", "FILE", "Vexmoor's own serial-port driver appends every call to FILE", &TakeTrace},
    OptionRow{"--quiet", "", "no status line on the terminal", &TakeQuiet},
    OptionRow{"--help", "", "show this help and exit", &TakeHelp},
    OptionRow{"--version", "", "show the version and exit", &TakeVersion},
};

const OptionRow* FindOption(std::string_view name)
{
    for (const OptionRow& row : kOptions) {
        if (row.name == name) {
            return &row;
        }
    }
    return nullptr;
}

// What --list cannot be used with: the options of a recording.
constexpr std::array<std::string_view, 9> kRecordingOnly{
    "--serial-number", "--log", "--no-log", "--interval", "--csv", "--no-csv", "--duration", "--replies", "--metrics",
};

// The checks that involve more than one option; `given` names the options
// on the command line, in order.
std::string CheckTogether(RecordOptions& options, std::span<const std::string_view> given)
{
    if (options.action == RecordOptions::Action::List) {
        for (const std::string_view name : given) {
            if (std::find(kRecordingOnly.begin(), kRecordingOnly.end(), name) != kRecordingOnly.end()) {
                return "--list cannot be used with " + std::string(name) + ": it records nothing";
            }
        }
    }
    if (options.logGiven && options.noLog) {
        return "--log and --no-log cannot be used together";
    }
    if (options.csv && options.noCsv) {
        return "--csv and --no-csv cannot be used together";
    }
    if (options.noLog) {
        options.log.reset();
    }
    if (options.log && options.csv && *options.csv != "-" &&
        options.log->lexically_normal() == PathFromUtf8(*options.csv).lexically_normal()) {
        return "--csv and --log name the same file " + Quoted(*options.csv);
    }
    return {};
}

} // namespace

std::filesystem::path PathFromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::span<const OptionRow> OptionTable()
{
    return kOptions;
}

std::optional<std::chrono::seconds> ParseDuration(std::string_view text)
{
    std::int64_t unit = 1;
    if (!text.empty()) {
        switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        default: unit = 0; break;
        }
        if (unit != 0) {
            text.remove_suffix(1);
        } else {
            unit = 1;
        }
    }
    // Ten years at most: far beyond any recording, and far from overflowing
    // the clock.
    constexpr std::uint64_t kMostSeconds = 10ULL * 366 * 86400;
    const std::optional<std::uint64_t> count = ParseCount(text, kMostSeconds);
    if (!count || *count == 0 || *count * static_cast<std::uint64_t>(unit) > kMostSeconds) {
        return std::nullopt;
    }
    return std::chrono::seconds(static_cast<std::int64_t>(*count) * unit);
}

ParseResult ParseOptions(std::span<const std::string_view> arguments)
{
    RecordOptions options;
    std::vector<std::string_view> given;
    bool optionsEnd = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (!optionsEnd && argument == "--") {
            optionsEnd = true;
            continue;
        }
        if (optionsEnd || !argument.starts_with("-") || argument == "-") {
            return UsageError{"unexpected argument " + Quoted(argument)};
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const OptionRow* row = FindOption(name);
        if (row == nullptr) {
            return UsageError{"unknown option " + Quoted(name)};
        }
        std::string_view value;
        if (row->valueName.empty()) {
            if (equals != std::string_view::npos) {
                return UsageError{std::string(name) + " takes no value"};
            }
        } else if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (at + 1 < arguments.size() && !arguments[at + 1].starts_with("--")) {
            value = arguments[++at];
        } else {
            return UsageError{std::string(name) + " needs a value: " + std::string(name) + " " +
                              std::string(row->valueName)};
        }
        if (!row->valueName.empty() && value.empty()) {
            return UsageError{std::string(name) + " needs a value: " + std::string(name) + " " +
                              std::string(row->valueName)};
        }
        if (std::string error = row->take(options, value); !error.empty()) {
            return UsageError{std::string(name) + ": " + error};
        }
        given.push_back(row->name);
        if (options.action == RecordOptions::Action::Help || options.action == RecordOptions::Action::Version) {
            return options;
        }
    }
    if (std::string error = CheckTogether(options, given); !error.empty()) {
        return UsageError{error};
    }
    return options;
}

std::string UsageText()
{
    std::string text = "Usage: vexmoor-record [OPTION]...\n";
    for (const OptionRow& row : kOptions) {
        text += "  " + std::string(row.name);
        if (!row.valueName.empty()) {
            text += " " + std::string(row.valueName);
        }
        text += "\n";
    }
    text += "Try 'vexmoor-record --help' for more.\n";
    return text;
}

std::string HelpText()
{
    std::string text =
        "Usage: vexmoor-record [OPTION]...\n"
        "Records the Quorvantex Z5's readings without a window, as Vexmoor does:\n"
        "it opens the instrument, asks it for a reply once a second, alternating\n"
        "the two sensors, and records them into the log with the window's bytes.\n"
        "It runs until it is stopped (Ctrl+C, SIGTERM; on Windows also Ctrl+Break\n"
        "or closing the console), until --duration or --replies, or until a\n"
        "fault ends the run; each way, the recording in the log ends with its\n"
        "end marker.\n"
        "With several instruments plugged in, run one recorder per instrument:\n"
        "each with the --serial-number that --list shows and a --log and --csv\n"
        "of its own.\n\nOptions:\n";
    for (const OptionRow& row : kOptions) {
        std::string left = "  " + std::string(row.name);
        if (!row.valueName.empty()) {
            left += " " + std::string(row.valueName);
        }
        constexpr std::size_t kColumn = 24;
        if (left.size() >= kColumn) {
            // Too long for its column: the help starts on a line of its own.
            left += "\n";
            left.append(kColumn, ' ');
        } else {
            left.resize(kColumn, ' ');
        }
        std::string help(row.help);
        for (std::size_t newline = help.find('\n'); newline != std::string::npos;
             newline = help.find('\n', newline + 1)) {
            help.insert(newline + 1, std::string(kColumn, ' '));
        }
        text += left + help + "\n";
    }
    text += "\nOn a terminal, standard error shows one status line: time running, the\n"
            "last t1 and t2, records written and the log's state.\n\nExit status:\n";
    for (const ExitCodeRow& row : kExitCodes) {
        text += "  " + std::to_string(ToInt(row.code)) + "  " + std::string(row.meaning) + "\n";
    }
    return text;
}

std::string VersionText()
{
    // The version record's "1, 0, 0, 1" as "1.0.0.1".
    std::string version;
    for (const char c : res::Version().productVersion) {
        if (c == ',') {
            version.push_back('.');
        } else if (c != ' ') {
            version.push_back(c);
        }
    }
    return "vexmoor-record " + version + "\n";
}

} // namespace vexmoor::record
