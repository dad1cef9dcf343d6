// The checks every backend of the dialog framework must pass
// (support/HostContract), on the Qt backend; the Windows backend's tests run
// the same checks under wine.

#include "QtTestSupport.h"

#include "app/AboutBox.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "platform/qt/QtFramework.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "support/HostContract.h"
#include "support/MainDialogRig.h"
#include "ui/VexmoorDlg.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace vexmoor;
using test::MainDialogRig;
using platform::qt::QtDialogHost;
using qttest::RunModal;

namespace {

bool WaitFor(const std::function<bool()>& ready, int timeoutMs)
{
    return QTest::qWaitFor(ready, timeoutMs);
}

} // namespace

class HostContractTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsTextsChecksAndEnabling();
    void timersTickUntilKilled();
    void focusLeavesADisabledControl();
    void pushAndPullThroughTheControls();

private:
    QTemporaryDir workDir_;
    platform::qt::QtFramework framework_;
};

void HostContractTest::initTestCase()
{
    // The main dialog opens its log in the working directory.
    QVERIFY(workDir_.isValid());
    QVERIFY(QDir::setCurrent(workDir_.path()));
}

void HostContractTest::controlsTextsChecksAndEnabling()
{
    test::ProbeDialog probe(framework_);
    test::Findings found;
    RunModal(probe, [&](QtDialogHost& host) { found = test::CheckControls(host); });
    QVERIFY2(found.Lines().empty(), found.Joined().c_str());
}

void HostContractTest::timersTickUntilKilled()
{
    test::ProbeDialog probe(framework_);
    test::Findings found;
    RunModal(probe, [&](QtDialogHost&) { found = test::CheckTimers(probe, WaitFor); });
    QVERIFY2(found.Lines().empty(), found.Joined().c_str());
}

void HostContractTest::focusLeavesADisabledControl()
{
    test::ProbeDialog probe(framework_);
    test::Findings found;
    RunModal(probe, [&](QtDialogHost& host) {
        const test::Keyboard keyboard{
            [&host](test::Key key) {
                QWidget* focused = QApplication::focusWidget();
                const Qt::Key qtKey = key == test::Key::Tab     ? Qt::Key_Tab
                                      : key == test::Key::Enter ? Qt::Key_Return
                                                                : Qt::Key_Escape;
                QTest::keyClick(focused != nullptr ? focused : host.Window(), qtKey);
            },
            [&host] {
                const auto& controls = host.Controls();
                const auto found = std::find(controls.begin(), controls.end(), QApplication::focusWidget());
                return found == controls.end()
                           ? platform::kUnaddressed
                           : test::ProbeTemplate().controls[std::size_t(found - controls.begin())].id;
            }};
        found = test::CheckFocusLeavesADisabledControl(probe, host, keyboard);
    });
    QVERIFY2(found.Lines().empty(), found.Joined().c_str());
}

void HostContractTest::pushAndPullThroughTheControls()
{
    MainDialogRig rig(framework_);
    qttest::BoxRecorder recorder;
    test::Findings pushPull;
    test::Findings failed;
    RunModal(rig.dialog, [&](QtDialogHost& host) {
        pushPull = test::CheckPushAndPull(rig.dialog, host);
        failed = test::CheckFailedPull(rig.dialog, host, [&] {
            std::vector<std::string> texts;
            for (const QString& text : recorder.Texts()) {
                texts.push_back(text.toStdString());
            }
            return texts;
        });
    });
    QVERIFY2(pushPull.Lines().empty(), pushPull.Joined().c_str());
    QVERIFY2(failed.Lines().empty(), failed.Joined().c_str());
}

QTEST_MAIN(HostContractTest)
#include "tst_host_contract.moc"
