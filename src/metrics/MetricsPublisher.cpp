#include "metrics/MetricsPublisher.h"

#include "metrics/Exposition.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

namespace vexmoor::metrics {

PublishedText::PublishedText() : text_(std::make_shared<const std::string>()) {}

void PublishedText::Set(std::string text)
{
    auto shared = std::make_shared<const std::string>(std::move(text));
    const std::lock_guard lock(mutex_);
    text_.swap(shared);
    // The old text goes when the lock is released and no scrape holds it.
}

std::shared_ptr<const std::string> PublishedText::Get() const
{
    const std::lock_guard lock(mutex_);
    return text_;
}

MetricsPublisher::MetricsPublisher(platform::Clock& clock) : clock_(clock)
{
    Publish();
}

void MetricsPublisher::OnReading(std::uint8_t channel, const DecodedReply& reply)
{
    Note(channel, reply.outcome, reply.celsius, reply.ohms, clock_.Now().utcMs);
}

void MetricsPublisher::Note(std::uint8_t channel, ReplyOutcome outcome, double celsius, double ohms,
                            std::int64_t utcMs)
{
    // Any channel but 1 is channel 2, as the protocol reads it.
    SensorSnapshot& sensor = snapshot_.sensors[channel == 1 ? 0 : 1];
    const bool valid = outcome == ReplyOutcome::Valid;
    sensor.lastOutcome = outcome;
    sensor.celsius = valid ? std::optional(celsius) : std::nullopt;
    sensor.ohms = valid ? std::optional(ohms) : std::nullopt;
    sensor.lastReplyUtcMs = utcMs;
    const auto found = std::find(kReplyOutcomes.begin(), kReplyOutcomes.end(), outcome);
    if (found != kReplyOutcomes.end()) {
        ++sensor.replies[static_cast<std::size_t>(std::distance(kReplyOutcomes.begin(), found))];
    }
}

void MetricsPublisher::SetMeasuring(bool measuring)
{
    snapshot_.measuring = measuring;
}

void MetricsPublisher::SetLogWriteErrors(std::uint64_t count)
{
    snapshot_.logWriteErrors = count;
}

void MetricsPublisher::SetInstrument(InstrumentInfo instrument)
{
    snapshot_.instrument = std::move(instrument);
}

void MetricsPublisher::Publish()
{
    published_.Set(RenderExposition(snapshot_));
}

} // namespace vexmoor::metrics
