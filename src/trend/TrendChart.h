#pragma once
// The trend chart itself, for any toolkit: laid out in device pixels from a
// size, a time range and a temperature range, and drawn through ChartCanvas
// (background, grid, both axes with their labels in local time and °C, the
// two sensors' lines with their gaps, the legend), plus the read-out of the
// value under the pointer. A window only hands it a canvas and its size.

#include "trend/AxisRange.h"
#include "trend/ChartCanvas.h"
#include "trend/SensorTrace.h"
#include "trend/TrendStore.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vexmoor {

enum class TrendSpan { LastTenMinutes, WholeSession };

// The width of the "last 10 minutes" view.
constexpr std::int64_t kRecentSpanMs = 10 * 60 * 1000;

// The texts of the window's controls and of the chart, one set for every
// toolkit.
namespace trend_text {
inline constexpr std::string_view kWindowTitleSuffix = " Trend";  // "Vexmoor Trend"
inline constexpr std::string_view kShowLabel = "&Show:";
inline constexpr std::string_view kLastTenMinutes = "Last 10 minutes";
inline constexpr std::string_view kWholeSession = "Whole session";
inline constexpr std::string_view kSaveAsCsv = "Save as &CSV...";
inline constexpr std::string_view kValueTitle = "°C";
inline constexpr std::string_view kTimeTitle = "Local time";
inline constexpr std::array<std::string_view, 2> kSensorNames{"Sensor1", "Sensor2"};
inline constexpr std::string_view kNoValidReading = "no valid reading";
} // namespace trend_text

// The chart's colours and pens.
namespace chart_style {
inline constexpr ChartColor kBackground{0xff, 0xff, 0xff};
inline constexpr ChartColor kText{0x20, 0x20, 0x20};
inline constexpr ChartPen kAxisPen{{0x60, 0x60, 0x60}, 1.0, false};
inline constexpr ChartPen kGridPen{{0xdc, 0xdc, 0xdc}, 1.0, false};
inline constexpr std::array<ChartPen, 2> kSensorPens{ChartPen{{0x1f, 0x6f, 0xb4}, 2.0, false},
                                                     ChartPen{{0xd2, 0x46, 0x2d}, 2.0, false}};
// A single reading between two gaps: a square of this side.
inline constexpr double kDotSize = 6.0;
inline constexpr ChartColor kReadoutBackground{0xff, 0xff, 0xe6};
inline constexpr ChartPen kReadoutBorderPen{{0x80, 0x80, 0x80}, 1.0, false};
inline constexpr ChartPen kPointerPen{{0x80, 0x80, 0x80}, 1.0, true};
} // namespace chart_style

struct TimeRange {
    std::int64_t fromMs = 0;
    std::int64_t toMs = 0;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// A tick mark with its label: `position` is the x of a time tick, the y of a
// temperature tick.
struct ChartTick {
    double position = 0.0;
    std::string label;

    friend bool operator==(const ChartTick&, const ChartTick&) = default;
};

// A label's text and where its box's top left corner goes.
struct ChartLabel {
    ChartPoint topLeft;
    std::string text;

    friend bool operator==(const ChartLabel&, const ChartLabel&) = default;
};

// Where everything of the chart goes. `plot` is the area inside the axes,
// where the lines are drawn (and clipped to).
struct ChartLayout {
    ChartRect bounds;
    // Device pixels per pixel at 96 dots per inch: the margins, gaps, tick
    // marks, pens and the dot grow with it (the font is the window's).
    double scale = 1.0;
    ChartRect plot;
    TimeRange time;
    ValueRange values{0.0, 1.0, 2};
    std::int32_t utcOffsetSec = 0;
    std::int64_t timeStepMs = 0;  // between time ticks
    std::vector<ChartTick> timeTicks;
    std::vector<ChartTick> valueTicks;
    std::vector<ChartLabel> timeLabels;   // centred under their ticks
    std::vector<ChartLabel> valueLabels;  // right-aligned left of the axis
    ChartLabel valueTitle;                // "°C", above the temperature labels
    ChartLabel timeTitle;                 // "Local time", under the time labels
    // The legend: each sensor's key line and its name.
    std::array<ChartPoint, 2> legendKeyFrom{};
    std::array<ChartPoint, 2> legendKeyTo{};
    std::array<ChartLabel, 2> legendLabels;

    // Device x of an instant, device y of a temperature. (Inline: the lines
    // map every point they draw.)
    double X(std::int64_t utcMs) const
    {
        return plot.left + static_cast<double>(utcMs - time.fromMs) * plot.width /
                               static_cast<double>(time.toMs - time.fromMs);
    }
    double Y(double celsius) const
    {
        return plot.Bottom() - (celsius - values.low) * plot.height / (values.high - values.low);
    }
    // The instant at device x (the plot's ends outside it).
    std::int64_t TimeAt(double x) const;
    // Milliseconds per device pixel across the plot.
    double MsPerPixel() const;
};

// Lays the chart out in `bounds` for the readings of `time` and `values`,
// with time labels in local time at `utcOffsetSec`, its lengths at `scale`
// (ChartLayout::scale; 1 where it is not a positive number); `canvas`
// measures the texts. A range that is empty or runs backwards is widened to
// a minute.
ChartLayout LayOutChart(ChartCanvas& canvas, const ChartRect& bounds, TimeRange time, const ValueRange& values,
                        std::int32_t utcOffsetSec, double scale = 1.0);

// The time between ticks for `spanMs` with at most `maxTicks` ticks: the
// smallest of 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1, 2, 3, 6,
// 12 h, 1, 2, 7 days (or a whole number of weeks beyond) that is enough.
std::int64_t TimeTickStep(std::int64_t spanMs, int maxTicks);

// The local time of `utcMs` as the time axis labels it for a view `spanMs`
// wide: "13:05:09" up to ten minutes, "13:05" up to a day, "12-10 13:05"
// beyond.
std::string TimeLabel(std::int64_t utcMs, std::int32_t utcOffsetSec, std::int64_t spanMs);

// A temperature as the axis labels it, with as many decimals as `step`
// needs and at least one: "21.0", "21.5", "-0.25".
std::string ValueLabel(double celsius, double step);

// The device points of one segment as drawn: its points in the plot (and the
// nearest one beyond each side, so the line runs to the edge), summed up per
// column two device pixels wide as the lowest and the highest there in time
// order, so a segment never has more points than the plot has pixels
// across. Points that are not finite are left out.
std::vector<ChartPoint> SegmentPoints(std::span<const TracePoint> points, const ChartLayout& layout);

// Draws the whole chart: background, grid, axes, labels, both traces (a
// segment that comes to less than a pixel is drawn as a dot), the legend.
void DrawChart(ChartCanvas& canvas, const ChartLayout& layout, std::span<const SensorTrace> traces);

// The value under the pointer: the local time there, and for each sensor its
// reading nearest to that time, when that reading is valid (none when the
// sensor had no valid reading there).
struct ChartReadout {
    ChartPoint pointer;
    std::int64_t utcMs = 0;
    std::array<std::optional<Reading>, 2> sensors;
    // "13:05:09" (with the date, "12-10 13:05:09", on views over a day),
    // "Sensor1: 21.5 °C", "Sensor2: no valid reading".
    std::array<std::string, 3> lines;
};

// Each sensor's reading nearest to `utcMs` among `readings` (oldest first),
// if one lies within `withinMs`; nullopt for a sensor whose nearest reading
// there is not valid or that has none that near.
std::array<std::optional<Reading>, 2> NearestReadings(const std::deque<Reading>& readings, std::int64_t utcMs,
                                                      std::int64_t withinMs);

// The read-out at `pointer`: nullopt outside the plot. A reading counts as
// there when it is at most SensorTrace::kMaxJoinMs or a pixel's time away,
// whichever is more.
std::optional<ChartReadout> ReadoutAt(const std::deque<Reading>& readings, const ChartLayout& layout,
                                      ChartPoint pointer);

// The read-out's label box: beside the pointer, below right of it where it
// fits, flipped left or up where it would leave `layout.bounds`.
ChartRect ReadoutBox(ChartCanvas& canvas, const ChartLayout& layout, const ChartReadout& readout);

// Draws the pointer's time as a dotted line across the plot and the label
// box with the read-out's lines.
void DrawReadout(ChartCanvas& canvas, const ChartLayout& layout, const ChartReadout& readout);

} // namespace vexmoor
