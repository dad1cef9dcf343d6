#pragma once
// Where the tick's readings become what a scrape shows. The publisher is the
// dialog's ReadingSink (each reply stamped by the clock) and is told the
// rest by whoever runs the dialog: measuring, the log's refused lines, the
// instrument. Publish() renders the state once and hands the text over; the
// server's thread only ever takes the last text handed over, so a scrape
// never waits for a tick and a tick never waits for a scrape.
//
// Everything but Published() belongs to the thread that runs the dialog.

#include "measure/ReadingSink.h"
#include "metrics/MetricsSnapshot.h"
#include "platform/Clock.h"

#include <memory>
#include <mutex>
#include <string>

namespace vexmoor::metrics {

// The last text published: written by one thread, read by any.
class PublishedText {
public:
    PublishedText();
    void Set(std::string text);
    std::shared_ptr<const std::string> Get() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> text_;
};

class MetricsPublisher final : public ReadingSink {
public:
    explicit MetricsPublisher(platform::Clock& clock);

    // A reply, stamped with the clock's time now.
    void OnReading(std::uint8_t channel, const DecodedReply& reply) override;
    // A reply stamped elsewhere (a store that keeps the readings), so that
    // both show the same time. `celsius` and `ohms` count only when valid.
    void Note(std::uint8_t channel, ReplyOutcome outcome, double celsius, double ohms, std::int64_t utcMs);
    void SetMeasuring(bool measuring);
    void SetLogWriteErrors(std::uint64_t count);
    void SetInstrument(InstrumentInfo instrument);

    const MetricsSnapshot& Snapshot() const { return snapshot_; }
    // Renders the snapshot and makes it the text scrapes get.
    void Publish();
    const PublishedText& Published() const { return published_; }

private:
    platform::Clock& clock_;
    MetricsSnapshot snapshot_;
    PublishedText published_;
};

} // namespace vexmoor::metrics
