#include "trend/TrendChart.h"

#include "trend/CsvExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vexmoor {

namespace {

// The chart's lengths at 96 dots per inch; a layout's scale multiplies them.
struct Lengths {
    double margin = 8.0;
    double gap = 4.0;  // between a label and what it labels
    double tick = 4.0;
    double labelSpacing = 12.0;  // at least between two time labels
    double legendKey = 20.0;
    double legendSpacing = 20.0;
    double readoutOffset = 12.0;
    double readoutPadding = 4.0;
};

Lengths LengthsAt(double scale)
{
    const Lengths base;
    return Lengths{base.margin * scale,        base.gap * scale,           base.tick * scale,
                   base.labelSpacing * scale,  base.legendKey * scale,     base.legendSpacing * scale,
                   base.readoutOffset * scale, base.readoutPadding * scale};
}

ChartPen Scaled(ChartPen pen, double scale)
{
    pen.width *= scale;
    return pen;
}

constexpr double kColumnWidth = 2.0;  // device pixels summed up as one low and one high
constexpr std::int64_t kMinuteMs = 60 * 1000;
constexpr std::int64_t kDayMs = 24 * 60 * kMinuteMs;
constexpr std::int64_t kWeekMs = 7 * kDayMs;

// "MM-dd" and "HH:mm:ss" of the local time, cut from the CSV's ISO 8601 text
// so the calendar has one home.
struct LocalParts {
    std::string monthDay;
    std::string time;
};

LocalParts LocalTimeParts(std::int64_t utcMs, std::int32_t utcOffsetSec)
{
    const std::string iso = IsoLocalTime(platform::WallTime{utcMs, utcOffsetSec});
    const std::size_t t = iso.find('T');
    if (t == std::string::npos || t < 5 || iso.size() < t + 9) {
        return {std::string(), iso};
    }
    return {iso.substr(t - 5, 5), iso.substr(t + 1, 8)};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b)
{
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

ChartTextSize Measure(ChartCanvas& canvas, std::string_view text)
{
    return canvas.MeasureText(text);
}

} // namespace

std::int64_t ChartLayout::TimeAt(double x) const
{
    if (plot.width <= 0.0 || x <= plot.left) {
        return time.fromMs;
    }
    if (x >= plot.Right()) {
        return time.toMs;
    }
    return time.fromMs + std::llround((x - plot.left) * MsPerPixel());
}

double ChartLayout::MsPerPixel() const
{
    return static_cast<double>(time.toMs - time.fromMs) / std::max(plot.width, 1.0);
}

std::int64_t TimeTickStep(std::int64_t spanMs, int maxTicks)
{
    constexpr std::int64_t s = 1000;
    constexpr std::int64_t steps[] = {
        1 * s,       2 * s,      5 * s,      10 * s,     15 * s,      30 * s,     kMinuteMs,
        2 * kMinuteMs, 5 * kMinuteMs, 10 * kMinuteMs, 15 * kMinuteMs, 30 * kMinuteMs, 60 * kMinuteMs,
        120 * kMinuteMs, 180 * kMinuteMs, 360 * kMinuteMs, 720 * kMinuteMs, kDayMs, 2 * kDayMs, kWeekMs};
    const std::int64_t ticks = std::max(maxTicks, 1);
    const std::int64_t least = (std::max<std::int64_t>(spanMs, 1) + ticks - 1) / ticks;
    for (const std::int64_t step : steps) {
        if (step >= least) {
            return step;
        }
    }
    return (least + kWeekMs - 1) / kWeekMs * kWeekMs;
}

std::string TimeLabel(std::int64_t utcMs, std::int32_t utcOffsetSec, std::int64_t spanMs)
{
    const LocalParts parts = LocalTimeParts(utcMs, utcOffsetSec);
    if (spanMs <= kRecentSpanMs) {
        return parts.time;
    }
    if (spanMs < kDayMs) {
        return parts.time.substr(0, 5);
    }
    return parts.monthDay + ' ' + parts.time.substr(0, 5);
}

std::string ValueLabel(double celsius, double step)
{
    int decimals = 1;
    if (std::isfinite(step) && step > 0.0) {
        decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 1, 6);
    }
    // Rounded first, so that a tick a hair below zero is "0.0", not "-0.0".
    const double scale = std::pow(10.0, decimals);
    double shown = std::round(celsius * scale) / scale;
    if (shown == 0.0) {
        shown = 0.0;
    }
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, shown, std::chars_format::fixed, decimals);
    return error == std::errc{} ? std::string(text, end) : std::string("?");
}

ChartLayout LayOutChart(ChartCanvas& canvas, const ChartRect& bounds, TimeRange time, const ValueRange& values,
                        std::int32_t utcOffsetSec, double scale)
{
    ChartLayout layout;
    layout.bounds = bounds;
    layout.scale = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    const Lengths at = LengthsAt(layout.scale);
    if (time.toMs - time.fromMs <= 0) {
        time.toMs = time.fromMs + kMinuteMs;
    }
    layout.time = time;
    layout.values = values;
    if (!(std::isfinite(values.low) && std::isfinite(values.high) && values.high > values.low) || values.ticks < 2) {
        layout.values = NiceRange(20.0, 25.0);
    }
    layout.utcOffsetSec = utcOffsetSec;
    const std::int64_t spanMs = time.toMs - time.fromMs;

    // The temperature labels decide the left edge of the plot.
    const double valueStep = (layout.values.high - layout.values.low) / (layout.values.ticks - 1);
    std::vector<std::string> valueTexts;
    std::vector<double> valueWidths;
    const ChartTextSize titleSize = Measure(canvas, trend_text::kValueTitle);
    double lineHeight = titleSize.height;
    double labelWidth = titleSize.width;
    for (int i = 0; i < layout.values.ticks; ++i) {
        valueTexts.push_back(ValueLabel(layout.values.low + i * valueStep, valueStep));
        const ChartTextSize size = Measure(canvas, valueTexts.back());
        valueWidths.push_back(size.width);
        labelWidth = std::max(labelWidth, size.width);
        lineHeight = std::max(lineHeight, size.height);
    }

    // A time label of the view's format, for the right edge and the spacing.
    const ChartTextSize sampleTime = Measure(canvas, TimeLabel(time.toMs, utcOffsetSec, spanMs));
    lineHeight = std::max(lineHeight, sampleTime.height);

    std::array<ChartTextSize, 2> nameSizes{};
    for (std::size_t i = 0; i < nameSizes.size(); ++i) {
        nameSizes[i] = Measure(canvas, trend_text::kSensorNames[i]);
        lineHeight = std::max(lineHeight, nameSizes[i].height);
    }
    const ChartTextSize timeTitleSize = Measure(canvas, trend_text::kTimeTitle);

    const double left = bounds.left + at.margin + labelWidth + at.gap + at.tick;
    const double top = bounds.top + at.margin + lineHeight + at.gap;
    const double right = bounds.Right() - at.margin - sampleTime.width / 2.0;
    // Under the plot: ticks, time labels, the title, the legend.
    const double below = at.tick + at.gap + lineHeight + at.gap + lineHeight + 2 * at.gap + lineHeight + at.margin;
    const double bottom = bounds.Bottom() - below;
    layout.plot = ChartRect{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
    const ChartRect& plot = layout.plot;

    layout.valueTitle = ChartLabel{{bounds.left + at.margin, bounds.top + at.margin}, std::string(trend_text::kValueTitle)};
    for (int i = 0; i < layout.values.ticks; ++i) {
        const double y = layout.Y(layout.values.low + i * valueStep);
        layout.valueTicks.push_back(ChartTick{y, valueTexts[static_cast<std::size_t>(i)]});
        layout.valueLabels.push_back(ChartLabel{
            {left - at.tick - at.gap - valueWidths[static_cast<std::size_t>(i)], y - lineHeight / 2.0},
            valueTexts[static_cast<std::size_t>(i)]});
    }

    // Time ticks on round local times, as many as their labels leave room for.
    const int maxTicks = static_cast<int>(std::floor(plot.width / (sampleTime.width + at.labelSpacing)));
    layout.timeStepMs = TimeTickStep(spanMs, std::max(maxTicks, 1));
    const std::int64_t offsetMs = std::int64_t{utcOffsetSec} * 1000;
    std::int64_t tick = (FloorDiv(time.fromMs + offsetMs - 1, layout.timeStepMs) + 1) * layout.timeStepMs - offsetMs;
    const double labelTop = plot.Bottom() + at.tick + at.gap;
    for (; tick <= time.toMs; tick += layout.timeStepMs) {
        const double x = layout.X(tick);
        std::string label = TimeLabel(tick, utcOffsetSec, spanMs);
        const double width = Measure(canvas, label).width;
        layout.timeTicks.push_back(ChartTick{x, label});
        layout.timeLabels.push_back(
            ChartLabel{{std::max(x - width / 2.0, bounds.left), labelTop}, std::move(label)});
    }

    const double titleTop = labelTop + lineHeight + at.gap;
    layout.timeTitle = ChartLabel{{plot.left + (plot.width - timeTitleSize.width) / 2.0, titleTop},
                                  std::string(trend_text::kTimeTitle)};

    // The legend, centred under the plot.
    const double legendTop = titleTop + lineHeight + 2 * at.gap;
    double legendWidth = at.legendSpacing * static_cast<double>(nameSizes.size() - 1);
    for (const ChartTextSize& size : nameSizes) {
        legendWidth += at.legendKey + at.gap + size.width;
    }
    double x = plot.left + (plot.width - legendWidth) / 2.0;
    for (std::size_t i = 0; i < nameSizes.size(); ++i) {
        const double y = legendTop + lineHeight / 2.0;
        layout.legendKeyFrom[i] = ChartPoint{x, y};
        layout.legendKeyTo[i] = ChartPoint{x + at.legendKey, y};
        x += at.legendKey + at.gap;
        layout.legendLabels[i] = ChartLabel{{x, legendTop}, std::string(trend_text::kSensorNames[i])};
        x += nameSizes[i].width + at.legendSpacing;
    }
    return layout;
}

std::vector<ChartPoint> SegmentPoints(std::span<const TracePoint> points, const ChartLayout& layout)
{
    std::vector<ChartPoint> drawn;
    const ChartRect& plot = layout.plot;
    if (plot.width <= 0.0 || plot.height <= 0.0) {
        return drawn;
    }
    const double lastColumn = std::max(std::ceil(plot.width / kColumnWidth) - 1.0, 0.0);

    // One column's lowest and highest point, each with its place in time.
    struct Column {
        double index = 0.0;
        std::size_t lowAt = 0;
        std::size_t highAt = 0;
        ChartPoint low;   // largest y
        ChartPoint high;  // smallest y
        bool open = false;
    } column;
    const auto flush = [&] {
        if (!column.open) {
            return;
        }
        if (column.lowAt == column.highAt) {
            drawn.push_back(column.low);
        } else if (column.lowAt < column.highAt) {
            drawn.push_back(column.low);
            drawn.push_back(column.high);
        } else {
            drawn.push_back(column.high);
            drawn.push_back(column.low);
        }
        column.open = false;
    };

    std::optional<ChartPoint> before;
    bool inside = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!std::isfinite(points[i].celsius)) {
            continue;
        }
        const ChartPoint p{layout.X(points[i].utcMs), layout.Y(points[i].celsius)};
        // A hair of rounding either side of the edges counts as on them.
        constexpr double kEdge = 1e-6;
        if (p.x < plot.left - kEdge) {
            before = p;  // only the last one before the plot is drawn
            continue;
        }
        if (p.x > plot.Right() + kEdge) {
            if (inside || before) {
                flush();
                if (!inside) {
                    drawn.push_back(*before);
                }
                drawn.push_back(p);
                return drawn;
            }
            return drawn;  // a segment wholly right of the plot is not in view
        }
        if (!inside) {
            inside = true;
            if (before) {
                drawn.push_back(*before);
            }
        }
        const double index = std::clamp(std::floor((p.x - plot.left) / kColumnWidth), 0.0, lastColumn);
        if (column.open && column.index == index) {
            if (p.y > column.low.y) {
                column.low = p;
                column.lowAt = i;
            }
            if (p.y < column.high.y) {
                column.high = p;
                column.highAt = i;
            }
        } else {
            flush();
            column = Column{index, i, i, p, p, true};
        }
    }
    flush();
    return drawn;
}

void DrawChart(ChartCanvas& canvas, const ChartLayout& layout, std::span<const SensorTrace> traces)
{
    const ChartRect& plot = layout.plot;
    const double tickLength = LengthsAt(layout.scale).tick;
    const ChartPen axisPen = Scaled(chart_style::kAxisPen, layout.scale);
    const ChartPen gridPen = Scaled(chart_style::kGridPen, layout.scale);
    canvas.FillRect(layout.bounds, chart_style::kBackground);

    // The grid, then the axes over it.
    for (const ChartTick& tick : layout.valueTicks) {
        canvas.DrawLine({plot.left, tick.position}, {plot.Right(), tick.position}, gridPen);
        canvas.DrawLine({plot.left - tickLength, tick.position}, {plot.left, tick.position}, axisPen);
    }
    for (const ChartTick& tick : layout.timeTicks) {
        canvas.DrawLine({tick.position, plot.top}, {tick.position, plot.Bottom()}, gridPen);
        canvas.DrawLine({tick.position, plot.Bottom()}, {tick.position, plot.Bottom() + tickLength},
                        axisPen);
    }
    canvas.DrawLine({plot.left, plot.top}, {plot.left, plot.Bottom()}, axisPen);
    canvas.DrawLine({plot.left, plot.Bottom()}, {plot.Right(), plot.Bottom()}, axisPen);

    for (const ChartLabel& label : layout.valueLabels) {
        canvas.DrawText(label.topLeft, label.text, chart_style::kText);
    }
    for (const ChartLabel& label : layout.timeLabels) {
        canvas.DrawText(label.topLeft, label.text, chart_style::kText);
    }
    canvas.DrawText(layout.valueTitle.topLeft, layout.valueTitle.text, chart_style::kText);
    canvas.DrawText(layout.timeTitle.topLeft, layout.timeTitle.text, chart_style::kText);

    // The lines, each segment on its own so that a gap shows.
    if (plot.width > 0.0 && plot.height > 0.0) {
        canvas.SetClip(plot);
        for (const SensorTrace& trace : traces) {
            const ChartPen pen = Scaled(chart_style::kSensorPens[trace.Channel() == 1 ? 0 : 1], layout.scale);
            for (const std::vector<TracePoint>& segment : trace.Segments()) {
                const std::vector<ChartPoint> drawn = SegmentPoints(segment, layout);
                if (drawn.empty()) {
                    continue;
                }
                const auto [minX, maxX] = std::minmax_element(drawn.begin(), drawn.end(),
                                                              [](ChartPoint a, ChartPoint b) { return a.x < b.x; });
                const auto [minY, maxY] = std::minmax_element(drawn.begin(), drawn.end(),
                                                              [](ChartPoint a, ChartPoint b) { return a.y < b.y; });
                if (maxX->x - minX->x < 1.0 && maxY->y - minY->y < 1.0) {
                    // Too short to show as a line: a dot.
                    const double side = chart_style::kDotSize * layout.scale;
                    canvas.FillRect({drawn.front().x - side / 2.0, drawn.front().y - side / 2.0, side, side},
                                    pen.color);
                } else {
                    canvas.DrawPolyline(drawn, pen);
                }
            }
        }
        canvas.ClearClip();
    }

    for (std::size_t i = 0; i < layout.legendLabels.size(); ++i) {
        canvas.DrawLine(layout.legendKeyFrom[i], layout.legendKeyTo[i], Scaled(chart_style::kSensorPens[i], layout.scale));
        canvas.DrawText(layout.legendLabels[i].topLeft, layout.legendLabels[i].text, chart_style::kText);
    }
}

std::array<std::optional<Reading>, 2> NearestReadings(const std::deque<Reading>& readings, std::int64_t utcMs,
                                                      std::int64_t withinMs)
{
    // The first reading at or after `utcMs`, by halving: readings are kept in
    // the order they came, which is the order of their times unless the
    // clock was set back, and halving stays safe either way.
    std::size_t low = 0;
    std::size_t high = readings.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (readings[middle].time.utcMs < utcMs) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }

    std::array<std::optional<Reading>, 2> nearest;
    for (std::uint8_t channel = 1; channel <= 2; ++channel) {
        const Reading* best = nullptr;
        std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = low; i > 0; --i) {
            const Reading& r = readings[i - 1];
            const std::int64_t distance = utcMs - r.time.utcMs;
            if (distance > withinMs) {
                break;
            }
            if (r.channel == channel) {
                best = &r;
                bestDistance = distance;
                break;
            }
        }
        for (std::size_t i = low; i < readings.size(); ++i) {
            const Reading& r = readings[i];
            const std::int64_t distance = r.time.utcMs - utcMs;
            if (distance > withinMs || distance >= bestDistance) {
                break;
            }
            if (r.channel == channel) {
                best = &r;
                break;
            }
        }
        if (best != nullptr && best->outcome == ReplyOutcome::Valid) {
            nearest[channel - 1u] = *best;
        }
    }
    return nearest;
}

std::optional<ChartReadout> ReadoutAt(const std::deque<Reading>& readings, const ChartLayout& layout,
                                      ChartPoint pointer)
{
    if (layout.plot.width <= 0.0 || layout.plot.height <= 0.0 || !layout.plot.Contains(pointer)) {
        return std::nullopt;
    }
    ChartReadout readout;
    readout.pointer = pointer;
    readout.utcMs = layout.TimeAt(pointer.x);
    const auto withinMs =
        std::max(SensorTrace::kMaxJoinMs, static_cast<std::int64_t>(std::ceil(layout.MsPerPixel())));
    readout.sensors = NearestReadings(readings, readout.utcMs, withinMs);

    const LocalParts parts = LocalTimeParts(readout.utcMs, layout.utcOffsetSec);
    const bool overADay = layout.time.toMs - layout.time.fromMs >= kDayMs;
    readout.lines[0] = overADay ? parts.monthDay + ' ' + parts.time : parts.time;
    for (std::size_t i = 0; i < readout.sensors.size(); ++i) {
        std::string line(trend_text::kSensorNames[i]);
        line += ": ";
        if (readout.sensors[i]) {
            line += CsvNumber(readout.sensors[i]->celsius);
            line += ' ';
            line += trend_text::kValueTitle;
        } else {
            line += trend_text::kNoValidReading;
        }
        readout.lines[i + 1] = std::move(line);
    }
    return readout;
}

ChartRect ReadoutBox(ChartCanvas& canvas, const ChartLayout& layout, const ChartReadout& readout)
{
    const Lengths at = LengthsAt(layout.scale);
    double width = 0.0;
    double height = 0.0;
    for (const std::string& line : readout.lines) {
        const ChartTextSize size = canvas.MeasureText(line);
        width = std::max(width, size.width);
        height += size.height;
    }
    width += 2 * at.readoutPadding;
    height += 2 * at.readoutPadding;
    const ChartRect& bounds = layout.bounds;
    ChartRect box{readout.pointer.x + at.readoutOffset, readout.pointer.y + at.readoutOffset, width, height};
    if (box.Right() > bounds.Right()) {
        box.left = readout.pointer.x - at.readoutOffset - width;
    }
    if (box.Bottom() > bounds.Bottom()) {
        box.top = readout.pointer.y - at.readoutOffset - height;
    }
    box.left = std::max(box.left, bounds.left);
    box.top = std::max(box.top, bounds.top);
    return box;
}

void DrawReadout(ChartCanvas& canvas, const ChartLayout& layout, const ChartReadout& readout)
{
    const ChartRect& plot = layout.plot;
    const double padding = LengthsAt(layout.scale).readoutPadding;
    canvas.SetClip(plot);
    canvas.DrawLine({readout.pointer.x, plot.top}, {readout.pointer.x, plot.Bottom()}, Scaled(chart_style::kPointerPen, layout.scale));
    canvas.ClearClip();

    const ChartRect box = ReadoutBox(canvas, layout, readout);
    canvas.FillRect(box, chart_style::kReadoutBackground);
    const std::array<ChartPoint, 5> border{ChartPoint{box.left, box.top}, ChartPoint{box.Right(), box.top},
                                           ChartPoint{box.Right(), box.Bottom()}, ChartPoint{box.left, box.Bottom()},
                                           ChartPoint{box.left, box.top}};
    canvas.DrawPolyline(border, Scaled(chart_style::kReadoutBorderPen, layout.scale));
    double y = box.top + padding;
    for (std::size_t i = 0; i < readout.lines.size(); ++i) {
        const ChartColor color = i == 0 ? chart_style::kText : chart_style::kSensorPens[i - 1].color;
        canvas.DrawText({box.left + padding, y}, readout.lines[i], color);
        y += canvas.MeasureText(readout.lines[i]).height;
    }
}

} // namespace vexmoor
