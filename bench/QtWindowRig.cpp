// The dialog for the tick benchmarks in the real Qt window. See TickRig.h.

#include "TickRig.h"

#include "platform/qt/QtFramework.h"
#include "res/resource.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace vexmoor::bench {

void InQtWindow(platform::TableLibraryLoader::Table driver, const std::function<void(Rig&)>& body)
{
    platform::qt::QtFramework framework;
    Rig rig(framework, std::move(driver));
    QTimer::singleShot(0, [&] {
        // Wait for the window to be exposed, so that repaints really paint.
        for (int i = 0; i < 200; ++i) {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible() && window->windowHandle() != nullptr && window->windowHandle()->isExposed()) {
                    i = 200;
                }
            }
            QApplication::processEvents();
        }
        rig.StartRecording();
        body(rig);
        rig.dialog.OnCommand(res::IDC_EXIT);
    });
    rig.dialog.DoModal();
}

} // namespace vexmoor::bench
