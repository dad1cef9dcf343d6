#pragma once
// Private to the simulator: FT_ListDevices over the instruments a driver
// sees, in the order it lists them (one alone, or an InstrumentSet's).

#include <cstdint>
#include <span>
#include <string>

namespace vexmoor::sim {

class Instrument;

namespace detail {

// Answers FT_ListDevices(arg1, arg2, flags) for `listed`. Texts are cut to the
// caller's buffer sizes (16 bytes for a serial number, 64 for a description,
// the NUL included), never written past them.
std::uint32_t ListDevices(std::span<Instrument* const> listed, void* arg1, void* arg2, std::uint32_t flags);

// The trace line of an FT_ListDevices call, e.g. "FT_ListDevices(0x40000001)".
std::string ListDevicesTrace(std::uint32_t flags);

} // namespace detail
} // namespace vexmoor::sim
