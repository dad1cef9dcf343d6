#pragma once
// What the recorder's files hold, checked the same way by the tests on the
// simulated instrument and on the serial-port driver: the log's lines and
// the CSV rows, their times of day cut off (the rest is fixed when the
// instrument's replies are), and the replies scripted for the simulator.

#include <cstdint>
#include <string>
#include <vector>

namespace vexmoor::test {

inline const std::string kLogHeader = "Time      t1(C)      t2(C)     t1-t2(C)   R1 (Ohm)  R2 (Ohm)\r\r\n";
inline const std::string kLogEndMarker = "end recording\r\r\n";
inline const std::string kCsvHeader = "Time,Sensor,Celsius,Ohms,Outcome\r\n";

// A record's text after its "hh:mm:ss ", or "<no time of day>" + the line.
std::string AfterTimeOfDay(const std::string& record);
// A row's text after its "yyyy-mm-ddThh:mm:ss+hh:mm,", or "<no time>" + the row.
std::string AfterIsoTime(const std::string& row);

// The VEXMOOR_SIM pairs that script these replies, in order, every byte
// escaped.
std::string ScriptedReplies(const std::vector<std::vector<std::uint8_t>>& replies);

} // namespace vexmoor::test
