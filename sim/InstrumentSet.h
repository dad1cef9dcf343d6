#pragma once
// Several simulated instruments behind one D2XX driver, as when several are
// plugged into one machine: each has its own script (serial number, readings,
// misbehaviour) and its own handle. The driver lists the present ones in
// order; FT_Open(index) opens the one listed there, FT_OpenEx by serial
// number the one with that number, by description the first present one; a
// call on a handle goes to the instrument that handed it out. It has the
// same fourteen entry points as Instrument, so both packagings put it behind
// the program's table the same way.

#include "SimInstrument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexmoor::sim {

class InstrumentSet {
public:
    // One instrument per script, listed in this order; no script: one with
    // the default script.
    InstrumentSet(SimClock& clock, std::vector<Script> scripts);
    // Stops being the in-process table's set (see InProcessTable).
    ~InstrumentSet();
    InstrumentSet(const InstrumentSet&) = delete;
    InstrumentSet& operator=(const InstrumentSet&) = delete;

    std::size_t Size() const { return instruments_.size(); }
    Instrument& At(std::size_t index) { return *instruments_.at(index); }
    // The calls since the last TakeTrace, as Instrument::Trace() words them:
    // the set's own (FT_ListDevices) and each instrument's; forgets them and
    // the instruments' other records.
    std::vector<std::string> TakeTrace();

    std::uint32_t FT_Open(int index, void** handle);
    std::uint32_t FT_OpenEx(void* arg, std::uint32_t flags, void** handle);
    std::uint32_t FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags);
    std::uint32_t FT_Close(void* handle);
    std::uint32_t FT_Read(void* handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned);
    std::uint32_t FT_Write(void* handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written);
    std::uint32_t FT_ResetDevice(void* handle);
    std::uint32_t FT_Purge(void* handle, std::uint32_t mask);
    std::uint32_t FT_SetTimeouts(void* handle, std::uint32_t readMs, std::uint32_t writeMs);
    std::uint32_t FT_GetQueueStatus(void* handle, std::uint32_t* rx);
    std::uint32_t FT_SetFlowControl(void* handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff);
    std::uint32_t FT_SetBaudRate(void* handle, std::uint32_t rate);
    std::uint32_t FT_SetDataCharacteristics(void* handle, std::uint8_t bits, std::uint8_t stop, std::uint8_t parity);
    std::uint32_t FT_GetStatus(void* handle, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* events);

private:
    // The present instruments in listing order, each told its place.
    std::vector<Instrument*> Listed();
    // The instrument that handed out `handle`; the first one when none did
    // (it refuses the call as any instrument refuses a handle not its own).
    Instrument& Owner(void* handle);

    std::vector<std::unique_ptr<Instrument>> instruments_;
    std::vector<std::string> trace_;
};

} // namespace vexmoor::sim
