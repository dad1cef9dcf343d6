// One decoded tick of the polling cycle in the real Qt window (offscreen),
// without the trend window and with it open: showing the last ten minutes
// (its steady state: the oldest points leave as new ones come), and showing
// the whole session of a day. Each tick is followed by the event processing
// that paints what it changed. Also: opening the trend window on a day of
// readings (made, shown, painted), drawing the chart once into an image, and
// the CSV text of a week of readings.
//
// The instrument is the in-process simulation on a hand-moved clock; the
// figures that matter are the differences between the tick variants.

#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/qt/QtDialogHost.h"
#include "platform/qt/QtFramework.h"
#include "res/resource.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "sim/SimWallClock.h"
#include "trend/CsvExport.h"
#include "trend/TrendStore.h"
#include "trend/TrendView.h"
#include "trend/qt/QtChartCanvas.h"
#include "trend/qt/TrendWindow.h"
#include "ui/VexmoorDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

namespace vexmoor::bench {
namespace {

constexpr std::int64_t kStartMs = 1796907000000;  // 2026-12-10T12:50:00Z

enum class Trend { Closed, LastTenMinutes, WholeSessionOfADay };

void ProcessEvents()
{
    QApplication::processEvents();
}

bool Exposed(QWidget& widget)
{
    return widget.isVisible() && widget.windowHandle() != nullptr && widget.windowHandle()->isExposed();
}

void WaitExposed(QWidget& widget)
{
    for (int i = 0; i < 200 && !Exposed(widget); ++i) {
        ProcessEvents();
    }
}

// A day of readings at one reply a second, both sensors.
void KeepADay(TrendStore& store, sim::ManualClock& simClock)
{
    DecodedReply reply;
    reply.outcome = ReplyOutcome::Valid;
    for (int i = 0; i < 86400; ++i) {
        reply.celsius = 21.0 + 0.001 * (i % 1000);
        store.OnReading(static_cast<std::uint8_t>(1 + i % 2), reply);
        simClock.Advance(1000);
    }
}

void TickInQtWindow(benchmark::State& state, Trend trend)
{
    QTemporaryDir workDir;  // the dialog opens its log in the working directory
    const QString previous = QDir::currentPath();
    QDir::setCurrent(workDir.path());

    platform::qt::QtFramework framework;
    sim::ManualClock simClock;
    sim::Instrument instrument(simClock);
    platform::TableLibraryLoader loader(sim::InProcessTable(instrument));
    platform::SystemClock clock;
    sim::SimWallClock wallClock(simClock, kStartMs, 3600);
    TrendStore store(wallClock);
    CVexmoorDlg dialog(DialogServices{framework, loader, clock, &store});

    const auto tick = [&] {
        simClock.Advance(1000);
        dialog.OnTimer(kPollTimerId);
        ProcessEvents();
    };

    QTimer::singleShot(0, [&] {
        auto& host = dynamic_cast<platform::qt::QtDialogHost&>(*dialog.Host());
        WaitExposed(*host.Window());
        if (trend == Trend::WholeSessionOfADay) {
            // A day of readings kept before the window opens.
            KeepADay(store, simClock);
        }
        dialog.OnCommand(res::IDC_START);
        dialog.KillTimer(kPollTimerId);  // ticks by hand
        if (trend != Trend::Closed) {
            auto& window = trend::qt::ShowTrendWindow(*host.Window(), store);
            if (trend == Trend::WholeSessionOfADay) {
                window.SetSpan(TrendSpan::WholeSession);
            }
            WaitExposed(window);
        }
        // Eleven minutes first: the ten-minute view in its steady state.
        for (int i = 0; i < 660; ++i) {
            tick();
        }
        instrument.ClearRecords();
        std::int64_t ticks = 0;
        for (auto _ : state) {
            tick();
            if (++ticks % 1024 == 0) {
                instrument.ClearRecords();
            }
        }
        if (dialog.m_run.deviceReady != 1 || store.Readings().empty()) {
            state.SkipWithError("the ticks did not decode replies");
        }
        dialog.OnCommand(res::IDC_EXIT);
    });
    dialog.DoModal();
    QDir::setCurrent(previous);
}

void BM_Tick_TrendClosed(benchmark::State& state)
{
    TickInQtWindow(state, Trend::Closed);
}
BENCHMARK(BM_Tick_TrendClosed)->Unit(benchmark::kMicrosecond);

void BM_Tick_TrendOpen_LastTenMinutes(benchmark::State& state)
{
    TickInQtWindow(state, Trend::LastTenMinutes);
}
BENCHMARK(BM_Tick_TrendOpen_LastTenMinutes)->Unit(benchmark::kMicrosecond);

void BM_Tick_TrendOpen_WholeSessionOfADay(benchmark::State& state)
{
    TickInQtWindow(state, Trend::WholeSessionOfADay);
}
BENCHMARK(BM_Tick_TrendOpen_WholeSessionOfADay)->Unit(benchmark::kMicrosecond);

// Opening the trend window over the main window with a day of readings kept:
// made, shown and painted once; closed again outside the timing.
void OpenTrendWindow(benchmark::State& state, TrendSpan span)
{
    sim::ManualClock simClock;
    sim::SimWallClock wallClock(simClock, kStartMs, 3600);
    TrendStore store(wallClock);
    KeepADay(store, simClock);
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Vexmoor"));
    owner.show();
    WaitExposed(owner);
    std::uint64_t paints = 0;
    for (auto _ : state) {
        auto& window = trend::qt::ShowTrendWindow(owner, store);
        window.SetSpan(span);
        WaitExposed(window);
        ProcessEvents();
        paints += window.ChartArea()->Paints();
        state.PauseTiming();
        window.close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    if (paints < static_cast<std::uint64_t>(state.iterations())) {
        state.SkipWithError("the trend window did not paint");
    }
}

void BM_OpenTrendWindow_LastTenMinutesOfADay(benchmark::State& state)
{
    OpenTrendWindow(state, TrendSpan::LastTenMinutes);
}
BENCHMARK(BM_OpenTrendWindow_LastTenMinutesOfADay)->Unit(benchmark::kMillisecond);

void BM_OpenTrendWindow_WholeSessionOfADay(benchmark::State& state)
{
    OpenTrendWindow(state, TrendSpan::WholeSession);
}
BENCHMARK(BM_OpenTrendWindow_WholeSessionOfADay)->Unit(benchmark::kMillisecond);

// The chart of the whole session of a day drawn once into an image of the
// window's chart size, without a window: the drawing alone.
void BM_DrawChart_WholeSessionOfADay(benchmark::State& state)
{
    sim::ManualClock simClock;
    sim::SimWallClock wallClock(simClock, kStartMs, 3600);
    TrendStore store(wallClock);
    KeepADay(store, simClock);
    TrendView view(store);
    view.SetSpan(TrendSpan::WholeSession);
    QImage image(740, 380, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        trend::qt::QtChartCanvas canvas(painter);
        view.Paint(canvas, ChartRect{0.0, 0.0, 740.0, 380.0});
    }
}
BENCHMARK(BM_DrawChart_WholeSessionOfADay)->Unit(benchmark::kMicrosecond);

// Keeping one reading, with no window listening.
void BM_StoreOneReading(benchmark::State& state)
{
    sim::ManualClock simClock;
    sim::SimWallClock wallClock(simClock, kStartMs, 3600);
    TrendStore store(wallClock);
    DecodedReply reply;
    reply.outcome = ReplyOutcome::Valid;
    reply.celsius = 21.5;
    std::uint8_t channel = 1;
    for (auto _ : state) {
        store.OnReading(channel, reply);
        channel = channel == 1 ? 2 : 1;
        simClock.Advance(1000);
    }
}
BENCHMARK(BM_StoreOneReading);

// The CSV text of a week of readings at one a second.
void BM_CsvText_Week(benchmark::State& state)
{
    sim::ManualClock simClock;
    sim::SimWallClock wallClock(simClock, kStartMs, 3600);
    TrendStore store(wallClock);
    DecodedReply reply;
    reply.outcome = ReplyOutcome::Valid;
    reply.ohms = 108.4182;
    for (int i = 0; i < 7 * 86400; ++i) {
        reply.celsius = 21.0 + 0.001 * (i % 1000);
        store.OnReading(static_cast<std::uint8_t>(1 + i % 2), reply);
        simClock.Advance(1000);
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = CsvText(store);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CsvText_Week)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vexmoor::bench

