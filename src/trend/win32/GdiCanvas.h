#pragma once
// The trend chart's canvas on a GDI device context: what TrendChart draws,
// painted with the Windows API. Texts are measured and drawn in the font
// selected into the context.

#include "trend/ChartCanvas.h"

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

private:
    HDC__* context_;
    int savedState_;
};

} // namespace vexmoor::trend::win32
