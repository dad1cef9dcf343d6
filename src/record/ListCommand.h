#pragma once
// vexmoor-record --list: the instruments the driver library sees, one line
// each (index, serial number, description), so that a recorder can be
// started for each with --serial-number. It opens no instrument and writes
// no file.

#include "platform/LibraryLoader.h"
#include "record/ExitCode.h"

#include <cstdio>

namespace vexmoor::record {

// Loads the driver library through `loader` as the recorder does and lists
// its instruments on `out`; what went wrong goes to `messages`. Ended (0)
// when at least one is listed; NoInstrument when the library cannot be
// loaded, cannot list them, or lists none.
ExitCode ListInstrumentsCommand(platform::LibraryLoader& loader, std::FILE* out, std::FILE* messages);

} // namespace vexmoor::record
