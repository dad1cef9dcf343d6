#pragma once
// The trend chart's canvas on a QPainter: what TrendChart draws, painted
// with Qt. Texts are measured in the painter's font.

#include "trend/ChartCanvas.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QVector>

namespace vexmoor::trend::qt {

class QtChartCanvas final : public ChartCanvas {
public:
    // `painter` must be active, and outlive the canvas.
    explicit QtChartCanvas(QPainter& painter);

    void FillRect(const ChartRect& rect, ChartColor color) override;
    void DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen) override;
    void DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen) override;
    ChartTextSize MeasureText(std::string_view text) override;
    void DrawText(ChartPoint topLeft, std::string_view text, ChartColor color) override;
    void SetClip(const ChartRect& rect) override;
    void ClearClip() override;

private:
    void UsePen(const ChartPen& pen);

    QPainter& painter_;
    QFontMetricsF metrics_;
    QVector<QPointF> points_;  // kept between polylines, so each does not allocate
};

} // namespace vexmoor::trend::qt
