#pragma once
// The simulator library's script, given as one text (the VEXMOOR_SIM
// environment variable): comma-separated key=value pairs, e.g.
//   open-failures=1,sensor2=missing,reply-delay-ms=50,missing=FT_Purge
// sim/README.md lists the keys. Pure: no environment, no I/O.

#include "SimInstrument.h"

#include <string>
#include <string_view>
#include <vector>

namespace vexmoor::sim {

struct SimOptions {
    Script script;
    // The instruments plugged in, by serial number, in the order the driver
    // lists them; empty: the one of the script.
    std::vector<std::string> serialNumbers;
    // Print every entry-point call to standard error.
    bool trace = false;
};

struct SimSettingsResult {
    SimOptions options;
    // One message per pair that was not understood; those pairs are ignored.
    std::vector<std::string> errors;
};

SimSettingsResult ParseSimSettings(std::string_view settings);

// How much warmer each instrument reads than the one listed before it, so
// that every reading tells which instrument it came from.
constexpr double kCelsiusStepPerInstrument = 10.0;

// One script per instrument: the options' script with the k-th serial number
// (counting from 0) and base temperatures k * kCelsiusStepPerInstrument
// higher. No serial numbers: the script alone.
std::vector<Script> InstrumentScripts(const SimOptions& options);

// Text values may hold escapes: \r \n \t \0 \\ \, (a comma) and \xHH.
std::string UnescapeSimText(std::string_view text);

} // namespace vexmoor::sim
