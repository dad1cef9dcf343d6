#include "trend/TrendView.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace vexmoor {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;
// Points this far left of the ten-minute view are dropped; they go in bulk
// once a minute rather than one at a time on every reading.
constexpr std::int64_t kTrimSlackMs = kMinuteMs;

// `value` rounded up to a multiple of `step` (step > 0).
std::int64_t CeilToMultiple(std::int64_t value, std::int64_t step)
{
    const std::int64_t remainder = value % step;
    if (remainder == 0) {
        return value;
    }
    return remainder > 0 ? value - remainder + step : value - remainder;
}

} // namespace

TrendView::TrendView(TrendStore& store, Changed changed)
    : store_(store), changed_(std::move(changed)), values_(NiceRange(20.0, 25.0))
{
    if (store_.Readings().empty()) {
        // Nothing kept yet: the view ends now (with readings, at the newest).
        const platform::WallTime now = store_.WallClock().Now();
        latestMs_ = now.utcMs;
        utcOffsetSec_ = now.utcOffsetSec;
    }
    Rebuild();
    subscription_ = store_.Subscribe([this](const Reading& reading) { OnReading(reading); });
}

void TrendView::SetSpan(TrendSpan span)
{
    if (span == span_) {
        return;
    }
    span_ = span;
    Rebuild();
    if (changed_) {
        changed_();
    }
}

TimeRange TrendView::Time() const
{
    const std::int64_t step = std::max(kEndStepMs, traces_[0].BucketMs());
    const std::int64_t end = CeilToMultiple(latestMs_, step);
    if (span_ == TrendSpan::LastTenMinutes) {
        return TimeRange{end - kRecentSpanMs, end};
    }
    const std::deque<Reading>& readings = store_.Readings();
    const std::int64_t from = readings.empty() ? end - kRecentSpanMs : readings.front().time.utcMs;
    return TimeRange{from, std::max(end, from + kMinuteMs)};
}

TrendView::Damage TrendView::Damaged() const
{
    const ValueRange& drawn = drawnValues_;
    const bool axesMoved = Time() != drawnTime_ || values_.low != drawn.low || values_.high != drawn.high ||
                           values_.ticks != drawn.ticks || utcOffsetSec_ != drawnOffsetSec_;
    if (allDamaged_ || axesMoved) {
        return Damage{Redraw::All, 0};
    }
    if (linesFromMs_) {
        return Damage{Redraw::LinesFrom, *linesFromMs_};
    }
    return Damage{Redraw::Nothing, 0};
}

std::optional<ChartRect> TrendView::DamagedArea(const ChartLayout& drawn) const
{
    const Damage damage = Damaged();
    if (damage.what == Redraw::Nothing) {
        return std::nullopt;
    }
    if (damage.what == Redraw::All) {
        return drawn.bounds;
    }
    const double room = 6.0 * drawn.scale;
    const ChartRect& plot = drawn.plot;
    const double left = std::max(drawn.X(damage.fromMs), plot.left) - room;
    const double top = std::max(plot.top - room, drawn.bounds.top);
    const double right = std::min(plot.Right() + room, drawn.bounds.Right());
    const double bottom = std::min(plot.Bottom() + room, drawn.bounds.Bottom());
    return ChartRect{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

void TrendView::MarkDrawn()
{
    allDamaged_ = false;
    linesFromMs_.reset();
    drawnTime_ = Time();
    drawnValues_ = values_;
    drawnOffsetSec_ = utcOffsetSec_;
}

void TrendView::Rebuild()
{
    const std::deque<Reading>& readings = store_.Readings();
    if (!readings.empty()) {
        latestMs_ = readings.back().time.utcMs;
        utcOffsetSec_ = readings.back().time.utcOffsetSec;
    }

    std::int64_t bucketMs = 0;
    auto first = readings.begin();
    if (span_ == TrendSpan::WholeSession) {
        const std::int64_t oldest = readings.empty() ? latestMs_ : readings.front().time.utcMs;
        bucketMs = SessionBucketMs(latestMs_ - oldest);
    } else {
        // The readings of the last ten minutes, found from the newest back.
        const std::int64_t cutoff = latestMs_ - kRecentSpanMs;
        first = readings.end();
        while (first != readings.begin() && std::prev(first)->time.utcMs >= cutoff) {
            --first;
        }
    }
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        traces_[i] = SensorTrace(static_cast<std::uint8_t>(i + 1), bucketMs);
        for (auto it = first; it != readings.end(); ++it) {
            traces_[i].Add(*it);
        }
    }
    allDamaged_ = true;
    UpdateValues();
}

void TrendView::OnReading(const Reading& reading)
{
    ++updates_;
    latestMs_ = reading.time.utcMs;
    utcOffsetSec_ = reading.time.utcOffsetSec;
    bool rebuilt = false;
    if (span_ == TrendSpan::WholeSession) {
        const std::int64_t oldest = store_.Readings().front().time.utcMs;
        if (SessionBucketMs(latestMs_ - oldest) > traces_[0].BucketMs()) {
            // The session outgrew its slots: summed up afresh with wider ones.
            Rebuild();
            rebuilt = true;
        }
    }
    if (!rebuilt) {
        SensorTrace& trace = traces_[reading.channel == 1 ? 0 : 1];
        if (const auto change = trace.Add(reading)) {
            // The line changes from the point before the first one changed
            // (the stroke into it), or from a new segment's first point.
            const std::vector<TracePoint>& points = trace.Segments().back();
            const std::size_t from = change->newSegment || change->from == 0 ? change->from : change->from - 1;
            const std::int64_t fromMs = points[std::min(from, points.size() - 1)].utcMs;
            linesFromMs_ = linesFromMs_ ? std::min(*linesFromMs_, fromMs) : fromMs;
        }
        Trim();
        UpdateValues();
    }
    if (changed_) {
        changed_();
    }
}

void TrendView::Trim()
{
    // The ten-minute view keeps what it shows (and a minute more); the
    // session view drops what the store no longer holds.
    std::int64_t keepFrom = 0;
    std::int64_t dropWhenOlderThan = 0;
    if (span_ == TrendSpan::LastTenMinutes) {
        keepFrom = latestMs_ - kRecentSpanMs;
        dropWhenOlderThan = keepFrom - kTrimSlackMs;
    } else {
        keepFrom = store_.Readings().front().time.utcMs;
        dropWhenOlderThan = keepFrom;
    }
    for (SensorTrace& trace : traces_) {
        const auto& segments = trace.Segments();
        if (!segments.empty() && segments.front().front().utcMs < dropWhenOlderThan) {
            const SensorTrace::Dropped dropped = trace.DropBefore(keepFrom);
            if (dropped.segments > 0 || dropped.points > 0) {
                // The line may have entered the plot from a point now gone.
                allDamaged_ = true;
            }
        }
    }
}

void TrendView::UpdateValues()
{
    const std::int64_t from = Time().fromMs;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const SensorTrace& trace : traces_) {
        for (const std::vector<TracePoint>& points : trace.Segments()) {
            for (const TracePoint& point : points) {
                if (point.utcMs >= from && std::isfinite(point.celsius)) {
                    low = std::min(low, point.celsius);
                    high = std::max(high, point.celsius);
                }
            }
        }
    }
    if (low <= high) {
        values_ = NiceRange(low, high);
    }
    // Nothing in view: the scale stays.
}

ChartLayout TrendView::Layout(ChartCanvas& canvas, const ChartRect& bounds, double scale) const
{
    return LayOutChart(canvas, bounds, Time(), values_, utcOffsetSec_, scale);
}

TrendView::Painting TrendView::Paint(ChartCanvas& canvas, const ChartRect& bounds, std::optional<ChartPoint> pointer,
                                     double scale) const
{
    Painting painting{Layout(canvas, bounds, scale), std::nullopt};
    DrawChart(canvas, painting.layout, traces_);
    if (pointer) {
        painting.readout = ReadoutAt(painting.layout, *pointer);
        if (painting.readout) {
            DrawReadout(canvas, painting.layout, *painting.readout);
        }
    }
    return painting;
}

std::optional<ChartReadout> TrendView::ReadoutAt(const ChartLayout& layout, ChartPoint pointer) const
{
    return vexmoor::ReadoutAt(store_.Readings(), layout, pointer);
}

} // namespace vexmoor
