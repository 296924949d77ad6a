// The screen shown when the command line does not hold both arguments.
#pragma once

#include "conversion/conversion_state.h"

// Shows how the program is called, waits for a key and ends the run.
[[noreturn]] void showUsage(ConversionState& state);
