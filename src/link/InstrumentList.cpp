// The instruments the driver library sees. See InstrumentList.h.

#include "link/InstrumentList.h"

#include <algorithm>
#include <array>

namespace vexmoor {

using namespace d2xx;

namespace {

// The device's text of `kind` (FT_OPEN_BY_SERIAL_NUMBER or
// FT_OPEN_BY_DESCRIPTION) at `index`, into a buffer of the size the driver
// writes; read only up to its end should the driver leave out the NUL.
template <std::size_t Size>
FT_STATUS ListedText(D2xxTable& table, std::uint32_t index, DWORD kind, std::string& text)
{
    std::array<char, Size> buffer{};
    void* const indexArgument = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
    const FT_STATUS status = table.FtListDevices(indexArgument, buffer.data(), FT_LIST_BY_INDEX | kind);
    if (status == FT_OK) {
        text.assign(buffer.begin(), std::find(buffer.begin(), buffer.end(), '\0'));
    }
    return status;
}

} // namespace

InstrumentListing ListInstruments(D2xxTable& table)
{
    InstrumentListing listing;
    DWORD count = 0;
    listing.status = table.FtListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    for (std::uint32_t index = 0; listing.status == FT_OK && index < count; ++index) {
        ListedInstrument instrument{index, {}, {}};
        listing.status = ListedText<FT_SERIAL_NUMBER_BUFFER_SIZE>(table, index, FT_OPEN_BY_SERIAL_NUMBER,
                                                                  instrument.serialNumber);
        if (listing.status == FT_OK) {
            listing.status = ListedText<FT_DESCRIPTION_BUFFER_SIZE>(table, index, FT_OPEN_BY_DESCRIPTION,
                                                                    instrument.description);
        }
        if (listing.status == FT_OK) {
            listing.instruments.push_back(std::move(instrument));
        }
    }
    return listing;
}

std::string InstrumentLine(const ListedInstrument& instrument)
{
    // Serial numbers have at most 15 characters: the column holds them all.
    constexpr std::size_t kSerialColumn = 15;
    std::string line = std::to_string(instrument.index) + "  ";
    const std::string serial = instrument.serialNumber.empty() ? "-" : instrument.serialNumber;
    line += serial;
    line.append(kSerialColumn > serial.size() ? kSerialColumn - serial.size() : 0, ' ');
    return line + "  " + instrument.description;
}

} // namespace vexmoor
