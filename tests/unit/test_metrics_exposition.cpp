// The readings as Prometheus text: label escaping, numbers, which samples a
// snapshot has and which it must not have, and the publisher that the tick
// feeds.

#include "support/TestEnv.h"
#include "metrics/Exposition.h"
#include "metrics/MetricsPublisher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace vexmoor::metrics {
namespace {

struct EscapeCase {
    std::string raw;
    std::string escaped;
};

TEST(MetricsText, LabelValuesEscapeBackslashQuoteAndLineFeedOnly)
{
    const EscapeCase cases[] = {
        {"Z5 RevavaZevod V1.02", "Z5 RevavaZevod V1.02"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"two\nlines", "two\\nlines"},
        {"\\n", "\\\\n"},  // a backslash and an n, not a line feed
        {"tab\tand\rcr", "tab\tand\rcr"},
        {"", ""},
        {"\xC2\xB0" "C", "\xC2\xB0" "C"},
    };
    for (const EscapeCase& c : cases) {
        EXPECT_EQ(EscapeLabelValue(c.raw), c.escaped) << c.raw;
    }
}

struct ValueCase {
    double value;
    std::string text;
};

TEST(MetricsText, SampleValuesAreExactAndShortest)
{
    const ValueCase cases[] = {
        {21.5, "21.5"},
        {-0.125, "-0.125"},
        {110.0, "110"},
        {0.1, "0.1"},
        {26.299999999999997, "26.299999999999997"},
        {1796860800.001, "1796860800.001"},
        {0.0, "0"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const ValueCase& c : cases) {
        EXPECT_EQ(SampleValue(c.value), c.text);
        if (std::isfinite(c.value)) {
            EXPECT_EQ(std::stod(SampleValue(c.value)), c.value) << "reads back";
        }
    }
}

// The sample lines of a text (no comments), as a list.
std::vector<std::string> Samples(const std::string& text)
{
    std::vector<std::string> samples;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') {
            samples.push_back(line);
        }
    }
    return samples;
}

bool HasSample(const std::string& text, const std::string& sample)
{
    for (const std::string& line : Samples(text)) {
        if (line == sample) {
            return true;
        }
    }
    return false;
}

bool HasSeries(const std::string& text, const std::string& seriesPrefix)
{
    for (const std::string& line : Samples(text)) {
        if (line.rfind(seriesPrefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST(MetricsText, AFreshSnapshotInFull)
{
    MetricsSnapshot snapshot;
    snapshot.sensors[0].lastOutcome = ReplyOutcome::Valid;
    snapshot.sensors[0].celsius = 26.3;
    snapshot.sensors[0].ohms = 110.25;
    snapshot.sensors[0].lastReplyUtcMs = 1796911509250;
    snapshot.sensors[0].replies = {3, 0, 0, 0, 1};
    snapshot.measuring = true;
    snapshot.logWriteErrors = 2;
    snapshot.instrument = InstrumentInfo{"Z5 \"Revava\"", "VX001"};
    EXPECT_EQ(RenderExposition(snapshot),
              "# HELP vexmoor_temperature_celsius Temperature of the sensor's last reply; absent unless that reply was a valid reading.\n"
              "# TYPE vexmoor_temperature_celsius gauge\n"
              "vexmoor_temperature_celsius{sensor=\"1\"} 26.3\n"
              "# HELP vexmoor_resistance_ohms Resistance of the sensor's last reply; absent unless that reply was a valid reading.\n"
              "# TYPE vexmoor_resistance_ohms gauge\n"
              "vexmoor_resistance_ohms{sensor=\"1\"} 110.25\n"
              "# HELP vexmoor_replies_total Replies read from the instrument, by sensor and outcome.\n"
              "# TYPE vexmoor_replies_total counter\n"
              "vexmoor_replies_total{sensor=\"1\",outcome=\"Valid\"} 3\n"
              "vexmoor_replies_total{sensor=\"1\",outcome=\"NoSensor\"} 0\n"
              "vexmoor_replies_total{sensor=\"1\",outcome=\"Overflow\"} 0\n"
              "vexmoor_replies_total{sensor=\"1\",outcome=\"OtherStatus\"} 0\n"
              "vexmoor_replies_total{sensor=\"1\",outcome=\"BadFrame\"} 1\n"
              "vexmoor_replies_total{sensor=\"2\",outcome=\"Valid\"} 0\n"
              "vexmoor_replies_total{sensor=\"2\",outcome=\"NoSensor\"} 0\n"
              "vexmoor_replies_total{sensor=\"2\",outcome=\"Overflow\"} 0\n"
              "vexmoor_replies_total{sensor=\"2\",outcome=\"OtherStatus\"} 0\n"
              "vexmoor_replies_total{sensor=\"2\",outcome=\"BadFrame\"} 0\n"
              "# HELP vexmoor_last_reply_timestamp_seconds When the sensor's last reply arrived, in seconds since the epoch.\n"
              "# TYPE vexmoor_last_reply_timestamp_seconds gauge\n"
              "vexmoor_last_reply_timestamp_seconds{sensor=\"1\"} 1796911509.25\n"
              "# HELP vexmoor_measuring 1 while the measurement runs, 0 before it and after a fault.\n"
              "# TYPE vexmoor_measuring gauge\n"
              "vexmoor_measuring 1\n"
              "# HELP vexmoor_log_write_errors_total Lines the measurement log could not take.\n"
              "# TYPE vexmoor_log_write_errors_total counter\n"
              "vexmoor_log_write_errors_total 2\n"
              "# HELP vexmoor_instrument_info The instrument in use: its greeting and serial number.\n"
              "# TYPE vexmoor_instrument_info gauge\n"
              "vexmoor_instrument_info{greeting=\"Z5 \\\"Revava\\\"\",serial_number=\"VX001\"} 1\n");
}

// The publisher fed replies in turn: after each, what a scrape must show and
// what it must not.
struct PublishStep {
    std::uint8_t channel;
    ReplyOutcome outcome;
    double celsius;
    double ohms;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

DecodedReply Reply(ReplyOutcome outcome, double celsius, double ohms)
{
    DecodedReply reply;
    reply.outcome = outcome;
    reply.celsius = celsius;
    reply.ohms = ohms;
    return reply;
}

TEST(MetricsPublisher, ASensorWithoutAValidLastReplyHasNoReading)
{
    const PublishStep steps[] = {
        {1, ReplyOutcome::Valid, 26.3, 110.25,
         {"vexmoor_temperature_celsius{sensor=\"1\"} 26.3", "vexmoor_resistance_ohms{sensor=\"1\"} 110.25",
          "vexmoor_replies_total{sensor=\"1\",outcome=\"Valid\"} 1",
          "vexmoor_last_reply_timestamp_seconds{sensor=\"1\"} 1796911509"},
         {"vexmoor_temperature_celsius{sensor=\"2\"", "vexmoor_last_reply_timestamp_seconds{sensor=\"2\""}},
        // The decoder leaves a stale °C in a reply that is not valid: never shown.
        {2, ReplyOutcome::NoSensor, 23.5, 0.0,
         {"vexmoor_replies_total{sensor=\"2\",outcome=\"NoSensor\"} 1",
          "vexmoor_last_reply_timestamp_seconds{sensor=\"2\"} 1796911510",
          "vexmoor_temperature_celsius{sensor=\"1\"} 26.3"},
         {"vexmoor_temperature_celsius{sensor=\"2\"", "vexmoor_resistance_ohms{sensor=\"2\""}},
        // A valid reading that is 0 °C is a sample of 0.
        {2, ReplyOutcome::Valid, 0.0, 100.0,
         {"vexmoor_temperature_celsius{sensor=\"2\"} 0", "vexmoor_replies_total{sensor=\"2\",outcome=\"Valid\"} 1"},
         {}},
        // Sensor 1's good value is not kept after a bad frame.
        {1, ReplyOutcome::BadFrame, 26.3, 0.0,
         {"vexmoor_replies_total{sensor=\"1\",outcome=\"BadFrame\"} 1",
          "vexmoor_replies_total{sensor=\"1\",outcome=\"Valid\"} 1"},
         {"vexmoor_temperature_celsius{sensor=\"1\"", "vexmoor_resistance_ohms{sensor=\"1\""}},
        {2, ReplyOutcome::Overflow, 0.0, 0.0,
         {"vexmoor_replies_total{sensor=\"2\",outcome=\"Overflow\"} 1"},
         {"vexmoor_temperature_celsius{sensor=\"2\""}},
        // Any channel but 1 is sensor 2.
        {7, ReplyOutcome::OtherStatus, 0.0, 0.0,
         {"vexmoor_replies_total{sensor=\"2\",outcome=\"OtherStatus\"} 1"},
         {"vexmoor_temperature_celsius{sensor=\"2\""}},
        {1, ReplyOutcome::Valid, -196.5, 20.5,
         {"vexmoor_temperature_celsius{sensor=\"1\"} -196.5", "vexmoor_replies_total{sensor=\"1\",outcome=\"Valid\"} 2"},
         {}},
    };
    test::FixedClock clock;
    clock.now = test::LocalTime(14, 5, 9);
    MetricsPublisher publisher(clock);
    for (const PublishStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << (&step - steps));
        const std::string before = *publisher.Published().Get();
        publisher.OnReading(step.channel, Reply(step.outcome, step.celsius, step.ohms));
        EXPECT_EQ(*publisher.Published().Get(), before) << "nothing is shown before Publish";
        publisher.Publish();
        const std::string text = *publisher.Published().Get();
        for (const std::string& sample : step.present) {
            EXPECT_TRUE(HasSeries(text, sample)) << sample << "\nin\n" << text;
        }
        for (const std::string& series : step.absent) {
            EXPECT_FALSE(HasSeries(text, series)) << series << "\nin\n" << text;
        }
        clock.now.utcMs += 1000;
    }
}

TEST(MetricsPublisher, MeasuringLogErrorsAndInstrumentAsSet)
{
    test::FixedClock clock;
    MetricsPublisher publisher(clock);
    EXPECT_TRUE(HasSample(*publisher.Published().Get(), "vexmoor_measuring 0"));
    EXPECT_FALSE(HasSeries(*publisher.Published().Get(), "vexmoor_instrument_info"));

    publisher.SetInstrument({"Z5 RevavaZevod V1.02", "VX001"});
    publisher.SetMeasuring(true);
    publisher.SetLogWriteErrors(5);
    publisher.Publish();
    const std::string running = *publisher.Published().Get();
    EXPECT_TRUE(HasSample(running, "vexmoor_measuring 1"));
    EXPECT_TRUE(HasSample(running, "vexmoor_log_write_errors_total 5"));
    EXPECT_TRUE(HasSample(running, "vexmoor_instrument_info{greeting=\"Z5 RevavaZevod V1.02\",serial_number=\"VX001\"} 1"));

    publisher.SetMeasuring(false);
    publisher.Publish();
    EXPECT_TRUE(HasSample(*publisher.Published().Get(), "vexmoor_measuring 0"));
}

// Every sample line is a name, optional labels and a number Prometheus reads,
// and every family has its HELP and TYPE before its samples.
TEST(MetricsText, EverySampleBelongsToADeclaredFamily)
{
    MetricsSnapshot snapshot;
    snapshot.sensors[1].celsius = 1.0;
    snapshot.sensors[1].ohms = 2.0;
    snapshot.sensors[1].lastReplyUtcMs = 0;
    snapshot.instrument = InstrumentInfo{"a\nb", ""};
    std::istringstream lines(RenderExposition(snapshot));
    std::string declared;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("# HELP ", 0) == 0) {
            declared = line.substr(7, line.find(' ', 7) - 7);
            continue;
        }
        if (line.rfind("# TYPE ", 0) == 0) {
            EXPECT_EQ(line.substr(7, line.find(' ', 7) - 7), declared);
            continue;
        }
        const std::string name = line.substr(0, line.find_first_of("{ "));
        EXPECT_EQ(name, declared) << line;
        const std::string value = line.substr(line.rfind(' ') + 1);
        std::size_t used = 0;
        std::stod(value, &used);
        EXPECT_EQ(used, value.size()) << line;
    }
}

} // namespace
} // namespace vexmoor::metrics
