// The screen shown when the command line does not hold both arguments.
#pragma once

#include "conversion/conversion_state.h"

// Shows how the program is called and waits for a key.
void showUsage(ConversionState& state);
