#pragma once
// The trend window: t1 and t2 in °C against local time, from the trend store
// and following it live. Shows the last ten minutes or the whole session;
// saves every reading kept as CSV; hovering over the plot shows the values
// under the pointer. The chart and what it shows are the toolkit-free
// TrendView; this window adds the widgets, the painting and the events. A
// top-level window owned by the main dialog's window, one at a time.

#include "trend/TrendChart.h"
#include "trend/TrendStore.h"
#include "trend/TrendView.h"
#include "trend/qt/QtChartCanvas.h"

#include <QWidget>

#include <cstdint>
#include <optional>

class QComboBox;
class QPushButton;

namespace vexmoor::trend::qt {

// The chart's area: paints the view, and the read-out under the pointer.
class TrendChartWidget final : public QWidget {
    Q_OBJECT

public:
    TrendChartWidget(const TrendView& view, QWidget* parent);

    // Inspection, for tests: paints so far, the layout and read-out of the last.
    std::uint64_t Paints() const { return paints_; }
    const std::optional<ChartLayout>& LastLayout() const { return layout_; }
    const std::optional<ChartReadout>& LastReadout() const { return readout_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    const TrendView& view_;
    ChartTextCache texts_;
    std::optional<ChartPoint> pointer_;
    std::optional<ChartLayout> layout_;
    std::optional<ChartReadout> readout_;
    std::uint64_t paints_ = 0;
};

class TrendWindow final : public QWidget {
    Q_OBJECT

public:
    // `store` must outlive the window.
    explicit TrendWindow(TrendStore& store, QWidget* owner = nullptr);
    TrendWindow(const TrendWindow&) = delete;
    TrendWindow& operator=(const TrendWindow&) = delete;

    TrendSpan CurrentSpan() const { return view_.Span(); }
    void SetSpan(TrendSpan span);

    // Writes every reading kept to `path` as CSV; a failure is shown in a
    // box and changes nothing kept. Returns whether the file was written.
    bool SaveCsvTo(const QString& path);

    // Inspection, for tests and the screenshot tool.
    const TrendView& View() const { return view_; }
    TrendChartWidget* ChartArea() const { return chart_; }
    QComboBox* SpanChoice() const { return spanChoice_; }
    QPushButton* SaveButton() const { return saveButton_; }

private:
    void AskAndSave();

    TrendChartWidget* chart_ = nullptr;
    TrendView view_;
    QComboBox* spanChoice_ = nullptr;
    QPushButton* saveButton_ = nullptr;
};

// Shows the trend window of `owner`, making it on first use; an open one is
// brought to the front.
TrendWindow& ShowTrendWindow(QWidget& owner, TrendStore& store);

} // namespace vexmoor::trend::qt
