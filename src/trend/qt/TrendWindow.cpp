#include "trend/qt/TrendWindow.h"

#include "platform/qt/ApplicationTitle.h"
#include "trend/CsvExport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vexmoor::trend::qt {

namespace {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TrendChartWidget::TrendChartWidget(TrendView& view, QWidget* parent) : QWidget(parent), view_(view)
{
    // The chart paints every pixel of its area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(240, 160);
}

QRect TrendChartWidget::DamagedRect() const
{
    if (!layout_) {
        return rect();
    }
    const std::optional<ChartRect> area = view_.DamagedArea(*layout_);
    if (!area) {
        return QRect();
    }
    if (pointer_) {
        return rect();  // the read-out may change too
    }
    return QRectF(area->left, area->top, area->width, area->height).toAlignedRect().intersected(rect());
}

void TrendChartWidget::Refresh()
{
    const QRect damaged = DamagedRect();
    if (!damaged.isEmpty()) {
        update(damaged);
    }
}

void TrendChartWidget::paintEvent(QPaintEvent* event)
{
    ++paints_;
    // A part asked for by the system (say, uncovered) while a change waits:
    // what changed must be painted too, or the rest of the chart would stay
    // as it was while the view counts it drawn.
    const QRect damaged = DamagedRect();
    const bool pending = !QRegion(damaged).subtracted(event->region()).isEmpty();
    if (pending) {
        update(damaged);
    }

    QPainter painter(this);
    painter.setFont(font());
    QtChartCanvas canvas(painter, &texts_);
    // Everything drawn again, inside the part asked for only.
    canvas.DrawOnlyInside(event->rect());
    const ChartRect bounds{0.0, 0.0, static_cast<double>(width()), static_cast<double>(height())};
    TrendView::Painting painting = view_.Paint(canvas, bounds, pointer_);
    layout_ = std::move(painting.layout);
    readout_ = std::move(painting.readout);
    if (!pending) {
        view_.MarkDrawn();
    }
}

void TrendChartWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF at = event->position();
    pointer_ = ChartPoint{at.x(), at.y()};
    // Over the plot, or just left it: the read-out moves, shows or goes.
    if (readout_ || (layout_ && layout_->plot.Contains(*pointer_))) {
        update();
    }
}

void TrendChartWidget::leaveEvent(QEvent* /*event*/)
{
    pointer_.reset();
    if (readout_) {
        update();
    }
}

TrendWindow::TrendWindow(TrendStore& store, QWidget* owner)
    : QWidget(owner, Qt::Window),
      view_(store, [this] {
          // One repaint per change, of what changed; Qt folds requests made
          // before it paints.
          if (chart_ != nullptr) {
              chart_->Refresh();
          }
      })
{
    // "Vexmoor Trend" beside the main dialog "Vexmoor".
    setWindowTitle(owner != nullptr ? owner->windowTitle() + ToQString(trend_text::kWindowTitleSuffix)
                                    : ToQString(trend_text::kWindowTitleSuffix).trimmed());

    chart_ = new TrendChartWidget(view_, this);

    spanChoice_ = new QComboBox(this);
    spanChoice_->addItem(ToQString(trend_text::kLastTenMinutes));
    spanChoice_->addItem(ToQString(trend_text::kWholeSession));
    connect(spanChoice_, &QComboBox::currentIndexChanged, this,
            [this](int index) { SetSpan(index == 1 ? TrendSpan::WholeSession : TrendSpan::LastTenMinutes); });
    auto* spanLabel = new QLabel(ToQString(trend_text::kShowLabel), this);
    spanLabel->setBuddy(spanChoice_);

    saveButton_ = new QPushButton(ToQString(trend_text::kSaveAsCsv), this);
    connect(saveButton_, &QPushButton::clicked, this, [this] { AskAndSave(); });

    auto* controls = new QHBoxLayout();
    controls->addWidget(spanLabel);
    controls->addWidget(spanChoice_);
    controls->addStretch(1);
    controls->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addLayout(controls);
    resize(760, 440);
}

void TrendWindow::SetSpan(TrendSpan span)
{
    {
        const QSignalBlocker blocker(spanChoice_);
        spanChoice_->setCurrentIndex(span == TrendSpan::WholeSession ? 1 : 0);
    }
    view_.SetSpan(span);
}

bool TrendWindow::SaveCsvTo(const QString& path)
{
#if defined(Q_OS_WIN)
    const std::filesystem::path target(path.toStdWString());
#else
    const std::filesystem::path target(QFile::encodeName(path).toStdString());
#endif
    const std::string error = SaveCsv(view_.Store(), target);
    if (error.empty()) {
        return true;
    }
    QMessageBox box(QMessageBox::Warning, platform::qt::ApplicationTitle(),
                    QStringLiteral("The readings could not be saved to %1.\n\n%2\n\n"
                                   "They are still kept: choose another file and save again.")
                        .arg(QDir::toNativeSeparators(path), QString::fromStdString(error)),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return false;
}

void TrendWindow::AskAndSave()
{
    QFileDialog dialog(this, QStringLiteral("Save as CSV"),
                       QDir::current().filePath(QStringLiteral("vexmoor-trend.csv")),
                       QStringLiteral("CSV files (*.csv);;All files (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    SaveCsvTo(dialog.selectedFiles().constFirst());
}

TrendWindow& ShowTrendWindow(QWidget& owner, TrendStore& store)
{
    TrendWindow* window = nullptr;
    // A window that was closed is hidden until it is deleted: it does not count.
    for (TrendWindow* child : owner.findChildren<TrendWindow*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isHidden()) {
            window = child;
        }
    }
    if (window == nullptr) {
        window = new TrendWindow(store, &owner);
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    return *window;
}

} // namespace vexmoor::trend::qt
