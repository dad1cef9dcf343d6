// Loaded into the real program (LD_PRELOAD) by the trend window's test; not
// part of the program. It talks with the test through files in the working
// directory:
//   dialog-shown   written once the main dialog is on the screen
//   open-trend     made by the test: the harness then chooses "&Trend..." in
//                  the main dialog's window menu, as a user would
//   trend-shown    written once the trend window is on the screen and its
//                  chart has painted: the texts of its controls, one a line
//   trend-box      the text of a message box that opened instead (answered OK)

#include <QAbstractButton>
#include <QComboBox>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kPollMs = 50;

struct Progress {
    bool chartPainted = false;
    bool dialogShown = false;
    bool trendAsked = false;
    bool done = false;
};

Progress& State()
{
    static Progress progress;
    return progress;
}

// Written whole under another name, then renamed: the test never reads half.
void Report(const QString& name, const QString& text)
{
    QFile file(name + QStringLiteral(".part"));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.toUtf8());
        file.close();
        QFile::rename(name + QStringLiteral(".part"), name);
    }
}

QWidget* ShownWindow(const QString& title)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == title) {
            return widget;
        }
    }
    return nullptr;
}

bool WindowShown(const QString& title)
{
    return ShownWindow(title) != nullptr;
}

// Notes the first paint of a widget inside the trend window (its chart).
class PaintWatch final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (auto* widget = qobject_cast<QWidget*>(object);
                widget != nullptr && !widget->isWindow() &&
                widget->window()->windowTitle() == QStringLiteral("Vexmoor Trend")) {
                State().chartPainted = true;
            }
        }
        return false;
    }
};

// The texts of the window's controls, one a line.
QString ControlTexts(QWidget& window)
{
    QStringList texts;
    for (QComboBox* choice : window.findChildren<QComboBox*>()) {
        texts << choice->currentText();
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        texts << button->text();
    }
    return texts.join(QLatin1Char('\n'));
}

QAction* WindowMenuItem(const QString& text)
{
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) {
                if (action->text() == text) {
                    return action;
                }
            }
        }
    }
    return nullptr;
}

void Step()
{
    Progress& state = State();
    if (!state.dialogShown && WindowShown(QStringLiteral("Vexmoor"))) {
        state.dialogShown = true;
        Report(QStringLiteral("dialog-shown"), QString());
    }
    if (state.dialogShown && !state.trendAsked && QFile::exists(QStringLiteral("open-trend"))) {
        if (QAction* item = WindowMenuItem(QStringLiteral("&Trend..."))) {
            item->trigger();
            state.trendAsked = true;
        }
    }
    if (state.trendAsked && !state.done) {
        if (QWidget* trend = ShownWindow(QStringLiteral("Vexmoor Trend")); trend != nullptr && state.chartPainted) {
            Report(QStringLiteral("trend-shown"), ControlTexts(*trend));
            state.done = true;
        } else if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                   box != nullptr && box->isVisible()) {
            Report(QStringLiteral("trend-box"), box->text());
            state.done = true;
            box->button(QMessageBox::Ok)->click();
        }
    }
    QTimer::singleShot(kPollMs, &Step);
}

void Install()
{
    static PaintWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    QTimer::singleShot(kPollMs, &Step);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(Install)
