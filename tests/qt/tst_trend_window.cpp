// The trend window on Qt Widgets: its place in the main dialog's window menu,
// one window at a time, the chart painted through QPainter (both sensors'
// colours on the screen, one repaint per reading), the ten-minute view and
// the whole session, the read-out under the pointer, following the readings
// live (also while the About box is open), and saving as CSV.

#include "QtTestSupport.h"

#include "app/AboutBox.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/qt/QtFramework.h"
#include "res/resource.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "support/DecodedReplies.h"
#include "support/TestEnv.h"
#include "trend/CsvExport.h"
#include "trend/TrendStore.h"
#include "trend/qt/QtChartCanvas.h"
#include "trend/qt/TrendWindow.h"
#include "ui/VexmoorDlg.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vexmoor;
using platform::qt::QtDialogHost;
using trend::qt::TrendWindow;
using qttest::RunModal;
using test::Reply;

namespace {

constexpr std::int64_t kStartMs = 1796907909000;  // 2026-12-10T13:05:09Z

// Each reading one second after the one before.
class SteppingWallClock final : public platform::Clock {
public:
    platform::WallTime Now() override
    {
        const platform::WallTime now{nextMs, 3600};
        nextMs += stepMs;
        return now;
    }
    std::int64_t nextMs = kStartMs;
    std::int64_t stepMs = 1000;
};

// A healthy run's replies: channel 1, then channel 2, one a second.
void FeedHealthy(TrendStore& store, int count, int& index)
{
    for (int i = 0; i < count; ++i, ++index) {
        const bool first = index % 2 == 0;
        store.OnReading(first ? 1 : 2, Reply(ReplyOutcome::Valid, (first ? 21.0 : 23.0) + 0.01 * index));
    }
}

// Where the time axis ends for the newest reading at `ms`: rounded up to the
// view's step.
std::int64_t AxisEnd(std::int64_t ms)
{
    return (ms + TrendView::kEndStepMs - 1) / TrendView::kEndStepMs * TrendView::kEndStepMs;
}

const std::deque<std::vector<TracePoint>>& Segments(const TrendWindow& window, int channel)
{
    return window.View().Traces()[channel == 1 ? 0 : 1].Segments();
}

int PointCount(const TrendWindow& window, int channel)
{
    int count = 0;
    for (const std::vector<TracePoint>& segment : Segments(window, channel)) {
        count += static_cast<int>(segment.size());
    }
    return count;
}

// Pixels of `color` in the chart as it is on the screen, give or take
// `tolerance` in each channel (smoothed lines are partly blended with the
// background; the chart's greys are far from its sensors' colours).
int PixelsOf(TrendWindow& window, ChartColor color, int tolerance = 0)
{
    const QImage image = window.ChartArea()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        count += static_cast<int>(std::count_if(line, line + image.width(), [&](QRgb pixel) {
            return std::abs(qRed(pixel) - color.red) <= tolerance && std::abs(qGreen(pixel) - color.green) <= tolerance &&
                   std::abs(qBlue(pixel) - color.blue) <= tolerance;
        }));
    }
    return count;
}

// The parts of a widget its paint events were for.
class PaintRecorder final : public QObject {
public:
    explicit PaintRecorder(QWidget& widget) { widget.installEventFilter(this); }
    bool eventFilter(QObject* /*object*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            rects.push_back(static_cast<QPaintEvent*>(event)->rect());
        }
        return false;
    }
    std::vector<QRect> rects;
};

// The chart drawn whole, afresh, as a window of the chart area's size would.
QImage DrawnAfresh(TrendWindow& window)
{
    QWidget& area = *window.ChartArea();
    QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(area.font());
    trend::qt::QtChartCanvas canvas(painter);
    window.View().Paint(canvas, ChartRect{0.0, 0.0, double(area.width()), double(area.height())});
    return image.convertToFormat(QImage::Format_RGB32);
}

void MovePointer(QWidget& widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// The trend windows of `owner` on the screen.
QList<TrendWindow*> OpenTrendWindows(QWidget& owner)
{
    QList<TrendWindow*> open;
    for (TrendWindow* window : owner.findChildren<TrendWindow*>()) {
        if (window->isVisible()) {
            open << window;
        }
    }
    return open;
}

// The main dialog on the in-process simulated instrument, handing its
// readings to a trend store, with the window menu's "&Trend..." command.
struct TrendRig {
    explicit TrendRig(sim::SimClock& simClock) : instrument(simClock)
    {
        framework.AddWindowMenuCommand(res::IDD_VEXMOOR_DIALOG, QStringLiteral("&Trend..."),
                                       [this](QWidget& window) { trend::qt::ShowTrendWindow(window, store); });
    }

    SteppingWallClock wallClock;
    TrendStore store{wallClock};
    platform::qt::QtFramework framework;
    sim::Instrument instrument;
    platform::TableLibraryLoader loader{sim::InProcessTable(instrument)};
    platform::SystemClock clock;
    CVexmoorDlg dialog{DialogServices{framework, loader, clock, &store, ShowAboutBox}};
};

} // namespace

class TrendWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void windowMenuOpensOneTrendWindow();
    void plotsEachSensorWithGapsAndFollowsLive();
    void aTickRepaintsTheChartOnce();
    void showsTheValuesUnderThePointer();
    void wholeSessionShowsEverythingKept();
    void followsTheRunWhileTheAboutBoxIsOpen();
    void savesAsCsvAndReportsAFailure();

private:
    QTemporaryDir workDir_;
};

void TrendWindowTest::initTestCase()
{
    // The dialog opens its log in the working directory.
    QVERIFY(workDir_.isValid());
    QVERIFY(QDir::setCurrent(workDir_.path()));
}

void TrendWindowTest::windowMenuOpensOneTrendWindow()
{
    sim::ManualClock simClock;
    TrendRig rig(simClock);
    RunModal(rig.dialog, [&](QtDialogHost& host) {
        QDialog* window = host.Window();
        const QList<QAction*> items = host.SystemMenu()->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[0]->text(), QStringLiteral("&Close"));
        QCOMPARE(items[1]->text(), QStringLiteral("&Trend..."));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3]->text(), QStringLiteral("&About Vexmoor..."));

        // Alt+Space opens the menu; T chooses "&Trend...".
        QTest::keyClick(window, Qt::Key_Space, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), host.SystemMenu());
        QTest::keyClick(host.SystemMenu(), Qt::Key_T);
        QTRY_COMPARE(OpenTrendWindows(*window).size(), 1);
        TrendWindow* trend = OpenTrendWindows(*window).front();
        QVERIFY(trend->isWindow());
        QCOMPARE(trend->parentWidget(), window);  // owned by the main dialog
        QVERIFY(QTest::qWaitForWindowActive(trend));
        QVERIFY(!host.HasEnded());

        // Readings of a run go to the open window.
        rig.dialog.OnCommand(res::IDC_START);
        rig.dialog.KillTimer(kPollTimerId);  // ticks by hand
        for (int i = 0; i < 4; ++i) {
            simClock.Advance(1000);
            rig.dialog.OnTimer(kPollTimerId);
        }
        QCOMPARE(rig.store.Readings().size(), std::size_t{4});
        QCOMPARE(PointCount(*trend, 1), 2);
        QCOMPARE(PointCount(*trend, 2), 2);

        // Chosen again: the same window, brought to the front.
        QApplication::setActiveWindow(window);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        items[1]->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), trend);
        QCOMPARE(OpenTrendWindows(*window), QList<TrendWindow*>{trend});

        // Closed and opened again: a new window with the readings kept.
        trend->close();
        QTRY_VERIFY(OpenTrendWindows(*window).isEmpty());
        items[1]->trigger();
        QTRY_COMPARE(OpenTrendWindows(*window).size(), 1);
        QCOMPARE(PointCount(*OpenTrendWindows(*window).front(), 1), 2);
        QCOMPARE(PointCount(*OpenTrendWindows(*window).front(), 2), 2);
        rig.dialog.OnCommand(res::IDC_EXIT);
    });
}

void TrendWindowTest::plotsEachSensorWithGapsAndFollowsLive()
{
    SteppingWallClock clock;
    TrendStore store(clock);
    int index = 0;
    FeedHealthy(store, 6, index);  // sensor 1 at 0, 2, 4 s; sensor 2 at 1, 3, 5 s
    TrendWindow window(store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.ChartArea()->LastLayout().has_value());

    QCOMPARE(window.CurrentSpan(), TrendSpan::LastTenMinutes);
    QCOMPARE(window.SpanChoice()->currentText(), QStringLiteral("Last 10 minutes"));
    QCOMPARE(window.SaveButton()->text(), QStringLiteral("Save as &CSV..."));
    QCOMPARE(Segments(window, 1).size(), std::size_t{1});
    // As FeedHealthy makes them: 21 °C plus a hundredth per reading.
    QCOMPARE(Segments(window, 1)[0], (std::vector<TracePoint>{{kStartMs, 21.0 + 0.01 * 0},
                                                               {kStartMs + 2000, 21.0 + 0.01 * 2},
                                                               {kStartMs + 4000, 21.0 + 0.01 * 4}}));
    const ChartLayout* layout = &*window.ChartArea()->LastLayout();
    QCOMPARE(layout->time.toMs, AxisEnd(kStartMs + 5000));
    QCOMPARE(layout->time.fromMs, AxisEnd(kStartMs + 5000) - kRecentSpanMs);
    QVERIFY(layout->values.low <= 21.0 && layout->values.high >= 23.05);
    // The chart fills its area, and both lines are on the screen in their colours.
    QCOMPARE(layout->bounds.width, double(window.ChartArea()->width()));
    QVERIFY(PixelsOf(window, chart_style::kSensorPens[0].color, 64) > 10);
    QVERIFY(PixelsOf(window, chart_style::kSensorPens[1].color, 64) > 10);

    // Sensor 1 has no sensor once: a gap in its line only, the next point
    // alone on a segment of its own (drawn as a dot) until more follow.
    store.OnReading(1, Reply(ReplyOutcome::NoSensor));
    store.OnReading(2, Reply(ReplyOutcome::Valid, 23.5));
    store.OnReading(1, Reply(ReplyOutcome::Valid, 22.0));
    QCOMPARE(Segments(window, 1).size(), std::size_t{2});
    QCOMPARE(Segments(window, 2).size(), std::size_t{1});
    QCOMPARE(Segments(window, 1)[1], (std::vector<TracePoint>{{kStartMs + 8000, 22.0}}));

    // A pause between runs: a gap in both lines.
    clock.nextMs += 60000;
    index = 0;
    FeedHealthy(store, 4, index);
    QCOMPARE(Segments(window, 1).size(), std::size_t{3});
    QCOMPARE(Segments(window, 2).size(), std::size_t{2});
    // Live: the painted axis follows the newest reading.
    QVERIFY(AxisEnd(store.Readings().back().time.utcMs) > AxisEnd(kStartMs + 8000));
    QTRY_COMPARE(window.ChartArea()->LastLayout()->time.toMs, AxisEnd(store.Readings().back().time.utcMs));

    // Twenty minutes later only the last ten (and at most a minute more)
    // are kept for drawing; the store keeps everything.
    FeedHealthy(store, 1200, index);
    const std::int64_t newest = store.Readings().back().time.utcMs;
    QTRY_COMPARE(window.ChartArea()->LastLayout()->time.toMs, AxisEnd(newest));
    for (int channel = 1; channel <= 2; ++channel) {
        QCOMPARE(Segments(window, channel).size(), std::size_t{1});
        QVERIFY(Segments(window, channel)[0][0].utcMs >= newest - kRecentSpanMs - 60000);
        QVERIFY(PointCount(window, channel) <= 331);
    }
    QCOMPARE(store.Readings().size(), std::size_t{1213});
}

void TrendWindowTest::aTickRepaintsTheChartOnce()
{
    sim::ManualClock simClock;
    TrendRig rig(simClock);
    RunModal(rig.dialog, [&](QtDialogHost& host) {
        TrendWindow& trend = trend::qt::ShowTrendWindow(*host.Window(), rig.store);
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        rig.dialog.OnCommand(res::IDC_START);
        rig.dialog.KillTimer(kPollTimerId);  // ticks by hand
        QTRY_VERIFY(trend.ChartArea()->Paints() > 0);
        // A minute of readings: the temperature axis settles.
        for (int i = 0; i < 60; ++i) {
            simClock.Advance(1000);
            rig.dialog.OnTimer(kPollTimerId);
        }
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        PaintRecorder recorder(*trend.ChartArea());
        // Each decoded tick: one reading, one repaint of the chart.
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t before = trend.ChartArea()->Paints();
            const std::size_t readings = rig.store.Readings().size();
            simClock.Advance(1000);
            rig.dialog.OnTimer(kPollTimerId);
            QCOMPARE(rig.store.Readings().size(), readings + 1);
            for (int j = 0; j < 3; ++j) {
                QApplication::processEvents();
            }
            QCOMPARE(trend.ChartArea()->Paints(), before + 1);
        }
        // The axis moves once in ten ticks (and then all is drawn again);
        // otherwise only the end of the lines is: a strip at the right.
        const int width = trend.ChartArea()->width();
        const auto narrow = std::count_if(recorder.rects.begin(), recorder.rects.end(),
                                          [&](const QRect& r) { return r.width() < width / 8; });
        QVERIFY2(narrow >= 8, qPrintable(QStringLiteral("%1 of %2 repaints were narrow").arg(narrow).arg(recorder.rects.size())));
        // And what is on the screen (the window's backing store, not a fresh
        // rendering of the widget) is the chart as drawn afresh.
        QWidget& area = *trend.ChartArea();
        const QPoint at = area.mapTo(&trend, QPoint(0, 0));
        const QImage shown = trend.screen()
                                 ->grabWindow(trend.winId(), at.x(), at.y(), area.width(), area.height())
                                 .toImage()
                                 .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, DrawnAfresh(trend));
        // The same on the whole session after some more ticks.
        trend.SetSpan(TrendSpan::WholeSession);
        for (int i = 0; i < 15; ++i) {
            simClock.Advance(1000);
            rig.dialog.OnTimer(kPollTimerId);
            QApplication::processEvents();
        }
        for (int j = 0; j < 3; ++j) {
            QApplication::processEvents();
        }
        QCOMPARE(trend.screen()
                     ->grabWindow(trend.winId(), at.x(), at.y(), area.width(), area.height())
                     .toImage()
                     .convertToFormat(QImage::Format_RGB32),
                 DrawnAfresh(trend));

        // Nothing new: nothing repainted.
        const std::uint64_t idle = trend.ChartArea()->Paints();
        QTest::qWait(50);
        QCOMPARE(trend.ChartArea()->Paints(), idle);
        rig.dialog.OnCommand(res::IDC_EXIT);
    });
}

void TrendWindowTest::showsTheValuesUnderThePointer()
{
    SteppingWallClock clock;
    TrendStore store(clock);
    // Twenty seconds of both sensors in quarter degrees, then sensor 2 missing.
    for (int i = 0; i < 20; ++i) {
        const std::uint8_t channel = i % 2 == 0 ? 1 : 2;
        store.OnReading(channel, Reply(ReplyOutcome::Valid, (channel == 1 ? 21.0 : 23.0) + 0.25 * (i % 4)));
    }
    store.OnReading(2, Reply(ReplyOutcome::NoSensor));  // at kStartMs + 20 s
    TrendWindow window(store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(window.ChartArea()->LastLayout().has_value());
    const ChartLayout layout = *window.ChartArea()->LastLayout();

    // Just after sensor 1's reading at 18 s (21.5 °C); sensor 2's nearest
    // there is the one at 19 s (23.75 °C).
    const QPointF over(layout.X(kStartMs + 18300), layout.plot.top + 10.0);
    MovePointer(*window.ChartArea(), over);
    QTRY_VERIFY(window.ChartArea()->LastReadout().has_value());
    const ChartReadout readout = *window.ChartArea()->LastReadout();
    QCOMPARE(readout.lines[0], std::string("14:05:27"));  // 13:05:27Z at UTC+01:00
    QCOMPARE(readout.lines[1], std::string("Sensor1: 21.5 °C"));
    QCOMPARE(readout.lines[2], std::string("Sensor2: 23.75 °C"));
    // The label is on the screen, beside the pointer.
    QVERIFY(PixelsOf(window, chart_style::kReadoutBackground) > 100);

    // At the newest time sensor 2 had no sensor.
    MovePointer(*window.ChartArea(), QPointF(layout.plot.Right() - 0.5, layout.plot.top + 10.0));
    QTRY_COMPARE(window.ChartArea()->LastReadout()->lines[2], std::string("Sensor2: no valid reading"));

    // Off the plot, and when the pointer leaves, the label goes.
    MovePointer(*window.ChartArea(), QPointF(2.0, 2.0));
    QTRY_VERIFY(!window.ChartArea()->LastReadout().has_value());
    MovePointer(*window.ChartArea(), over);
    QTRY_VERIFY(window.ChartArea()->LastReadout().has_value());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(window.ChartArea(), &leave);
    QTRY_VERIFY(!window.ChartArea()->LastReadout().has_value());
    QCOMPARE(PixelsOf(window, chart_style::kReadoutBackground), 0);
}

void TrendWindowTest::wholeSessionShowsEverythingKept()
{
    SteppingWallClock clock;
    TrendStore store(clock, 5000);  // small enough to see the oldest go
    int index = 0;
    FeedHealthy(store, 100, index);
    TrendWindow window(store);
    window.SpanChoice()->setCurrentIndex(1);
    QCOMPARE(window.CurrentSpan(), TrendSpan::WholeSession);
    QCOMPARE(window.View().Time().fromMs, kStartMs);
    QCOMPARE(PointCount(window, 1), 50);
    QCOMPARE(PointCount(window, 2), 50);

    // Ten hours: the oldest readings drop out of the store and the view, and
    // the points stay few however long the session.
    FeedHealthy(store, 36000, index);
    QCOMPARE(store.Readings().size(), std::size_t{5000});
    QCOMPARE(window.View().Time().fromMs, store.Readings().front().time.utcMs);
    // (Slots of 8 s here: the end still goes by the 10-s step.)
    QCOMPARE(window.View().Time().toMs, AxisEnd(store.Readings().back().time.utcMs));
    for (int channel = 1; channel <= 2; ++channel) {
        QVERIFY(PointCount(window, channel) > 0);
        QVERIFY(PointCount(window, channel) <= 2 * kMaxSessionSlots + 2);
        QVERIFY(Segments(window, channel).front()[0].utcMs >= store.Readings().front().time.utcMs);
    }

    // Back to the last ten minutes.
    window.SetSpan(TrendSpan::LastTenMinutes);
    QCOMPARE(window.SpanChoice()->currentIndex(), 0);
    QCOMPARE(PointCount(window, 1), 300);
}

void TrendWindowTest::followsTheRunWhileTheAboutBoxIsOpen()
{
    // The instrument answers in real time; the dialog's own timer ticks.
    sim::SteadyClock simClock;
    TrendRig rig(simClock);
    int pointsBefore = -1;
    int pointsWhileOpen = -1;
    RunModal(rig.dialog, [&](QtDialogHost& host) {
        QDialog* window = host.Window();
        TrendWindow& trend = trend::qt::ShowTrendWindow(*window, rig.store);
        rig.dialog.OnCommand(res::IDC_START);
        QTRY_VERIFY_WITH_TIMEOUT(PointCount(trend, 1) + PointCount(trend, 2) >= 1, qttest::kWaitMs);

        qttest::When(
            [] {
                QWidget* modal = QApplication::activeModalWidget();
                return modal != nullptr && modal->windowTitle() == QStringLiteral("About Vexmoor");
            },
            [&] {
                QWidget* about = QApplication::activeModalWidget();
                pointsBefore = PointCount(trend, 1) + PointCount(trend, 2);
                static_cast<void>(QTest::qWaitFor([&] { return PointCount(trend, 1) + PointCount(trend, 2) >= pointsBefore + 2; },
                                qttest::kWaitMs));
                pointsWhileOpen = PointCount(trend, 1) + PointCount(trend, 2);
                QTest::keyClick(about, Qt::Key_Escape);
            },
            [] {
                if (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->hide();
                }
            });
        host.SystemMenu()->actions().back()->trigger();  // "&About Vexmoor..."
        QTRY_VERIFY_WITH_TIMEOUT(pointsWhileOpen >= 0, 2 * qttest::kWaitMs);
        rig.dialog.OnCommand(res::IDC_EXIT);
    });
    QVERIFY(pointsBefore >= 1);
    QVERIFY2(pointsWhileOpen >= pointsBefore + 2, "the trend window was not fed while the About box was open");
}

void TrendWindowTest::savesAsCsvAndReportsAFailure()
{
    SteppingWallClock clock;
    TrendStore store(clock);
    int index = 0;
    FeedHealthy(store, 5, index);
    store.OnReading(2, Reply(ReplyOutcome::Overflow));
    const std::string expected = CsvText(store);
    TrendWindow window(store);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    qttest::BoxRecorder boxes;
    // A path in a directory that does not exist: a box says so, nothing is lost.
    const QString missing = dir.filePath(QStringLiteral("missing/trend.csv"));
    QVERIFY(!window.SaveCsvTo(missing));
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(boxes.boxes[0].icon, QMessageBox::Warning);
    QVERIFY(boxes.boxes[0].text.contains(QDir::toNativeSeparators(missing)));
    QCOMPARE(boxes.boxes[0].parent, &window);
    QCOMPARE(CsvText(store), expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{});

    // The button asks for the file, then writes every reading kept.
    const QString target = dir.filePath(QStringLiteral("trend.csv"));
    bool asked = false;
    qttest::When([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; },
                 [&] {
                     auto* ask = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                     asked = ask->acceptMode() == QFileDialog::AcceptSave;
                     ask->selectFile(target);
                     QMetaObject::invokeMethod(ask, "accept");
                 },
                 [] {
                     if (QWidget* modal = QApplication::activeModalWidget()) {
                         modal->close();
                     }
                 });
    window.SaveButton()->click();
    QVERIFY(asked);
    QCOMPARE(boxes.boxes.size(), std::size_t{1});
    QCOMPARE(test::ReadFileBytes(QFile::encodeName(target).toStdString()), expected);
}

QTEST_MAIN(TrendWindowTest)
#include "tst_trend_window.moc"
