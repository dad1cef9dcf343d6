#pragma once
// What the trend chart needs of a toolkit to draw itself: lines and polylines
// with a pen, filled rectangles, text with its measured size and a clip
// rectangle. The chart lays itself out in device pixels and issues its
// drawing through this interface only, so one chart serves every window
// (Qt's QPainter, Windows' GDI) and its layout is tested against a recorder.

#include <cstdint>
#include <span>
#include <string_view>

namespace vexmoor {

struct ChartPoint {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct ChartRect {
    double left = 0.0;
    double top = 0.0;
    double width = 0.0;
    double height = 0.0;

    double Right() const { return left + width; }
    double Bottom() const { return top + height; }
    bool Contains(ChartPoint p) const { return p.x >= left && p.x <= Right() && p.y >= top && p.y <= Bottom(); }

    friend bool operator==(const ChartRect&, const ChartRect&) = default;
};

struct ChartColor {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend bool operator==(const ChartColor&, const ChartColor&) = default;
};

struct ChartPen {
    ChartColor color;
    double width = 1.0;  // device pixels
    bool dotted = false;

    friend bool operator==(const ChartPen&, const ChartPen&) = default;
};

struct ChartTextSize {
    double width = 0.0;
    double height = 0.0;  // one line, ascent plus descent

    friend bool operator==(const ChartTextSize&, const ChartTextSize&) = default;
};

class ChartCanvas {
public:
    virtual ~ChartCanvas() = default;

    virtual void FillRect(const ChartRect& rect, ChartColor color) = 0;
    virtual void DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen) = 0;
    // Two or more points joined in order.
    virtual void DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen) = 0;
    // UTF-8 text of one line; its size in the canvas's font.
    virtual ChartTextSize MeasureText(std::string_view text) = 0;
    // `topLeft`: the top left corner of the text's box as MeasureText sizes it.
    virtual void DrawText(ChartPoint topLeft, std::string_view text, ChartColor color) = 0;
    // Drawing after SetClip is cut to `rect` until ClearClip.
    virtual void SetClip(const ChartRect& rect) = 0;
    virtual void ClearClip() = 0;
};

} // namespace vexmoor
