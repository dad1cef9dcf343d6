#pragma once
// What a trend window shows, for any toolkit: the span chosen ("Last 10
// minutes" or "Whole session"), each sensor's trace over it, the time and
// temperature ranges, kept up to date from the store while the view lives.
// After each reading it calls `changed` once, so the window repaints once; it
// lays out and draws the chart and reads values off it. The window keeps
// only its widgets, its painting and its events.

#include "trend/AxisRange.h"
#include "trend/ChartCanvas.h"
#include "trend/SensorTrace.h"
#include "trend/TrendChart.h"
#include "trend/TrendStore.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vexmoor {

class TrendView {
public:
    using Changed = std::function<void()>;

    // `store` must outlive the view. `changed` is called after each reading
    // the view takes in (and after SetSpan), while the view lives.
    explicit TrendView(TrendStore& store, Changed changed = {});
    TrendView(const TrendView&) = delete;
    TrendView& operator=(const TrendView&) = delete;

    TrendSpan Span() const { return span_; }
    // Builds the traces afresh for `span` (nothing when it is the current one).
    void SetSpan(TrendSpan span);

    const TrendStore& Store() const { return store_; }
    // Sensor 1's trace, then sensor 2's.
    const std::array<SensorTrace, 2>& Traces() const { return traces_; }
    // What the time axis spans: the last ten minutes up to the newest
    // reading, or from the oldest reading kept to the newest (a minute at
    // least). With no readings, the ten minutes up to when the view was made.
    TimeRange Time() const;
    // The temperature axis: round ends around the readings in view; the
    // last range shown when none is.
    const ValueRange& Values() const { return values_; }
    // The local time's offset from UTC: the newest reading's.
    std::int32_t UtcOffsetSec() const { return utcOffsetSec_; }

    ChartLayout Layout(ChartCanvas& canvas, const ChartRect& bounds) const;
    // Lays the chart out in `bounds` and draws it.
    void Draw(ChartCanvas& canvas, const ChartRect& bounds) const;
    // The value under `pointer` on a chart laid out as `layout`.
    std::optional<ChartReadout> ReadoutAt(const ChartLayout& layout, ChartPoint pointer) const;

    // Readings taken in since the view was made (for repaint checks).
    std::uint64_t Updates() const { return updates_; }

private:
    void OnReading(const Reading& reading);
    void Rebuild();
    void Trim();
    void UpdateValues();

    TrendStore& store_;
    Changed changed_;
    TrendSpan span_ = TrendSpan::LastTenMinutes;
    std::int64_t latestMs_ = 0;
    std::int32_t utcOffsetSec_ = 0;
    std::array<SensorTrace, 2> traces_{SensorTrace(1), SensorTrace(2)};
    ValueRange values_;
    std::uint64_t updates_ = 0;
    TrendStore::Subscription subscription_;
};

} // namespace vexmoor
