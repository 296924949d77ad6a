// The texts that name the program's makers, on the banner, the usage
// screen and in the first part of every converted digest.
#pragma once

constexpr const char* kVersionText = "2.4";
constexpr const char* kAuthorCredit = "by the KIVELTON developers";
constexpr const char* kWebAddressLine = "https://kivelton.example.org/";
