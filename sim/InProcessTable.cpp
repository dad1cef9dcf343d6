// The in-process packaging of the simulated instrument: the fourteen entry
// points (EntryPoints.h) forwarding to the current instrument, served to the
// program through a TableLibraryLoader.

#include "InProcessTable.h"

#include "EntryPoints.h"
#include "InProcessCurrent.h"

#include "link/D2xxDriver.h"

namespace vexmoor::sim {

namespace {

// The instrument, or the set, InProcessTable was last made for, while it lives.
template <auto& current>
struct Current {
    template <typename Body>
    static d2xx::FT_STATUS Call(Body body)
    {
        auto* const target = current;
        // A call made when nothing is current (it was destroyed).
        return target != nullptr ? body(*target) : d2xx::FT_INVALID_HANDLE;
    }
};

template <typename Access>
platform::TableLibraryLoader::Table TableLessMissing(const Script& script)
{
    auto table = platform::TableLibraryLoader::TableOf(VEXMOOR_D2XX_ENTRY_TABLE(EntryPoints<Access>));
    for (const auto& missing : script.missingEntryPoints) {
        table.erase(missing);
    }
    return table;
}

} // namespace

platform::TableLibraryLoader::Table InProcessTable(Instrument& instrument)
{
    detail::inProcessInstrument = &instrument;
    return TableLessMissing<Current<detail::inProcessInstrument>>(instrument.GetScript());
}

platform::TableLibraryLoader::Table InProcessTable(InstrumentSet& instruments)
{
    detail::inProcessSet = &instruments;
    return TableLessMissing<Current<detail::inProcessSet>>(instruments.At(0).GetScript());
}

} // namespace vexmoor::sim
