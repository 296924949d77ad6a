// The console's number format: a sign place, up to seven significant
// digits in fixed or exponent notation, and one trailing blank.
#pragma once

#include <string>

std::string formatNumber(float value);
