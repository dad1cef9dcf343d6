#pragma once
// The main dialog on the in-process simulated instrument, for tests that run
// it in a real backend's window (Qt, or Windows under wine).

#include "app/AboutBox.h"
#include "platform/Clock.h"
#include "platform/LibraryLoader.h"
#include "sim/InProcessTable.h"
#include "sim/SimInstrument.h"
#include "ui/VexmoorDlg.h"

namespace vexmoor::test {

struct MainDialogRig {
    explicit MainDialogRig(platform::Framework& framework)
        : dialog(DialogServices{framework, loader, clock, nullptr, ShowAboutBox})
    {
    }

    sim::ManualClock simClock;
    sim::Instrument instrument{simClock};
    platform::TableLibraryLoader loader{sim::InProcessTable(instrument)};
    platform::SystemClock clock;
    CVexmoorDlg dialog;
};

} // namespace vexmoor::test
