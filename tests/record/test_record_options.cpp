// The recorder's pure parts: the command line that is accepted (what is
// refused is run through the real program in record_sim_test.cpp), the
// durations, the status line's text.

#include "record/Options.h"
#include "record/StatusLine.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

namespace vexmoor::record {
namespace {

using namespace std::chrono_literals;

RecordOptions Parsed(std::vector<std::string_view> arguments)
{
    const ParseResult result = ParseOptions(arguments);
    if (const auto* error = std::get_if<UsageError>(&result)) {
        ADD_FAILURE() << "refused: " << error->message;
        return {};
    }
    return std::get<RecordOptions>(result);
}

struct AcceptedCase {
    // What gtest prints for the case: its name.
    friend void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.name; }
    const char* name;
    std::vector<std::string_view> arguments;
    std::function<void(const RecordOptions&)> check;
};

class Accepted : public testing::TestWithParam<AcceptedCase> {};

TEST_P(Accepted, TakesTheValues)
{
    GetParam().check(Parsed(GetParam().arguments));
}

INSTANTIATE_TEST_SUITE_P(
    Options, Accepted,
    testing::Values(
        AcceptedCase{"defaults", {},
                     [](const RecordOptions& o) {
                         EXPECT_EQ(o.action, RecordOptions::Action::Record);
                         EXPECT_EQ(o.log, std::filesystem::path("U_z5data.txt"));
                         EXPECT_EQ(o.interval, 1);
                         EXPECT_FALSE(o.csv || o.noCsv || o.duration || o.replies || o.trace || o.quiet);
                     }},
        AcceptedCase{"log_separate_and_joined", {"--log", "a.txt", "--log=b.txt"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.log, std::filesystem::path("b.txt")); }},
        AcceptedCase{"no_log", {"--no-log"}, [](const RecordOptions& o) { EXPECT_FALSE(o.log); }},
        AcceptedCase{"interval_as_the_window_reads_it", {"--interval", " 007 "},
                     [](const RecordOptions& o) { EXPECT_EQ(o.interval, 7); }},
        AcceptedCase{"interval_negative", {"--interval", "-3"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.interval, -3); }},
        AcceptedCase{"interval_clamped", {"--interval=99999999999"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.interval, std::numeric_limits<std::int32_t>::max()); }},
        AcceptedCase{"csv_to_stdout_and_a_file", {"--csv", "-"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.csv, "-"); }},
        AcceptedCase{"csv_off", {"--no-csv"}, [](const RecordOptions& o) { EXPECT_TRUE(o.noCsv); }},
        AcceptedCase{"stops", {"--duration", "2h", "--replies", "86400"},
                     [](const RecordOptions& o) {
                         EXPECT_EQ(o.duration, 7200s);
                         EXPECT_EQ(o.replies, 86400u);
                     }},
        AcceptedCase{"trace_and_quiet", {"--trace", "calls.log", "--quiet"},
                     [](const RecordOptions& o) {
                         EXPECT_EQ(o.trace, "calls.log");
                         EXPECT_TRUE(o.quiet);
                     }},
        AcceptedCase{"help_before_anything_else", {"--help", "--no-such-option"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.action, RecordOptions::Action::Help); }},
        AcceptedCase{"version", {"--quiet", "--version"},
                     [](const RecordOptions& o) { EXPECT_EQ(o.action, RecordOptions::Action::Version); }},
        AcceptedCase{"double_dash_alone", {"--quiet", "--"},
                     [](const RecordOptions& o) { EXPECT_TRUE(o.quiet); }}),
    [](const testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

TEST(Options, Durations)
{
    const std::pair<std::string_view, std::optional<std::chrono::seconds>> cases[] = {
        {"90", 90s},         {"90s", 90s},      {"15m", 900s},     {"2h", 7200s},   {"1d", 86400s},
        {"3660d", 3660 * 86400s},
        {"", std::nullopt},  {"s", std::nullopt}, {"0", std::nullopt}, {"0s", std::nullopt},
        {"-5s", std::nullopt}, {"+5s", std::nullopt}, {"1.5h", std::nullopt}, {"5 s", std::nullopt},
        {"1w", std::nullopt}, {"3700d", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseDuration(text), expected) << "'" << text << "'";
    }
}

TEST(StatusLine, Texts)
{
    StatusValues recording;
    recording.running = 754s;
    recording.t1 = "+21.503   ";
    recording.t2 = "No Sensor";
    recording.records = 754;
    recording.logState = "Recording...";
    StatusValues fullDisk = recording;
    fullDisk.records = 1;
    fullDisk.logState = "Write error!";
    StatusValues noLog;
    noLog.running = 3 * 86400s + 3723s;
    noLog.logging = false;
    noLog.replies = 1;
    const std::pair<StatusValues, std::string> cases[] = {
        {recording, "00:12:34  t1 +21.503  t2 No Sensor  754 records  Recording..."},
        {fullDisk, "00:12:34  t1 +21.503  t2 No Sensor  1 record  Write error!"},
        {noLog, "3d 01:02:03  t1 -  t2 -  1 reply  no log"},
    };
    for (const auto& [values, expected] : cases) {
        EXPECT_EQ(StatusLineText(values), expected);
    }
    EXPECT_EQ(RedrawnLine("x"), "\rx\x1b[K");
}

} // namespace
} // namespace vexmoor::record
