#pragma once
// The wall clock, behind the seam that tests replace: the instant in UTC and
// the local time zone's offset from UTC at that instant. The log takes its
// time of day from it, the trend store the time of each reading.

#include <chrono>
#include <cstdint>

namespace vexmoor::platform {

struct WallTime {
    std::int64_t utcMs = 0;          // milliseconds since 1970-01-01T00:00:00Z
    std::int32_t utcOffsetSec = 0;   // local time minus UTC, in seconds
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual WallTime Now() = 0;
};

// The system clock and the local time zone of the process.
class SystemClock final : public Clock {
public:
    WallTime Now() override;
};

// `utcMs` with the local time zone's offset at that instant.
WallTime LocalWallTime(std::int64_t utcMs);

// A calendar date and time of day, to the second.
struct LocalDateTime {
    std::chrono::year_month_day date;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The date and time of day of the instant `utcMs` at `offsetSec` from UTC:
// the log's time of day and the CSV's date and time both come from here.
LocalDateTime ToLocalDateTime(std::int64_t utcMs, std::int64_t offsetSec);

} // namespace vexmoor::platform
