#pragma once
// The trend chart's canvas on a QPainter: what TrendChart draws, painted
// with Qt. Texts are measured in the painter's font.

#include "trend/ChartCanvas.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QStaticText>
#include <QVector>

#include <optional>
#include <string>
#include <unordered_map>

namespace vexmoor::trend::qt {

// Texts laid out once and kept from paint to paint: the chart draws the same
// labels tick after tick, and laying text out is most of what a paint costs.
class ChartTextCache {
public:
    struct Entry {
        QStaticText text;
        ChartTextSize size;
    };
    const Entry& Get(std::string_view text, const QFont& font);

private:
    // The time labels change as time goes on: the cache starts afresh
    // rather than grow.
    static constexpr std::size_t kMaxEntries = 256;

    QFont font_;
    std::unordered_map<std::string, Entry> entries_;
};

class QtChartCanvas final : public ChartCanvas {
public:
    // `painter` must be active, and outlive the canvas; so must `cache`,
    // which the canvas uses for its texts (one of its own when null).
    explicit QtChartCanvas(QPainter& painter, ChartTextCache* cache = nullptr);

    void FillRect(const ChartRect& rect, ChartColor color) override;
    void DrawLine(ChartPoint from, ChartPoint to, const ChartPen& pen) override;
    void DrawPolyline(std::span<const ChartPoint> points, const ChartPen& pen) override;
    ChartTextSize MeasureText(std::string_view text) override;
    void DrawText(ChartPoint topLeft, std::string_view text, ChartColor color) override;
    void SetClip(const ChartRect& rect) override;
    void ClearClip() override;

private:
    void UsePen(const ChartPen& pen);
    template <typename Draw>
    void Widened(const ChartPen& pen, Draw draw);

    QPainter& painter_;
    std::optional<ChartTextCache> ownCache_;
    ChartTextCache& cache_;
    QVector<QPointF> points_;  // kept between polylines, so each does not allocate
};

} // namespace vexmoor::trend::qt
