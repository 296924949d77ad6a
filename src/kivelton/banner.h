// The lines a run shows before it converts: the version, the two files,
// the makers and what this version adds.
#pragma once

#include "conversion/conversion_state.h"

void printBanner(const ConversionState& state);
