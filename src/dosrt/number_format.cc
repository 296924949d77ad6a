#include "dosrt/number_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kDigits = 7;

// The value's magnitude as D x 10^e: D has 1 to 7 digits and no trailing
// zero. Rounding is half up on the exact binary value.
void decompose(float magnitude, std::string& digits, int& exponent) {
  if (magnitude == 0) {
    digits = "0";
    exponent = 0;
    return;
  }
  // A float's exact decimal expansion has fewer than 120 significant digits.
  char text[160];
  std::snprintf(text, sizeof text, "%.119e", static_cast<double>(magnitude));
  std::string all;
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p != '.') all += *p;
  }
  int leadExponent = std::atoi(p + 1);  // value = 0.d1d2... * 10^(leadExponent + 1)
  digits = all.substr(0, kDigits);
  if (all[kDigits] >= '5') {
    int i = kDigits - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++leadExponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = leadExponent - static_cast<int>(digits.size()) + 1;
}

}  // namespace

std::string formatNumber(float value) {
  std::string text = std::signbit(value) && value != 0 ? "-" : " ";
  std::string digits;
  int e = 0;
  decompose(std::fabs(value), digits, e);
  int n = static_cast<int>(digits.size());
  if (n + e <= kDigits && e >= -kDigits) {
    if (n + e >= 1) {
      if (e >= 0) {
        text += digits + std::string(e, '0');
      } else {
        text += digits.substr(0, n + e) + "." + digits.substr(n + e);
      }
    } else {
      text += "." + std::string(-(n + e), '0') + digits;
    }
  } else {
    text += digits.substr(0, 1);
    if (n > 1) text += "." + digits.substr(1);
    int shown = e + n - 1;
    char exponent[16];
    std::snprintf(exponent, sizeof exponent, "E%c%02d", shown < 0 ? '-' : '+', std::abs(shown));
    text += exponent;
  }
  return text + " ";
}
