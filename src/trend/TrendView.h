#pragma once
// What a trend window shows, for any toolkit: the span chosen ("Last 10
// minutes" or "Whole session"), each sensor's trace over it, the time and
// temperature ranges, kept up to date from the store while the view lives.
// After each reading it calls `changed` once, so the window repaints once,
// and says what needs drawing again: while the axes stay, only the end of
// the lines. It lays out and draws the chart and reads values off it. The
// window keeps only its widgets, its painting and its events.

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

    // The time axis ends at the newest reading rounded up to this (or to the
    // session view's slot, when wider), so that the axes stay put from one
    // step to the next and a reading only adds to the end of the lines.
    static constexpr std::int64_t kEndStepMs = 10000;

    // What needs drawing again since the window last drew (MarkDrawn).
    enum class Redraw {
        Nothing,
        LinesFrom,  // the plot from `fromMs` to its right end; the rest stays
        All,
    };
    struct Damage {
        Redraw what = Redraw::All;
        std::int64_t fromMs = 0;

        friend bool operator==(const Damage&, const Damage&) = default;
    };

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
    // What the time axis spans: ten minutes up to the newest reading, or from
    // the oldest reading kept to the newest (a minute at least), the end
    // rounded up by a step (kEndStepMs). With no readings, the ten minutes up
    // to when the view was made.
    TimeRange Time() const;
    // The temperature axis: round ends around the readings in view; the
    // last range shown when none is.
    const ValueRange& Values() const { return values_; }
    // The local time's offset from UTC: the newest reading's.
    std::int32_t UtcOffsetSec() const { return utcOffsetSec_; }

    // The chart laid out in `bounds`, its lengths at `scale` (device pixels
    // per pixel at 96 dots per inch).
    ChartLayout Layout(ChartCanvas& canvas, const ChartRect& bounds, double scale = 1.0) const;
    // The value under `pointer` on a chart laid out as `layout`.
    std::optional<ChartReadout> ReadoutAt(const ChartLayout& layout, ChartPoint pointer) const;

    // What a window painted: where everything went (for the pointer and the
    // next DamagedArea), and the read-out drawn over it, if any.
    struct Painting {
        ChartLayout layout;
        std::optional<ChartReadout> readout;
    };
    // A window's whole paint: lays the chart out in `bounds` at `scale`, draws
    // it, and with `pointer` over the plot the read-out there. The canvas's
    // clip decides what reaches the screen; MarkDrawn is the window's to say.
    Painting Paint(ChartCanvas& canvas, const ChartRect& bounds, std::optional<ChartPoint> pointer = std::nullopt,
                   double scale = 1.0) const;

    // Readings taken in since the view was made (for repaint checks).
    std::uint64_t Updates() const { return updates_; }

    Damage Damaged() const;
    // The part of a chart last laid out as `drawn` to paint again for what
    // changed: nullopt for nothing, `drawn.bounds` for all, else a strip of
    // the plot from the first changed stroke to its right end (with room for
    // the pen, a dot and the column the point falls into, at the layout's
    // scale).
    std::optional<ChartRect> DamagedArea(const ChartLayout& drawn) const;
    // The window has drawn the chart as it is now.
    void MarkDrawn();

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
    // What was drawn last, and what changed in the lines since.
    bool allDamaged_ = true;
    std::optional<std::int64_t> linesFromMs_;
    TimeRange drawnTime_;
    ValueRange drawnValues_{0.0, 0.0, 0};
    std::int32_t drawnOffsetSec_ = 0;
    TrendStore::Subscription subscription_;
};

} // namespace vexmoor
