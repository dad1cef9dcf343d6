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
    if (span_ == TrendSpan::LastTenMinutes) {
        return TimeRange{latestMs_ - kRecentSpanMs, latestMs_};
    }
    const std::deque<Reading>& readings = store_.Readings();
    const std::int64_t from = readings.empty() ? latestMs_ - kRecentSpanMs : readings.front().time.utcMs;
    return TimeRange{from, std::max(latestMs_, from + kMinuteMs)};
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
        traces_[reading.channel == 1 ? 0 : 1].Add(reading);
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
            trace.DropBefore(keepFrom);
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

ChartLayout TrendView::Layout(ChartCanvas& canvas, const ChartRect& bounds) const
{
    return LayOutChart(canvas, bounds, Time(), values_, utcOffsetSec_);
}

void TrendView::Draw(ChartCanvas& canvas, const ChartRect& bounds) const
{
    DrawChart(canvas, Layout(canvas, bounds), traces_);
}

std::optional<ChartReadout> TrendView::ReadoutAt(const ChartLayout& layout, ChartPoint pointer) const
{
    return vexmoor::ReadoutAt(store_.Readings(), layout, pointer);
}

} // namespace vexmoor
