#include "metrics/Exposition.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <system_error>

namespace vexmoor::metrics {

namespace {

void Family(std::string& text, std::string_view name, std::string_view type, std::string_view help)
{
    text.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

struct Label {
    std::string_view name;
    std::string_view value;
};

void Sample(std::string& text, std::string_view name, std::initializer_list<Label> labels,
            std::string_view value)
{
    text.append(name);
    if (labels.size() > 0) {
        text.append("{");
        bool first = true;
        for (const Label& label : labels) {
            if (!first) {
                text.append(",");
            }
            first = false;
            text.append(label.name).append("=\"").append(EscapeLabelValue(label.value)).append("\"");
        }
        text.append("}");
    }
    text.append(" ").append(value).append("\n");
}

constexpr std::array<std::string_view, 2> kSensorNames{"1", "2"};

std::string Count(std::uint64_t value)
{
    return std::to_string(value);
}

// Seconds since the epoch from milliseconds, exact to the millisecond.
std::string Seconds(std::int64_t utcMs)
{
    return SampleValue(static_cast<double>(utcMs) / 1000.0);
}

} // namespace

std::string EscapeLabelValue(std::string_view value)
{
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        case '\n': escaped += "\\n"; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

std::string SampleValue(double value)
{
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) {
        return "NaN";  // cannot happen: 32 characters hold any shortest double
    }
    return std::string(buffer.data(), end);
}

std::string RenderExposition(const MetricsSnapshot& snapshot)
{
    std::string text;
    text.reserve(2048);

    Family(text, "vexmoor_temperature_celsius", "gauge",
           "Temperature of the sensor's last reply; absent unless that reply was a valid reading.");
    for (std::size_t i = 0; i < snapshot.sensors.size(); ++i) {
        if (const auto& celsius = snapshot.sensors[i].celsius) {
            Sample(text, "vexmoor_temperature_celsius", {{"sensor", kSensorNames[i]}}, SampleValue(*celsius));
        }
    }

    Family(text, "vexmoor_resistance_ohms", "gauge",
           "Resistance of the sensor's last reply; absent unless that reply was a valid reading.");
    for (std::size_t i = 0; i < snapshot.sensors.size(); ++i) {
        if (const auto& ohms = snapshot.sensors[i].ohms) {
            Sample(text, "vexmoor_resistance_ohms", {{"sensor", kSensorNames[i]}}, SampleValue(*ohms));
        }
    }

    Family(text, "vexmoor_replies_total", "counter", "Replies read from the instrument, by sensor and outcome.");
    for (std::size_t i = 0; i < snapshot.sensors.size(); ++i) {
        for (std::size_t o = 0; o < kReplyOutcomes.size(); ++o) {
            Sample(text, "vexmoor_replies_total",
                   {{"sensor", kSensorNames[i]}, {"outcome", OutcomeWord(kReplyOutcomes[o])}},
                   Count(snapshot.sensors[i].replies[o]));
        }
    }

    Family(text, "vexmoor_last_reply_timestamp_seconds", "gauge",
           "When the sensor's last reply arrived, in seconds since the epoch.");
    for (std::size_t i = 0; i < snapshot.sensors.size(); ++i) {
        if (const auto& utcMs = snapshot.sensors[i].lastReplyUtcMs) {
            Sample(text, "vexmoor_last_reply_timestamp_seconds", {{"sensor", kSensorNames[i]}}, Seconds(*utcMs));
        }
    }

    Family(text, "vexmoor_measuring", "gauge", "1 while the measurement runs, 0 before it and after a fault.");
    Sample(text, "vexmoor_measuring", {}, snapshot.measuring ? "1" : "0");

    Family(text, "vexmoor_log_write_errors_total", "counter", "Lines the measurement log could not take.");
    Sample(text, "vexmoor_log_write_errors_total", {}, Count(snapshot.logWriteErrors));

    Family(text, "vexmoor_instrument_info", "gauge", "The instrument in use: its greeting and serial number.");
    if (snapshot.instrument) {
        Sample(text, "vexmoor_instrument_info",
               {{"greeting", snapshot.instrument->greeting}, {"serial_number", snapshot.instrument->serialNumber}},
               "1");
    }
    return text;
}

} // namespace vexmoor::metrics
