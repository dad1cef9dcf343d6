#include "trend/win32/GdiCanvas.h"

#include "platform/win32/WideText.h"
#include "platform/win32/WinApi.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <climits>

namespace vexmoor::trend::win32 {

namespace {

using platform::win32::Widen;

COLORREF Colour(ChartColor color)
{
    return RGB(color.red, color.green, color.blue);
}

// Device pixels: a coordinate rounded to the nearest pixel.
int Pixel(double value)
{
    if (!(value > INT_MIN / 2.0 && value < INT_MAX / 2.0)) {
        return value > 0 ? INT_MAX / 2 : INT_MIN / 2;
    }
    return static_cast<int>(std::lround(value));
}

// A pen selected into the context while it lives.
class SelectedPen {
public:
    SelectedPen(HDC context, const ChartPen& pen)
        : context_(context),
          pen_(::CreatePen(pen.dotted ? PS_DOT : PS_SOLID, pen.dotted ? 1 : std::max(1, Pixel(pen.width)),
                           Colour(pen.color))),
          previous_(::SelectObject(context, pen_))
    {
    }
    ~SelectedPen()
    {
        ::SelectObject(context_, previous_);
        ::DeleteObject(pen_);
    }
    SelectedPen(const SelectedPen&) = delete;
    SelectedPen& operator=(const SelectedPen&) = delete;

private:
    HDC context_;
    HPEN pen_;
    HGDIOBJ previous_;
};

} // namespace

GdiCanvas::GdiCanvas(HDC__* context) : context_(context), savedState_(::SaveDC(context))
{
    // Dots drawn with the background left as it is.
    ::SetBkMode(context_, TRANSPARENT);
    ::SetTextAlign(context_, TA_LEFT | TA_TOP | TA_NOUPDATECP);
}

GdiCanvas::~GdiCanvas()
{
    ::RestoreDC(context_, savedState_);
}

void GdiCanvas::FillRect(const ChartRect& rect, ChartColor color)
{
    const RECT pixels{Pixel(rect.left), Pixel(rect.top), Pixel(rect.Right()), Pixel(rect.Bottom())};
    const HBRUSH brush = ::CreateSolidBrush(Colour(color));
    ::FillRect(context_, &pixels, brush);
    ::DeleteObject(brush);
}

void GdiCanvas::DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen)
{
    const ChartPoint points[] = {from, to};
    DrawPolyline(points, pen);
}

void GdiCanvas::DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen)
{
    if (points.size() < 2 || points.size() > static_cast<std::size_t>(INT_MAX)) {
        return;
    }
    std::vector<POINT> pixels;
    pixels.reserve(points.size());
    for (const ChartPoint& point : points) {
        pixels.push_back(POINT{Pixel(point.x), Pixel(point.y)});
    }
    const SelectedPen selected(context_, pen);
    ::Polyline(context_, pixels.data(), static_cast<int>(pixels.size()));
    // GDI leaves out a line's last pixel; the chart means its end too.
    const POINT& last = pixels.back();
    ::SetPixelV(context_, last.x, last.y, Colour(pen.color));
}

ChartTextSize GdiCanvas::MeasureText(std::string_view text)
{
    const std::wstring wide = Widen(text);
    SIZE size{};
    ::GetTextExtentPoint32W(context_, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(context_, &metrics);
    return ChartTextSize{static_cast<double>(size.cx), static_cast<double>(metrics.tmHeight)};
}

void GdiCanvas::DrawText(ChartPoint topLeft, std::string_view text, ChartColor color)
{
    const std::wstring wide = Widen(text);
    ::SetTextColor(context_, Colour(color));
    ::TextOutW(context_, Pixel(topLeft.x), Pixel(topLeft.y), wide.c_str(), static_cast<int>(wide.size()));
}

void GdiCanvas::SelectClip(const std::optional<ChartRect>& rect)
{
    if (!rect) {
        ::SelectClipRgn(context_, nullptr);
        return;
    }
    const HRGN region =
        ::CreateRectRgn(Pixel(rect->left), Pixel(rect->top), Pixel(rect->Right()), Pixel(rect->Bottom()));
    ::SelectClipRgn(context_, region);
    ::DeleteObject(region);
}

void GdiCanvas::SetClip(const ChartRect& rect)
{
    if (!inside_) {
        SelectClip(rect);
        return;
    }
    const double left = std::max(rect.left, inside_->left);
    const double top = std::max(rect.top, inside_->top);
    const double right = std::min(rect.Right(), inside_->Right());
    const double bottom = std::min(rect.Bottom(), inside_->Bottom());
    SelectClip(ChartRect{left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)});
}

void GdiCanvas::ClearClip()
{
    SelectClip(inside_);
}

void GdiCanvas::DrawOnlyInside(const ChartRect& rect)
{
    inside_ = rect;
    SelectClip(inside_);
}

} // namespace vexmoor::trend::win32
