#include "trend/qt/QtChartCanvas.h"

#include <algorithm>
#include <utility>

#include <QPen>
#include <QTransform>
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

const ChartTextCache::Entry& ChartTextCache::Get(std::string_view text, const QFont& font)
{
    if (font != font_ || entries_.size() >= kMaxEntries) {
        entries_.clear();
        font_ = font;
    }
    const auto found = entries_.find(std::string(text));
    if (found != entries_.end()) {
        return found->second;
    }
    const QString qtext = ToQString(text);
    const QFontMetricsF metrics(font);
    Entry entry{QStaticText(qtext), ChartTextSize{metrics.horizontalAdvance(qtext), metrics.height()}};
    entry.text.setTextFormat(Qt::PlainText);
    entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
    entry.text.prepare(QTransform(), font);
    return entries_.emplace(std::string(text), std::move(entry)).first->second;
}

QtChartCanvas::QtChartCanvas(QPainter& painter, ChartTextCache* cache)
    : painter_(painter), ownCache_(cache == nullptr ? std::optional<ChartTextCache>(std::in_place) : std::nullopt),
      cache_(cache != nullptr ? *cache : *ownCache_)
{
}

void QtChartCanvas::UsePen(const ChartPen& pen)
{
    // One device pixel wide, which Qt draws without building an outline:
    // a wider pen is drawn as several such lines side by side.
    QPen qpen(ToQColor(pen.color), 1.0, pen.dotted ? Qt::DotLine : Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    qpen.setCosmetic(true);
    painter_.setPen(qpen);
    // Thin axis and grid lines stay crisp; the sensors' thicker lines are smoothed.
    painter_.setRenderHint(QPainter::Antialiasing, pen.width > 1.0);
}

template <typename Draw>
void QtChartCanvas::Widened(const ChartPen& pen, Draw draw)
{
    // Strands a pixel apart, centred on the line: a 2-pixel pen is two.
    const int strands = std::max(1, static_cast<int>(pen.width + 0.5));
    for (int i = 0; i < strands; ++i) {
        const double shift = i - (strands - 1) / 2.0;
        painter_.translate(0.0, shift);
        draw();
        painter_.translate(0.0, -shift);
    }
}

void QtChartCanvas::FillRect(const ChartRect& rect, ChartColor color)
{
    painter_.fillRect(ToQRect(rect), ToQColor(color));
}

void QtChartCanvas::DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen)
{
    UsePen(pen);
    if (from.y == to.y || from.x != to.x) {
        Widened(pen, [&] { painter_.drawLine(QPointF(from.x, from.y), QPointF(to.x, to.y)); });
    } else {
        // A vertical line widens sideways.
        const int strands = std::max(1, static_cast<int>(pen.width + 0.5));
        for (int i = 0; i < strands; ++i) {
            const double shift = i - (strands - 1) / 2.0;
            painter_.drawLine(QPointF(from.x + shift, from.y), QPointF(to.x + shift, to.y));
        }
    }
}

void QtChartCanvas::DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen)
{
    UsePen(pen);
    points_.resize(static_cast<qsizetype>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) {
        points_[static_cast<qsizetype>(i)] = QPointF(points[i].x, points[i].y);
    }
    // A line with a point every two pixels or closer is a summed-up one
    // (lows and highs per column) whose strokes already lie side by side:
    // one strand draws it, at half the cost.
    const auto [left, right] = std::minmax_element(points.begin(), points.end(),
                                                   [](ChartPoint a, ChartPoint b) { return a.x < b.x; });
    const bool dense = 2.0 * static_cast<double>(points.size()) >= right->x - left->x;
    if (dense) {
        painter_.drawPolyline(points_.constData(), static_cast<int>(points_.size()));
    } else {
        Widened(pen, [&] { painter_.drawPolyline(points_.constData(), static_cast<int>(points_.size())); });
    }
}

ChartTextSize QtChartCanvas::MeasureText(std::string_view text)
{
    return cache_.Get(text, painter_.font()).size;
}

void QtChartCanvas::DrawText(ChartPoint topLeft, std::string_view text, ChartColor color)
{
    painter_.setPen(ToQColor(color));
    painter_.drawStaticText(QPointF(topLeft.x, topLeft.y), cache_.Get(text, painter_.font()).text);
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
