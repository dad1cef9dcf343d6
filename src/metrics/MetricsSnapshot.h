#pragma once
// What one scrape shows: the state of a run at an instant, as plain values.
// The publisher keeps one up to date on the tick's thread; the exposition
// text is made from it.

#include "link/Protocol.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vexmoor::metrics {

struct SensorSnapshot {
    // The outcome of the sensor's last reply; absent before its first.
    std::optional<ReplyOutcome> lastOutcome;
    // The last reply's reading, present only when that reply was valid.
    std::optional<double> celsius;
    std::optional<double> ohms;
    // When the last reply arrived, in milliseconds since 1970-01-01T00:00:00Z.
    std::optional<std::int64_t> lastReplyUtcMs;
    // Replies so far, by outcome (indexed like kReplyOutcomes).
    std::array<std::uint64_t, kReplyOutcomes.size()> replies{};
};

// The instrument the run opened.
struct InstrumentInfo {
    std::string greeting;
    std::string serialNumber;
};

struct MetricsSnapshot {
    std::array<SensorSnapshot, 2> sensors;  // sensor 1, sensor 2
    bool measuring = false;
    std::uint64_t logWriteErrors = 0;
    std::optional<InstrumentInfo> instrument;
};

} // namespace vexmoor::metrics
