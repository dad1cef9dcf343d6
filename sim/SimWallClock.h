#pragma once
// The program's wall clock moving with a simulated instrument's manual clock:
// a fixed start plus the time the instrument has seen, for pictures and
// benchmarks that make minutes of readings in an instant.

#include "platform/Clock.h"
#include "sim/InstrumentModel.h"

#include <cstdint>
#include <optional>

namespace vexmoor::sim {

class SimWallClock final : public platform::Clock {
public:
    // `utcOffsetSec`: a fixed offset from UTC; without one, the local zone's
    // at each moment.
    SimWallClock(ManualClock& clock, std::int64_t startUtcMs, std::optional<std::int32_t> utcOffsetSec = std::nullopt)
        : clock_(clock), startUtcMs_(startUtcMs), utcOffsetSec_(utcOffsetSec)
    {
    }

    platform::WallTime Now() override
    {
        const std::int64_t utcMs = startUtcMs_ + clock_.NowMs();
        return utcOffsetSec_ ? platform::WallTime{utcMs, *utcOffsetSec_} : platform::LocalWallTime(utcMs);
    }

private:
    ManualClock& clock_;
    std::int64_t startUtcMs_;
    std::optional<std::int32_t> utcOffsetSec_;
};

} // namespace vexmoor::sim
