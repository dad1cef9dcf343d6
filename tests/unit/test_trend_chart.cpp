// The trend chart drawn without a toolkit, against a canvas that records
// every call: the layout (axes, tick labels in local time and °C, legend),
// the lines with their gaps and dots, what is drawn with no readings, one
// reading, a constant temperature and eight days; the summing-up per pixel
// column; the read-out under the pointer; and the view that keeps it all
// up to date from the store.

#include "support/DecodedReplies.h"
#include "support/TestEnv.h"
#include "trend/ChartCanvas.h"
#include "trend/TrendChart.h"
#include "trend/TrendStore.h"
#include "trend/TrendView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vexmoor {
namespace {

using test::FixedClock;
using test::Reply;

// Every character 7 pixels wide, lines 12 high.
constexpr double kCharWidth = 7.0;
constexpr double kLineHeight = 12.0;

class RecordingCanvas final : public ChartCanvas {
public:
    struct Line {
        ChartPoint from;
        ChartPoint to;
        ChartPen pen;
        std::optional<ChartRect> clip;
    };
    struct Polyline {
        std::vector<ChartPoint> points;
        ChartPen pen;
        std::optional<ChartRect> clip;
    };
    struct Fill {
        ChartRect rect;
        ChartColor color;
        std::optional<ChartRect> clip;
    };
    struct Text {
        ChartPoint topLeft;
        std::string text;
        ChartColor color;
    };

    void FillRect(const ChartRect& rect, ChartColor color) override { fills.push_back({rect, color, clip}); }
    void DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen) override
    {
        lines.push_back({from, to, pen, clip});
    }
    void DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen) override
    {
        polylines.push_back({{points.begin(), points.end()}, pen, clip});
    }
    ChartTextSize MeasureText(std::string_view text) override
    {
        const auto characters = std::count_if(text.begin(), text.end(),
                                              [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; });
        return {kCharWidth * textScale * static_cast<double>(characters), kLineHeight * textScale};
    }
    void DrawText(ChartPoint topLeft, std::string_view text, ChartColor color) override
    {
        texts.push_back({topLeft, std::string(text), color});
    }
    void SetClip(const ChartRect& rect) override { clip = rect; }
    void ClearClip() override { clip.reset(); }

    std::vector<Polyline> PolylinesOf(const ChartPen& pen) const
    {
        std::vector<Polyline> found;
        std::copy_if(polylines.begin(), polylines.end(), std::back_inserter(found),
                     [&](const Polyline& p) { return p.pen == pen; });
        return found;
    }
    std::vector<Fill> FillsOf(ChartColor color) const
    {
        std::vector<Fill> found;
        std::copy_if(fills.begin(), fills.end(), std::back_inserter(found),
                     [&](const Fill& f) { return f.color == color; });
        return found;
    }
    bool HasText(const std::string& text) const
    {
        return std::any_of(texts.begin(), texts.end(), [&](const Text& t) { return t.text == text; });
    }

    // The font's size against the one above (a window at another DPI).
    double textScale = 1.0;
    std::vector<Line> lines;
    std::vector<Polyline> polylines;
    std::vector<Fill> fills;
    std::vector<Text> texts;
    std::optional<ChartRect> clip;
};

constexpr std::int32_t kOffset = 3600;                // local time is UTC+01:00
constexpr std::int64_t kT0 = 1796907600000;           // 2026-12-10T13:00:00Z, 14:00:00 local
constexpr std::int64_t kLocalMidnight = 1796857200000;  // 2026-12-10T00:00:00+01:00
constexpr std::int64_t kDayMs = 86400000;
constexpr ChartRect kBounds{0.0, 0.0, 800.0, 400.0};

const ChartPen& Pen(int channel)
{
    return chart_style::kSensorPens[static_cast<std::size_t>(channel - 1)];
}

// A store whose readings are stamped with the time each is given.
struct Rig {
    FixedClock clock;
    TrendStore store{clock, TrendStore::kDefaultCapacity};

    void Add(std::int64_t utcMs, std::uint8_t channel, ReplyOutcome outcome, double celsius = 0.0)
    {
        clock.now = platform::WallTime{utcMs, kOffset};
        store.OnReading(channel, Reply(outcome, celsius));
    }
};

bool Inside(const ChartRect& rect, ChartPoint p)
{
    constexpr double e = 1e-9;
    return p.x >= rect.left - e && p.x <= rect.Right() + e && p.y >= rect.top - e && p.y <= rect.Bottom() + e;
}

std::vector<std::string> Labels(const std::vector<ChartTick>& ticks)
{
    std::vector<std::string> labels;
    for (const ChartTick& tick : ticks) {
        labels.push_back(tick.label);
    }
    return labels;
}

TEST(TrendChartLayout, AxesLabelsAndLegendFitTheSize)
{
    RecordingCanvas canvas;
    const ChartLayout layout =
        LayOutChart(canvas, kBounds, TimeRange{kT0, kT0 + kRecentSpanMs}, NiceRange(20.0, 25.0), kOffset);
    const ChartRect& plot = layout.plot;
    ASSERT_GT(plot.width, 600.0);
    ASSERT_GT(plot.height, 250.0);
    EXPECT_TRUE(Inside(kBounds, {plot.left, plot.top}) && Inside(kBounds, {plot.Right(), plot.Bottom()}));

    // Ten minutes with room for ten labels of "14:00:00": a tick a minute,
    // on round local minutes, evenly from edge to edge.
    EXPECT_EQ(layout.timeStepMs, 60000);
    EXPECT_EQ(Labels(layout.timeTicks),
              (std::vector<std::string>{"14:00:00", "14:01:00", "14:02:00", "14:03:00", "14:04:00", "14:05:00",
                                        "14:06:00", "14:07:00", "14:08:00", "14:09:00", "14:10:00"}));
    EXPECT_DOUBLE_EQ(layout.timeTicks.front().position, plot.left);
    EXPECT_DOUBLE_EQ(layout.timeTicks.back().position, plot.Right());
    EXPECT_NEAR(layout.timeTicks[5].position, plot.left + plot.width / 2.0, 1e-9);

    // 20..25 °C: 18 to 26 in steps of 2, bottom to top.
    EXPECT_EQ(Labels(layout.valueTicks), (std::vector<std::string>{"18.0", "20.0", "22.0", "24.0", "26.0"}));
    EXPECT_DOUBLE_EQ(layout.valueTicks.front().position, plot.Bottom());
    EXPECT_DOUBLE_EQ(layout.valueTicks.back().position, plot.top);
    for (const ChartLabel& label : layout.valueLabels) {
        // Right-aligned beside the axis, clear of it.
        EXPECT_LT(label.topLeft.x + canvas.MeasureText(label.text).width, plot.left);
        EXPECT_GE(label.topLeft.x, kBounds.left);
    }
    for (const ChartLabel& label : layout.timeLabels) {
        EXPECT_GT(label.topLeft.y, plot.Bottom());
        EXPECT_LE(label.topLeft.x + canvas.MeasureText(label.text).width, kBounds.Right());
    }
    EXPECT_EQ(layout.valueTitle.text, "°C");
    EXPECT_LT(layout.valueTitle.topLeft.y + kLineHeight, plot.top);
    EXPECT_EQ(layout.timeTitle.text, "Local time");
    EXPECT_GT(layout.timeTitle.topLeft.y, layout.timeLabels.front().topLeft.y + kLineHeight - 1e-9);
    EXPECT_EQ(layout.legendLabels[0].text, "Sensor1");
    EXPECT_EQ(layout.legendLabels[1].text, "Sensor2");
    EXPECT_GT(layout.legendLabels[0].topLeft.y, layout.timeTitle.topLeft.y + kLineHeight - 1e-9);
    EXPECT_LE(layout.legendLabels[1].topLeft.y + kLineHeight, kBounds.Bottom());
    EXPECT_LT(layout.legendKeyTo[0].x, layout.legendLabels[0].topLeft.x + 1e-9);
    EXPECT_LT(layout.legendLabels[0].topLeft.x + 7 * kCharWidth, layout.legendKeyFrom[1].x);

    // Instants and temperatures map onto the plot and back.
    EXPECT_DOUBLE_EQ(layout.X(kT0), plot.left);
    EXPECT_DOUBLE_EQ(layout.X(kT0 + kRecentSpanMs), plot.Right());
    EXPECT_DOUBLE_EQ(layout.Y(18.0), plot.Bottom());
    EXPECT_DOUBLE_EQ(layout.Y(22.0), plot.top + plot.height / 2.0);
    EXPECT_EQ(layout.TimeAt(layout.X(kT0 + 123000)), kT0 + 123000);
    EXPECT_EQ(layout.TimeAt(plot.left - 50.0), kT0);
}

TEST(TrendChartLayout, TooSmallOrEmptyRangesStayUsable)
{
    RecordingCanvas canvas;
    // A window shrunk to nothing: no plot area, nothing drawn into it.
    const ChartLayout tiny = LayOutChart(canvas, ChartRect{0, 0, 30, 20}, TimeRange{kT0, kT0 + 60000},
                                         NiceRange(20.0, 21.0), kOffset);
    EXPECT_EQ(tiny.plot.width, 0.0);
    EXPECT_EQ(tiny.plot.height, 0.0);
    SensorTrace trace(1);
    Reading reading;
    reading.time = {kT0 + 1000, kOffset};
    reading.channel = 1;
    reading.outcome = ReplyOutcome::Valid;
    reading.celsius = 20.5;
    trace.Add(reading);
    DrawChart(canvas, tiny, std::span<const SensorTrace>(&trace, 1));
    EXPECT_TRUE(canvas.polylines.empty());
    EXPECT_TRUE(canvas.FillsOf(Pen(1).color).empty());

    // A clock set back makes the range run backwards; a broken temperature
    // range (not finite) falls back to the default scale.
    const ChartLayout backwards = LayOutChart(canvas, kBounds, TimeRange{kT0, kT0 - 5000},
                                              ValueRange{std::nan(""), 1.0, 3}, kOffset);
    EXPECT_EQ(backwards.time.toMs - backwards.time.fromMs, 60000);
    EXPECT_TRUE(std::isfinite(backwards.Y(21.0)));
    EXPECT_EQ(backwards.values.low, NiceRange(20.0, 25.0).low);
}

TEST(TrendChartLayout, TimeTickSteps)
{
    struct Case {
        std::int64_t spanMs;
        int maxTicks;
        std::int64_t step;
    };
    const Case cases[] = {
        {600000, 10, 60000},             // ten minutes, ten labels: a minute
        {600000, 4, 300000},             // 150 s each at least: five minutes
        {600000, 60, 10000},             // ten seconds
        {3600000, 7, 600000},            // an hour: ten minutes
        {86400000, 8, 3 * 3600000},      // a day: three hours
        {8 * kDayMs, 8, kDayMs},         // eight days: a day
        {8 * kDayMs, 5, 2 * kDayMs},     // two days
        {400 * kDayMs, 10, 6 * 7 * kDayMs},  // beyond a week: whole weeks
        {0, 0, 1000},                    // nothing to span: the finest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeTickStep(c.spanMs, c.maxTicks), c.step) << c.spanMs << " ms, " << c.maxTicks << " ticks";
    }
}

TEST(TrendChartLayout, LabelTexts)
{
    struct TimeCase {
        std::int64_t utcMs;
        std::int32_t offset;
        std::int64_t spanMs;
        const char* label;
    };
    const TimeCase times[] = {
        {kT0 + 9000, kOffset, kRecentSpanMs, "14:00:09"},
        {kT0 + 9000, 0, kRecentSpanMs, "13:00:09"},
        {kT0 + 9000, -5 * 3600, 3600000, "08:00"},
        {kT0, kOffset, kDayMs, "12-10 14:00"},
        {kLocalMidnight, kOffset, 8 * kDayMs, "12-10 00:00"},
        {kLocalMidnight - 1000, kOffset, 8 * kDayMs, "12-09 23:59"},
    };
    for (const TimeCase& c : times) {
        EXPECT_EQ(TimeLabel(c.utcMs, c.offset, c.spanMs), c.label);
    }

    struct ValueCase {
        double celsius;
        double step;
        const char* label;
    };
    const ValueCase values[] = {
        {21.0, 0.5, "21.0"},  {21.0, 2.0, "21.0"},   {21.25, 0.05, "21.25"}, {21.4, 0.2, "21.4"},
        {-40.5, 0.5, "-40.5"}, {-1e-12, 0.2, "0.0"}, {1000.0, 500.0, "1000.0"}, {20.999999999, 0.2, "21.0"},
    };
    for (const ValueCase& c : values) {
        EXPECT_EQ(ValueLabel(c.celsius, c.step), c.label) << c.celsius << " by " << c.step;
    }
}

TEST(TrendChartDrawing, LinesBreakAtGapsAndALoneReadingIsADot)
{
    // Sensor 1: 20.0, 20.5, 21.0 every two seconds, no sensor, then 22.0
    // alone before another gap; sensor 2 steady at 23.0 throughout.
    Rig rig;
    using enum ReplyOutcome;
    rig.Add(kT0 + 0, 1, Valid, 20.0);
    rig.Add(kT0 + 1000, 2, Valid, 23.0);
    rig.Add(kT0 + 2000, 1, Valid, 20.5);
    rig.Add(kT0 + 3000, 2, Valid, 23.0);
    rig.Add(kT0 + 4000, 1, Valid, 21.0);
    rig.Add(kT0 + 5000, 2, Valid, 23.0);
    rig.Add(kT0 + 6000, 1, NoSensor);
    rig.Add(kT0 + 7000, 2, Valid, 23.0);
    rig.Add(kT0 + 8000, 1, Valid, 22.0);
    rig.Add(kT0 + 9000, 2, Valid, 23.0);
    rig.Add(kT0 + 10000, 1, Overflow);

    TrendView view(rig.store);
    RecordingCanvas canvas;
    const ChartLayout layout = view.Layout(canvas, kBounds);
    view.Paint(canvas, kBounds);
    EXPECT_EQ(layout.time, (TimeRange{kT0 + 10000 - kRecentSpanMs, kT0 + 10000}));

    // Sensor 1: one line through its first three readings, exactly where
    // they belong, and a dot for the lone one.
    const auto ones = canvas.PolylinesOf(Pen(1));
    ASSERT_EQ(ones.size(), 1u);
    EXPECT_EQ(ones[0].points, (std::vector<ChartPoint>{{layout.X(kT0), layout.Y(20.0)},
                                                       {layout.X(kT0 + 2000), layout.Y(20.5)},
                                                       {layout.X(kT0 + 4000), layout.Y(21.0)}}));
    const auto dots = canvas.FillsOf(Pen(1).color);
    ASSERT_EQ(dots.size(), 1u);
    const ChartRect& dot = dots[0].rect;
    EXPECT_DOUBLE_EQ(dot.left + dot.width / 2.0, layout.X(kT0 + 8000));
    EXPECT_DOUBLE_EQ(dot.top + dot.height / 2.0, layout.Y(22.0));
    EXPECT_GT(dot.width, 2.0);

    // Sensor 2: one unbroken line; the other sensor's failures do not break it.
    const auto twos = canvas.PolylinesOf(Pen(2));
    ASSERT_EQ(twos.size(), 1u);
    EXPECT_EQ(twos[0].points.size(), 5u);
    EXPECT_TRUE(canvas.FillsOf(Pen(2).color).empty());

    // Everything of the lines is drawn clipped to the plot, and lies in it.
    for (const auto& line : canvas.polylines) {
        ASSERT_TRUE(line.clip.has_value());
        EXPECT_EQ(*line.clip, layout.plot);
        for (ChartPoint p : line.points) {
            EXPECT_TRUE(Inside(layout.plot, p));
        }
    }
    EXPECT_EQ(dots[0].clip, layout.plot);

    // The legend: a key line in each sensor's pen, outside the clip, and the names.
    for (int channel = 1; channel <= 2; ++channel) {
        const auto keys = std::count_if(canvas.lines.begin(), canvas.lines.end(), [&](const auto& line) {
            return line.pen == Pen(channel) && !line.clip.has_value();
        });
        EXPECT_EQ(keys, 1) << "sensor " << channel;
    }
    EXPECT_TRUE(canvas.HasText("Sensor1") && canvas.HasText("Sensor2"));
    EXPECT_TRUE(canvas.HasText("°C") && canvas.HasText("Local time"));
    // The readings span 20..23 °C: NiceRange gives 19..24 in steps of 1.
    EXPECT_TRUE(canvas.HasText("19.0") && canvas.HasText("24.0"));
    EXPECT_TRUE(canvas.HasText("14:00:00"));
    // The background first, under everything.
    ASSERT_FALSE(canvas.fills.empty());
    EXPECT_EQ(canvas.fills.front().rect, kBounds);
}

TEST(TrendChartDrawing, NoReadingsOneReadingAndAConstantTemperature)
{
    // No readings: the axes of the ten minutes up to now and the default
    // scale, no line, no dot.
    {
        Rig rig;
        rig.clock.now = platform::WallTime{kT0, kOffset};
        TrendView view(rig.store);
        RecordingCanvas canvas;
        view.Paint(canvas, kBounds);
        EXPECT_EQ(view.Time(), (TimeRange{kT0 - kRecentSpanMs, kT0}));
        EXPECT_TRUE(canvas.polylines.empty());
        EXPECT_TRUE(canvas.FillsOf(Pen(1).color).empty());
        EXPECT_TRUE(canvas.FillsOf(Pen(2).color).empty());
        EXPECT_TRUE(canvas.HasText("14:00:00"));  // the right end: now
        EXPECT_TRUE(canvas.HasText("18.0") && canvas.HasText("26.0"));
        EXPECT_TRUE(canvas.HasText("Sensor1") && canvas.HasText("Sensor2"));
    }
    // One reading: a dot at the right edge, a scale around it.
    {
        Rig rig;
        rig.Add(kT0, 2, ReplyOutcome::Valid, 21.5);
        TrendView view(rig.store);
        RecordingCanvas canvas;
        const ChartLayout layout = view.Layout(canvas, kBounds);
        view.Paint(canvas, kBounds);
        EXPECT_TRUE(canvas.polylines.empty());
        const auto dots = canvas.FillsOf(Pen(2).color);
        ASSERT_EQ(dots.size(), 1u);
        EXPECT_DOUBLE_EQ(dots[0].rect.left + dots[0].rect.width / 2.0, layout.plot.Right());
        EXPECT_DOUBLE_EQ(dots[0].rect.top + dots[0].rect.height / 2.0, layout.Y(21.5));
        EXPECT_LT(layout.values.low, 21.5);
        EXPECT_GT(layout.values.high, 21.5);
    }
    // A constant temperature: a flat line in the middle of a scale of half a
    // degree each side (21.0 to 22.0), not squashed against an edge.
    {
        Rig rig;
        for (int i = 0; i < 20; ++i) {
            rig.Add(kT0 + 2000 * i, 1, ReplyOutcome::Valid, 21.5);
        }
        TrendView view(rig.store);
        RecordingCanvas canvas;
        const ChartLayout layout = view.Layout(canvas, kBounds);
        view.Paint(canvas, kBounds);
        EXPECT_EQ(layout.values.low, 21.0);
        EXPECT_EQ(layout.values.high, 22.0);
        const auto lines = canvas.PolylinesOf(Pen(1));
        ASSERT_EQ(lines.size(), 1u);
        for (ChartPoint p : lines[0].points) {
            EXPECT_DOUBLE_EQ(p.y, layout.plot.top + layout.plot.height / 2.0);
        }
        // The newest reading at 38 s; the axis ends at the next 10 s.
        EXPECT_EQ(layout.time.toMs, kT0 + 40000);
        EXPECT_DOUBLE_EQ(lines[0].points.back().x, layout.X(kT0 + 38000));
        EXPECT_TRUE(canvas.HasText("21.0") && canvas.HasText("21.2") && canvas.HasText("22.0"));
    }
}

TEST(TrendChartDrawing, EightDaysOnTheWholeSessionView)
{
    // Eight days at one reply a second (what the store keeps), starting at
    // local midnight, each sensor swinging a degree twice a day.
    Rig rig;
    for (std::int64_t i = 0; i < 8 * 86400; ++i) {
        const double phase = static_cast<double>(i) / 43200.0 * 2.0 * 3.14159265358979;
        rig.Add(kLocalMidnight + 1000 * i, static_cast<std::uint8_t>(1 + i % 2), ReplyOutcome::Valid,
                21.0 + std::sin(phase) + (i % 2 == 0 ? 0.0 : 2.0));
    }
    ASSERT_EQ(rig.store.Readings().size(), std::size_t{8 * 86400});
    TrendView view(rig.store);
    view.SetSpan(TrendSpan::WholeSession);
    RecordingCanvas canvas;
    // Wide enough for a label a day.
    const ChartRect bounds{0.0, 0.0, 1000.0, 400.0};
    const ChartLayout layout = view.Layout(canvas, bounds);
    view.Paint(canvas, bounds);

    EXPECT_EQ(layout.time.fromMs, kLocalMidnight);
    // The end rounded up to the session's slot (1024 s here): just past the
    // last midnight. A tick each local midnight, labelled with the date.
    EXPECT_GE(layout.time.toMs, kLocalMidnight + 8 * kDayMs);
    EXPECT_LT(layout.time.toMs, kLocalMidnight + 8 * kDayMs + 1024000);
    EXPECT_EQ(layout.timeStepMs, kDayMs);
    EXPECT_EQ(Labels(layout.timeTicks), (std::vector<std::string>{"12-10 00:00", "12-11 00:00", "12-12 00:00",
                                                                  "12-13 00:00", "12-14 00:00", "12-15 00:00",
                                                                  "12-16 00:00", "12-17 00:00", "12-18 00:00"}));
    // 20..24 °C with room: 19 to 25.
    EXPECT_EQ(layout.values.low, 19.0);
    EXPECT_EQ(layout.values.high, 25.0);

    // One unbroken line per sensor, no more points than the plot has pixels
    // across (and one beyond each side at most), yet the full swing.
    for (int channel = 1; channel <= 2; ++channel) {
        const auto lines = canvas.PolylinesOf(Pen(channel));
        ASSERT_EQ(lines.size(), 1u) << "sensor " << channel;
        const auto& points = lines[0].points;
        EXPECT_LE(static_cast<double>(points.size()), layout.plot.width + 2.0);
        EXPECT_GT(static_cast<double>(points.size()), layout.plot.width / 2.0);
        // Up is warmer: the smallest y is the highest temperature.
        const auto [warmest, coldest] = std::minmax_element(
            points.begin(), points.end(), [](ChartPoint a, ChartPoint b) { return a.y < b.y; });
        const double base = channel == 1 ? 21.0 : 23.0;
        EXPECT_NEAR(warmest->y, layout.Y(base + 1.0), 0.5);
        EXPECT_NEAR(coldest->y, layout.Y(base - 1.0), 0.5);
        EXPECT_TRUE(std::is_sorted(points.begin(), points.end(),
                                   [](ChartPoint a, ChartPoint b) { return a.x < b.x; }));
    }
}

TEST(TrendChartDrawing, SegmentPointsPerColumn)
{
    RecordingCanvas canvas;
    const ChartLayout layout =
        LayOutChart(canvas, kBounds, TimeRange{kT0, kT0 + kRecentSpanMs}, NiceRange(20.0, 25.0), kOffset);
    const double msPerColumn = 2.0 * layout.MsPerPixel();
    const auto at = [&](double columns) { return kT0 + static_cast<std::int64_t>(std::llround(columns * msPerColumn)); };
    const auto point = [&](std::int64_t ms, double c) { return ChartPoint{layout.X(ms), layout.Y(c)}; };
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        const char* name;
        std::vector<TracePoint> points;
        std::vector<ChartPoint> drawn;
    };
    const std::vector<Case> cases{
        {"points in columns of their own stay as they are",
         {{at(1.2), 21.0}, {at(2.2), 22.0}, {at(3.2), 21.5}},
         {point(at(1.2), 21.0), point(at(2.2), 22.0), point(at(3.2), 21.5)}},
        {"one column's points become its lowest and highest, in time order",
         {{at(5.1), 21.0}, {at(5.3), 24.0}, {at(5.5), 20.0}, {at(5.7), 22.0}},
         {point(at(5.3), 24.0), point(at(5.5), 20.0)}},
        {"before the plot: only the nearest point, so the line enters at the edge",
         {{kT0 - 9000, 20.0}, {kT0 - 3000, 21.0}, {at(1.5), 22.0}},
         {point(kT0 - 3000, 21.0), point(at(1.5), 22.0)}},
        {"a segment wholly before the plot is not drawn", {{kT0 - 9000, 20.0}, {kT0 - 3000, 21.0}}, {}},
        {"a segment wholly after the plot is not drawn",
         {{kT0 + kRecentSpanMs + 1000, 20.0}, {kT0 + kRecentSpanMs + 2000, 21.0}},
         {}},
        {"a segment across the whole plot with no point in it",
         {{kT0 - 1000, 20.0}, {kT0 + kRecentSpanMs + 1000, 21.0}, {kT0 + kRecentSpanMs + 2000, 22.0}},
         {point(kT0 - 1000, 20.0), point(kT0 + kRecentSpanMs + 1000, 21.0)}},
        {"points that are not finite are left out",
         {{at(1.5), 21.0}, {at(2.5), nan}, {at(3.5), 22.0}},
         {point(at(1.5), 21.0), point(at(3.5), 22.0)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentPoints(c.points, layout), c.drawn) << c.name;
    }

    // A reading every 100 ms for the whole ten minutes: at most one point per
    // pixel across.
    std::vector<TracePoint> dense;
    for (std::int64_t ms = 0; ms <= kRecentSpanMs; ms += 100) {
        dense.push_back({kT0 + ms, 21.0 + (ms / 100 % 7) * 0.5});
    }
    const std::vector<ChartPoint> drawn = SegmentPoints(dense, layout);
    EXPECT_LE(static_cast<double>(drawn.size()), layout.plot.width + 1.0);
    EXPECT_GE(static_cast<double>(drawn.size()), layout.plot.width - 2.0);
}

TEST(TrendChartReadout, NearestReadingOfEachSensor)
{
    Rig rig;
    using enum ReplyOutcome;
    rig.Add(kT0 + 0, 1, Valid, 20.0);
    rig.Add(kT0 + 1000, 2, Valid, 23.0);
    rig.Add(kT0 + 2000, 1, Valid, 20.5);
    rig.Add(kT0 + 3000, 2, NoSensor);
    rig.Add(kT0 + 4000, 1, Valid, 21.0);
    rig.Add(kT0 + 30000, 1, Valid, 22.0);  // after a silence

    struct Case {
        const char* name;
        std::int64_t atMs;
        std::optional<double> sensor1;
        std::optional<double> sensor2;
    };
    const Case cases[] = {
        {"exactly on readings", kT0 + 2000, 20.5, 23.0},
        {"between two: the nearer", kT0 + 1200, 20.5, 23.0},
        {"halfway: the earlier", kT0 + 1000, 20.0, 23.0},
        {"sensor 2's nearest had no sensor", kT0 + 3400, 21.0, std::nullopt},
        {"in a silence: nothing that near", kT0 + 17000, std::nullopt, std::nullopt},
        {"before the first reading, within reach", kT0 - 2000, 20.0, 23.0},
        {"before the first reading, only sensor 1 within reach", kT0 - 3000, 20.0, std::nullopt},
        {"long before anything", kT0 - 60000, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto nearest = NearestReadings(rig.store.Readings(), c.atMs, SensorTrace::kMaxJoinMs);
        const std::optional<double> got1 = nearest[0] ? std::optional(nearest[0]->celsius) : std::nullopt;
        const std::optional<double> got2 = nearest[1] ? std::optional(nearest[1]->celsius) : std::nullopt;
        EXPECT_EQ(got1, c.sensor1) << c.name;
        EXPECT_EQ(got2, c.sensor2) << c.name;
        if (nearest[0]) {
            EXPECT_EQ(nearest[0]->channel, 1);
        }
    }
    EXPECT_EQ(NearestReadings({}, kT0, 1000)[0], std::nullopt);
}

TEST(TrendChartReadout, LabelFollowsThePointerInsideTheChart)
{
    Rig rig;
    rig.Add(kT0 + 0, 1, ReplyOutcome::Valid, 21.5);
    rig.Add(kT0 + 1000, 2, ReplyOutcome::Overflow);
    rig.Add(kT0 + 2000, 1, ReplyOutcome::Valid, 21.625);
    TrendView view(rig.store);
    RecordingCanvas canvas;
    const ChartLayout layout = view.Layout(canvas, kBounds);

    const ChartPoint pointer{layout.X(kT0 + 9), layout.plot.top + 20.0};
    const std::optional<ChartReadout> readout = view.ReadoutAt(layout, pointer);
    ASSERT_TRUE(readout.has_value());
    // A pixel is about 0.8 s here: the time is the pointer's, to the second.
    EXPECT_NEAR(static_cast<double>(readout->utcMs - kT0), 0.0, layout.MsPerPixel());
    EXPECT_EQ(readout->lines[0], "14:00:00");
    EXPECT_EQ(readout->lines[1], "Sensor1: 21.5 °C");
    EXPECT_EQ(readout->lines[2], "Sensor2: no valid reading");

    // Outside the plot there is nothing to read.
    EXPECT_FALSE(view.ReadoutAt(layout, {layout.plot.left - 1.0, pointer.y}).has_value());
    EXPECT_FALSE(view.ReadoutAt(layout, {pointer.x, layout.plot.Bottom() + 1.0}).has_value());

    // The box sits below right of the pointer, or flips to stay in the chart.
    const auto early = view.ReadoutAt(layout, {layout.plot.left + 100.0, layout.plot.top + 20.0});
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->lines[1], "Sensor1: no valid reading");
    const ChartRect box = ReadoutBox(canvas, layout, *early);
    EXPECT_GT(box.left, early->pointer.x);
    EXPECT_GT(box.top, early->pointer.y);
    EXPECT_GE(box.width, canvas.MeasureText("Sensor1: no valid reading").width);
    EXPECT_GE(box.height, 3 * kLineHeight);
    const auto corner = view.ReadoutAt(layout, {layout.X(kT0 + 2300), layout.plot.Bottom() - 1.0});
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(corner->lines[1], "Sensor1: 21.625 °C");
    const ChartRect flipped = ReadoutBox(canvas, layout, *corner);
    EXPECT_LT(flipped.Right(), corner->pointer.x);
    EXPECT_LE(flipped.Bottom(), kBounds.Bottom());
    ChartReadout low = *early;  // as near the bottom as a taller font puts it
    low.pointer.y = kBounds.Bottom() - 5.0;
    const ChartRect up = ReadoutBox(canvas, layout, low);
    EXPECT_LT(up.Bottom(), low.pointer.y);
    EXPECT_GT(up.left, low.pointer.x);

    // Drawn: the pointer's time across the plot (clipped), the box, its lines.
    DrawReadout(canvas, layout, *readout);
    EXPECT_EQ(canvas.FillsOf(chart_style::kReadoutBackground).size(), 1u);
    EXPECT_TRUE(canvas.HasText("Sensor1: 21.5 °C"));
    const auto cursor = std::find_if(canvas.lines.begin(), canvas.lines.end(),
                                     [](const auto& line) { return line.pen == chart_style::kPointerPen; });
    ASSERT_NE(cursor, canvas.lines.end());
    EXPECT_EQ(cursor->from.x, pointer.x);
    EXPECT_EQ(cursor->clip, layout.plot);

    // On a view over a day the time comes with its date.
    view.SetSpan(TrendSpan::WholeSession);
    rig.Add(kT0 + 2 * kDayMs, 1, ReplyOutcome::Valid, 21.0);
    const ChartLayout wide = view.Layout(canvas, kBounds);
    const auto dated = view.ReadoutAt(wide, {wide.X(kT0 + 2 * kDayMs), wide.plot.top + 1.0});
    ASSERT_TRUE(dated.has_value());
    EXPECT_EQ(dated->lines[0], "12-12 14:00:00");
    EXPECT_EQ(dated->lines[1], "Sensor1: 21 °C");
}

// A window at 144 DPI hands the chart 1.5 times the size and a font 1.5
// times as large: everything the chart draws is where the 96-DPI chart's
// is, 1.5 times as far from the corner and with pens 1.5 times as wide.
TEST(TrendChartLayout, GrowsWithTheScaleAsAWhole)
{
    Rig rig;
    // Readings 3 s apart: joined into lines, each point a column of its own
    // at either scale (the columns are device pixels).
    for (int i = 0; i < 60; ++i) {
        rig.Add(kT0 + i * 3000, 1, ReplyOutcome::Valid, 21.0 + 0.02 * i);
        rig.Add(kT0 + i * 3000 + 1000, 2, i == 30 ? ReplyOutcome::Overflow : ReplyOutcome::Valid, 23.0 - 0.01 * i);
    }
    rig.Add(kT0 + 495000, 1, ReplyOutcome::Valid, 22.0);  // alone after a gap: a dot
    TrendView view(rig.store);
    constexpr double kScale = 1.5;
    RecordingCanvas small;
    RecordingCanvas large;
    large.textScale = kScale;
    const ChartRect largeBounds{0.0, 0.0, kBounds.width * kScale, kBounds.height * kScale};
    const ChartPoint pointer{400.0, 150.0};
    const TrendView::Painting one = view.Paint(small, kBounds, pointer);
    const TrendView::Painting grown = view.Paint(large, largeBounds, ChartPoint{pointer.x * kScale, pointer.y * kScale},
                                                 kScale);
    ASSERT_TRUE(one.readout.has_value());
    ASSERT_TRUE(grown.readout.has_value());
    EXPECT_EQ(one.readout->lines, grown.readout->lines);
    EXPECT_EQ(grown.layout.scale, kScale);
    EXPECT_EQ(Labels(grown.layout.timeTicks), Labels(one.layout.timeTicks));
    EXPECT_EQ(Labels(grown.layout.valueTicks), Labels(one.layout.valueTicks));

    constexpr double e = 1e-6;
    const auto expectPoint = [&](ChartPoint got, ChartPoint base, const char* what) {
        EXPECT_NEAR(got.x, base.x * kScale, e) << what;
        EXPECT_NEAR(got.y, base.y * kScale, e) << what;
    };
    const auto expectRect = [&](const ChartRect& got, const ChartRect& base, const char* what) {
        expectPoint({got.left, got.top}, {base.left, base.top}, what);
        expectPoint({got.Right(), got.Bottom()}, {base.Right(), base.Bottom()}, what);
    };
    expectRect(grown.layout.plot, one.layout.plot, "plot");
    ASSERT_EQ(large.lines.size(), small.lines.size());
    for (std::size_t i = 0; i < small.lines.size(); ++i) {
        expectPoint(large.lines[i].from, small.lines[i].from, "line start");
        expectPoint(large.lines[i].to, small.lines[i].to, "line end");
        EXPECT_DOUBLE_EQ(large.lines[i].pen.width, small.lines[i].pen.width * kScale);
    }
    ASSERT_EQ(large.polylines.size(), small.polylines.size());
    ASSERT_EQ(small.polylines.size(), 4u);  // sensor 1's line, sensor 2's two, the read-out's border
    for (std::size_t i = 0; i < small.polylines.size(); ++i) {
        ASSERT_EQ(large.polylines[i].points.size(), small.polylines[i].points.size());
        for (std::size_t j = 0; j < small.polylines[i].points.size(); ++j) {
            expectPoint(large.polylines[i].points[j], small.polylines[i].points[j], "polyline point");
        }
        EXPECT_DOUBLE_EQ(large.polylines[i].pen.width, small.polylines[i].pen.width * kScale);
    }
    ASSERT_EQ(large.fills.size(), small.fills.size());
    EXPECT_EQ(small.FillsOf(Pen(1).color).size(), 1u);  // the dot
    for (std::size_t i = 0; i < small.fills.size(); ++i) {
        expectRect(large.fills[i].rect, small.fills[i].rect, "fill");
    }
    ASSERT_EQ(large.texts.size(), small.texts.size());
    for (std::size_t i = 0; i < small.texts.size(); ++i) {
        EXPECT_EQ(large.texts[i].text, small.texts[i].text);
        expectPoint(large.texts[i].topLeft, small.texts[i].topLeft, small.texts[i].text.c_str());
    }
    // What a reading damages grows alike.
    view.MarkDrawn();
    rig.Add(kT0 + 496000, 1, ReplyOutcome::Valid, 22.0);
    ASSERT_EQ(view.Damaged().what, TrendView::Redraw::LinesFrom);
    const std::optional<ChartRect> strip = view.DamagedArea(one.layout);
    const std::optional<ChartRect> grownStrip = view.DamagedArea(grown.layout);
    ASSERT_TRUE(strip.has_value() && grownStrip.has_value());
    expectRect(*grownStrip, *strip, "damaged strip");
}

TEST(TrendViewState, FollowsTheStoreAndSaysOnceWhatChanged)
{
    Rig rig;
    int changes = 0;
    TrendView view(rig.store, [&] { ++changes; });
    EXPECT_EQ(changes, 0);

    rig.Add(kT0, 1, ReplyOutcome::Valid, 21.0);
    EXPECT_EQ(changes, 1);
    rig.Add(kT0 + 1000, 2, ReplyOutcome::NoSensor);
    EXPECT_EQ(changes, 2);  // a failure moves the time axis too
    EXPECT_EQ(view.Time().toMs, kT0 + 10000);  // the newest, rounded up to 10 s
    EXPECT_EQ(view.UtcOffsetSec(), kOffset);

    view.SetSpan(TrendSpan::WholeSession);
    EXPECT_EQ(changes, 3);
    view.SetSpan(TrendSpan::WholeSession);
    EXPECT_EQ(changes, 3);
    // The session is at least a minute wide.
    EXPECT_EQ(view.Time(), (TimeRange{kT0, kT0 + 60000}));

    // Twenty minutes on: the ten-minute view keeps what it shows and a minute
    // more; the session keeps everything the store has.
    for (int i = 1; i <= 600; ++i) {
        rig.Add(kT0 + 2000 * i, 1, ReplyOutcome::Valid, 21.0 + 0.001 * i);
    }
    EXPECT_EQ(changes, 603);
    EXPECT_EQ(view.Traces()[0].Segments().front().front().utcMs, kT0);
    view.SetSpan(TrendSpan::LastTenMinutes);
    const std::int64_t newest = kT0 + 1200000;
    EXPECT_EQ(view.Time(), (TimeRange{newest - kRecentSpanMs, newest}));
    EXPECT_GE(view.Traces()[0].Segments().front().front().utcMs, newest - kRecentSpanMs);
    for (int i = 601; i <= 700; ++i) {
        rig.Add(kT0 + 2000 * i, 1, ReplyOutcome::Valid, 21.0);
    }
    EXPECT_GE(view.Traces()[0].Segments().front().front().utcMs, kT0 + 1400000 - kRecentSpanMs - 60000);
    EXPECT_EQ(view.Updates(), 702u);
}

TEST(TrendViewState, SaysWhatNeedsDrawingAgain)
{
    using enum ReplyOutcome;
    using Redraw = TrendView::Redraw;
    Rig rig;
    rig.Add(kT0, 1, Valid, 21.0);
    rig.Add(kT0 + 1000, 2, Valid, 23.0);
    TrendView view(rig.store);
    EXPECT_EQ(view.Damaged().what, Redraw::All);  // never drawn
    view.MarkDrawn();
    EXPECT_EQ(view.Damaged().what, Redraw::Nothing);

    struct Step {
        const char* name;
        std::int64_t ms;
        std::uint8_t channel;
        ReplyOutcome outcome;
        double celsius;
        TrendView::Damage damage;
    };
    const Step steps[] = {
        {"a reading within the axis's step: the line from the point before on", 2000, 1, Valid, 21.5,
         {Redraw::LinesFrom, kT0}},
        {"a reply without a valid reading: nothing to draw", 3000, 2, NoSensor, 0.0, {Redraw::Nothing, 0}},
        {"after a gap: only the new point", 5000, 2, Valid, 23.0, {Redraw::LinesFrom, kT0 + 5000}},
        {"a reading that widens the temperature axis: all", 6000, 1, Valid, 30.0, {Redraw::All, 0}},
        {"past the axis's step, the axis moves: all", 10001, 2, Valid, 23.0, {Redraw::All, 0}},
    };
    for (const Step& step : steps) {
        rig.Add(kT0 + step.ms, step.channel, step.outcome, step.celsius);
        EXPECT_EQ(view.Damaged(), step.damage) << step.name;
        view.MarkDrawn();
    }
    // Two readings before the window draws: sensor 1 starts a new line at
    // 12 s (6 s after its last), sensor 2's goes on from 10.001 s; the
    // earlier change counts.
    rig.Add(kT0 + 12000, 1, Valid, 30.0);
    rig.Add(kT0 + 13000, 2, Valid, 23.0);
    EXPECT_EQ(view.Damaged(), (TrendView::Damage{Redraw::LinesFrom, kT0 + 10001}));
    // As an area of the chart: a strip from just before the stroke's start
    // to the plot's right end, over the plot's height.
    RecordingCanvas canvas;
    const ChartLayout layout = view.Layout(canvas, kBounds);
    const std::optional<ChartRect> strip = view.DamagedArea(layout);
    ASSERT_TRUE(strip.has_value());
    EXPECT_LT(strip->left, layout.X(kT0 + 10001));
    EXPECT_GT(strip->left, layout.X(kT0 + 10001) - 10.0);
    EXPECT_GE(strip->Right(), layout.plot.Right());
    EXPECT_LE(strip->top, layout.plot.top);
    EXPECT_GE(strip->Bottom(), layout.plot.Bottom());
    EXPECT_LT(strip->width, layout.plot.width / 4.0);
    view.MarkDrawn();
    EXPECT_EQ(view.DamagedArea(layout), std::nullopt);
    view.SetSpan(TrendSpan::WholeSession);
    EXPECT_EQ(view.Damaged().what, Redraw::All);
    EXPECT_EQ(view.DamagedArea(layout), layout.bounds);
}

TEST(TrendViewState, EndsItsSubscriptionWhenItGoes)
{
    Rig rig;
    int changes = 0;
    {
        TrendView view(rig.store, [&] { ++changes; });
        rig.Add(kT0, 1, ReplyOutcome::Valid, 21.0);
    }
    rig.Add(kT0 + 1000, 1, ReplyOutcome::Valid, 21.0);
    EXPECT_EQ(changes, 1);
}

} // namespace
} // namespace vexmoor
