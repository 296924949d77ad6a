// The texts that name the program's makers, on the banner, the usage
// screen and in the first part of every converted digest.
#pragma once

#include <string>
#include <string_view>

#include "dosrt/strings.h"

constexpr const char* kVersionText = "2.4";
constexpr const char* kAuthorCredit = "by the KIVELTON developers";
constexpr const char* kWebAddressLine = "https://kivelton.example.org/";

// The first line of the banner and of the usage screen.
inline std::string versionLine(std::string_view versionText) {
  return join({"KIVELTON Version ", versionText, ", 3-01-2001"});
}
