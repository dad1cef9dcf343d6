#include "trend/qt/QtChartCanvas.h"

#include <QPen>
#include <QRectF>
#include <QString>

namespace vexmoor::trend::qt {

namespace {

QColor ToQColor(ChartColor color)
{
    return QColor(color.red, color.green, color.blue);
}

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QRectF ToQRect(const ChartRect& rect)
{
    return QRectF(rect.left, rect.top, rect.width, rect.height);
}

} // namespace

QtChartCanvas::QtChartCanvas(QPainter& painter) : painter_(painter), metrics_(painter.font()) {}

void QtChartCanvas::UsePen(const ChartPen& pen)
{
    QPen qpen(ToQColor(pen.color), pen.width, pen.dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    painter_.setPen(qpen);
    // Thin axis and grid lines stay crisp; the sensors' thicker lines are smoothed.
    painter_.setRenderHint(QPainter::Antialiasing, pen.width > 1.0);
}

void QtChartCanvas::FillRect(const ChartRect& rect, ChartColor color)
{
    painter_.fillRect(ToQRect(rect), ToQColor(color));
}

void QtChartCanvas::DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen)
{
    UsePen(pen);
    painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y));
}

void QtChartCanvas::DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen)
{
    UsePen(pen);
    points_.resize(static_cast<qsizetype>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        points_[static_cast<qsizetype>(i)] = QPointF(points[i].x, points[i].y);
    }
    painter_.drawPolyline(points_.constData(), static_cast<int>(points_.size()));
}

ChartTextSize QtChartCanvas::MeasureText(std::string_view text)
{
    return ChartTextSize{metrics_.horizontalAdvance(ToQString(text)), metrics_.height()};
}

void QtChartCanvas::DrawText(ChartPoint topLeft, std::string_view text, ChartColor color)
{
    painter_.setPen(ToQColor(color));
    painter_.drawText(QPointF(topLeft.x, topLeft.y + metrics_.ascent()), ToQString(text));
}

void QtChartCanvas::SetClip(const ChartRect& rect)
{
    painter_.setClipRect(ToQRect(rect));
}

void QtChartCanvas::ClearClip()
{
    painter_.setClipping(false);
}

} // namespace vexmoor::trend::qt
