#pragma once
// The instruments the driver library sees, through its FT_ListDevices: for
// choosing one by serial number when several are plugged in.

#include "link/D2xxTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vexmoor {

struct ListedInstrument {
    std::uint32_t index = 0;  // as FT_Open and FT_LIST_BY_INDEX count
    std::string serialNumber;
    std::string description;

    bool operator==(const ListedInstrument&) const = default;
};

struct InstrumentListing {
    // FT_OK, or the status of the first call that failed; the instruments
    // listed before it are kept.
    d2xx::FT_STATUS status = d2xx::FT_OK;
    std::vector<ListedInstrument> instruments;
};

// Asks `table`'s library (loaded by LoadD2xx) how many devices it sees, then
// each one's serial number and description by index. A missing entry point
// or library is a failed call of D2xxTable's (its warning, status 1).
InstrumentListing ListInstruments(D2xxTable& table);

// One line of a listing, without its line end: the index, the serial number
// ("-" when there is none) and the description, in columns, e.g.
// "0  QZ5SIM01         Quorvantex Z5 RevavaZevod".
std::string InstrumentLine(const ListedInstrument& instrument);

} // namespace vexmoor
