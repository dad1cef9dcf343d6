#pragma once
// Private to the simulator: the instrument that the in-process entry points
// (InProcessTable) forward to, alone or as a set. One that is destroyed
// stops being it.

namespace vexmoor::sim {

class Instrument;
class InstrumentSet;

namespace detail {
inline Instrument* inProcessInstrument = nullptr;
inline InstrumentSet* inProcessSet = nullptr;
} // namespace detail

} // namespace vexmoor::sim
