/*
 * Checks the text formatNumber gives for single-precision values: at most seven significant
 * digits, without trailing zeros, in plain or exponent form, between a sign place and a final
 * blank.
 */
#include "dosrt/number_format.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

struct NumberCase {
  float value;
  // Plain form reaches up to 9999999 and down to seven decimal places, as in .0000012; .00000015
  // would need eight, so it becomes 1.5E-07.
  const char* text;
};

TEST(NumberFormat, Table) {
  const NumberCase cases[] = {
      {0.0f, " 0 "},
      {3.0f, " 3 "},
      {-3.0f, "-3 "},
      {12.0f, " 12 "},
      {100.0f, " 100 "},
      {1200.0f, " 1200 "},
      {1234567.0f, " 1234567 "},
      {9999999.0f, " 9999999 "},
      {12345678.0f, " 1.234568E+07 "},
      {12345670.0f, " 1.234567E+07 "},
      {10000000.0f, " 1E+07 "},
      {16777216.0f, " 1.677722E+07 "},
      {12.5f, " 12.5 "},
      {0.5f, " .5 "},
      {-0.05f, "-.05 "},
      {0.0123f, " .0123 "},
      {0.1234567f, " .1234567 "},
      {0.01234567f, " 1.234567E-02 "},
      {0.0000001f, " .0000001 "},
      {0.0000012f, " .0000012 "},
      {0.00000015f, " 1.5E-07 "},
      {0.1f, " .1 "},
      {1.0f / 3.0f, " .3333333 "},
      {-1e20f, "-1E+20 "},
      {1e-10f, " 1E-10 "},
      {FLT_MAX, " 3.402823E+38 "},
      {FLT_TRUE_MIN, " 1.401298E-45 "},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(formatNumber(c.value), c.text) << c.value;
  }
}

// Negative zero equals 0 but has its sign bit set; a sign taken from that bit would print a minus.
TEST(NumberFormat, NegativeZeroHasNoSign) { EXPECT_EQ(formatNumber(-0.0f), " 0 "); }

TEST(NumberFormat, SeventhDigitRoundsHalfUp) {
  // Each value is exact in single precision: the dropped part is exactly a half.
  EXPECT_EQ(formatNumber(1234566.5f), " 1234567 ");
  // Rounding half to even would give 1234566 here. Halves go away from zero for either sign.
  EXPECT_EQ(formatNumber(-1234566.5f), "-1234567 ");
  EXPECT_EQ(formatNumber(1234567.5f), " 1234568 ");
  EXPECT_EQ(formatNumber(8388607.5f), " 8388608 ");
  // Just below a half goes down.
  EXPECT_EQ(formatNumber(99999.9921875f), " 99999.99 ");
  EXPECT_EQ(formatNumber(0.99999994f), " .9999999 ");
}

TEST(NumberFormat, SevenNinesCarryIntoOneDigitMore) {
  // These powers of ten are a little below the power in single precision.
  EXPECT_EQ(formatNumber(0.01f), " .01 ");
  EXPECT_EQ(formatNumber(0.00001f), " .00001 ");
  EXPECT_EQ(formatNumber(1e-8f), " 1E-08 ");
  // 1e11f is 99999997952, so its digits 9999999 round up to 10000000, which must become 1 with the
  // exponent raised from 10 to 11.
  EXPECT_EQ(formatNumber(1e11f), " 1E+11 ");
}

}  // namespace
