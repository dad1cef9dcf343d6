// vexmoor-record --list. See ListCommand.h.

#include "record/ListCommand.h"

#include "link/D2xxTable.h"
#include "link/InstrumentList.h"

#include <string>
#include <vector>

namespace vexmoor::record {

ExitCode ListInstrumentsCommand(platform::LibraryLoader& loader, std::FILE* out, std::FILE* messages)
{
    const auto say = [messages](const std::string& text) {
        std::fputs(("vexmoor-record: " + text + "\n").c_str(), messages);
    };
    // What the window would show in boxes (an entry point missing), said
    // after the plain reason below.
    std::vector<std::string> warnings;
    D2xxTable table([&warnings](std::string_view text) { warnings.emplace_back(text); });
    const std::string fileName(platform::D2xxLibraryFileName());
    table.LoadD2xx(loader, fileName);
    if (table.libraryHandle == nullptr) {
        say("cannot load the driver library " + fileName + ": no instrument can be listed");
        return ExitCode::NoInstrument;
    }

    const InstrumentListing listing = ListInstruments(table);
    for (const ListedInstrument& instrument : listing.instruments) {
        std::fputs((InstrumentLine(instrument) + "\n").c_str(), out);
    }
    std::fflush(out);
    if (listing.status != d2xx::FT_OK) {
        for (const std::string& warning : warnings) {
            say(warning);
        }
        say("the driver library " + fileName + " could not list the instruments (status " +
            std::to_string(listing.status) + ")");
        return ExitCode::NoInstrument;
    }
    if (listing.instruments.empty()) {
        say("no instrument found by the driver library " + fileName);
        return ExitCode::NoInstrument;
    }
    return ExitCode::Ended;
}

} // namespace vexmoor::record
