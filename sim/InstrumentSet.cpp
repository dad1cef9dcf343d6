// Several simulated instruments behind one driver. See InstrumentSet.h.

#include "InstrumentSet.h"

#include "DeviceList.h"
#include "InProcessCurrent.h"

#include <cstring>

namespace vexmoor::sim {

namespace {

constexpr std::uint32_t kOpenBySerialNumber = 1;

} // namespace

InstrumentSet::InstrumentSet(SimClock& clock, std::vector<Script> scripts)
{
    if (scripts.empty()) {
        scripts.emplace_back();
    }
    for (Script& script : scripts) {
        instruments_.push_back(std::make_unique<Instrument>(clock, std::move(script)));
    }
}

InstrumentSet::~InstrumentSet()
{
    if (detail::inProcessSet == this) {
        detail::inProcessSet = nullptr;
    }
}

std::vector<std::string> InstrumentSet::TakeTrace()
{
    std::vector<std::string> lines = std::move(trace_);
    trace_.clear();
    for (const auto& instrument : instruments_) {
        lines.insert(lines.end(), instrument->Trace().begin(), instrument->Trace().end());
        instrument->ClearRecords();
    }
    return lines;
}

std::vector<Instrument*> InstrumentSet::Listed()
{
    std::vector<Instrument*> listed;
    for (const auto& instrument : instruments_) {
        if (instrument->IsPresent()) {
            instrument->listIndex_ = static_cast<int>(listed.size());
            listed.push_back(instrument.get());
        }
    }
    return listed;
}

Instrument& InstrumentSet::Owner(void* handle)
{
    for (const auto& instrument : instruments_) {
        if (handle != nullptr && instrument->Handle() == handle) {
            return *instrument;
        }
    }
    return *instruments_.front();
}

std::uint32_t InstrumentSet::FT_Open(int index, void** handle)
{
    const std::vector<Instrument*> listed = Listed();
    Instrument* target = instruments_.front().get();
    if (index >= 0 && static_cast<std::size_t>(index) < listed.size()) {
        target = listed[static_cast<std::size_t>(index)];
    }
    return target->FT_Open(index, handle);
}

std::uint32_t InstrumentSet::FT_OpenEx(void* arg, std::uint32_t flags, void** handle)
{
    // By description (or anything else): the first present instrument, as all
    // have the same description; by serial number: the one that has it.
    const std::vector<Instrument*> listed = Listed();
    Instrument* target = listed.empty() ? instruments_.front().get() : listed.front();
    if (flags == kOpenBySerialNumber && arg != nullptr) {
        for (const auto& instrument : instruments_) {
            if (std::strcmp(static_cast<const char*>(arg), instrument->GetScript().serialNumber.c_str()) == 0) {
                target = instrument.get();
                break;
            }
        }
    }
    return target->FT_OpenEx(arg, flags, handle);
}

std::uint32_t InstrumentSet::FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags)
{
    trace_.push_back(detail::ListDevicesTrace(flags));
    const std::vector<Instrument*> listed = Listed();
    return detail::ListDevices(listed, arg1, arg2, flags);
}

std::uint32_t InstrumentSet::FT_Close(void* handle)
{
    return Owner(handle).FT_Close(handle);
}

std::uint32_t InstrumentSet::FT_Read(void* handle, void* buffer, std::uint32_t toRead, std::uint32_t* returned)
{
    return Owner(handle).FT_Read(handle, buffer, toRead, returned);
}

std::uint32_t InstrumentSet::FT_Write(void* handle, void* buffer, std::uint32_t toWrite, std::uint32_t* written)
{
    return Owner(handle).FT_Write(handle, buffer, toWrite, written);
}

std::uint32_t InstrumentSet::FT_ResetDevice(void* handle)
{
    return Owner(handle).FT_ResetDevice(handle);
}

std::uint32_t InstrumentSet::FT_Purge(void* handle, std::uint32_t mask)
{
    return Owner(handle).FT_Purge(handle, mask);
}

std::uint32_t InstrumentSet::FT_SetTimeouts(void* handle, std::uint32_t readMs, std::uint32_t writeMs)
{
    return Owner(handle).FT_SetTimeouts(handle, readMs, writeMs);
}

std::uint32_t InstrumentSet::FT_GetQueueStatus(void* handle, std::uint32_t* rx)
{
    return Owner(handle).FT_GetQueueStatus(handle, rx);
}

std::uint32_t InstrumentSet::FT_SetFlowControl(void* handle, std::uint16_t mode, std::uint8_t xon, std::uint8_t xoff)
{
    return Owner(handle).FT_SetFlowControl(handle, mode, xon, xoff);
}

std::uint32_t InstrumentSet::FT_SetBaudRate(void* handle, std::uint32_t rate)
{
    return Owner(handle).FT_SetBaudRate(handle, rate);
}

std::uint32_t InstrumentSet::FT_SetDataCharacteristics(void* handle, std::uint8_t bits, std::uint8_t stop,
                                                       std::uint8_t parity)
{
    return Owner(handle).FT_SetDataCharacteristics(handle, bits, stop, parity);
}

std::uint32_t InstrumentSet::FT_GetStatus(void* handle, std::uint32_t* rx, std::uint32_t* tx, std::uint32_t* events)
{
    return Owner(handle).FT_GetStatus(handle, rx, tx, events);
}

} // namespace vexmoor::sim
