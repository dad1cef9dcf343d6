#pragma once
// The trend chart's canvas on a GDI device context: what TrendChart draws,
// painted with the Windows API. Texts are measured and drawn in the font
// selected into the context.

#include "trend/ChartCanvas.h"

#include <optional>
#include <span>

struct HDC__;

namespace vexmoor::trend::win32 {

class GdiCanvas final : public ChartCanvas {
public:
    // `context` must outlive the canvas; the canvas leaves it as it found it
    // (pens, brushes, text colour and mode, clip).
    explicit GdiCanvas(HDC__* context);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    void FillRect(const ChartRect& rect, ChartColor color) override;
    void DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen) override;
    void DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen) override;
    ChartTextSize MeasureText(std::string_view text) override;
    void DrawText(ChartPoint topLeft, std::string_view text, ChartColor color) override;
    void SetClip(const ChartRect& rect) override;
    void ClearClip() override;

    // Only `rect` will be shown: everything drawn from now on is cut to it,
    // the chart's own clip included.
    void DrawOnlyInside(const ChartRect& rect);

private:
    void SelectClip(const std::optional<ChartRect>& rect);

    HDC__* context_;
    int savedState_;
    std::optional<ChartRect> inside_;
};

} // namespace vexmoor::trend::win32
