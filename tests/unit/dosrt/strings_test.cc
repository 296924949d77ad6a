/*
 * Pins down the string functions at their edges: positions count from 1, searching is
 * case-sensitive, and counts that run past the end are cut to what is there. Negative counts,
 * positions below 1 and a joined text beyond 32767 bytes raise error 5. Failing calls go through
 * errorOf, which turns the thrown BasicError into a number to compare; the other calls compare the
 * returned or changed string directly.
 */
#include "dosrt/strings.h"

#include <gtest/gtest.h>

namespace {

// Takes a plain function pointer, so only lambdas without captures fit. 0 means that nothing was
// thrown; exceptions other than BasicError pass through.
int errorOf(void (*operation)()) {
  try {
    operation();
  } catch (const BasicError& e) {
    return e.number;
  }
  return 0;
}

TEST(Strings, Searching) {
  EXPECT_EQ(findText("ABC", ""), 1);
  EXPECT_EQ(findText("", "A"), 0);
  // An empty key is found at 1 in "ABC", but empty text has no position 1.
  EXPECT_EQ(findText("", ""), 0);
  EXPECT_EQ(findText("ABCABC", "CA"), 3);
  EXPECT_EQ(findText("abc", "B"), 0);
}

TEST(Strings, Parts) {
  EXPECT_EQ(leftPart("NAME", 0), "");
  EXPECT_EQ(leftPart("NAME", 9), "NAME");
  EXPECT_EQ(rightPart("32424232", 8), "32424232");
  EXPECT_EQ(rightPart("AB", 8), "AB");
  // A start past the end gives an empty string here, while overwriteAt fails with 5 for such a
  // position.
  EXPECT_EQ(midPart("ABC", 4), "");
  EXPECT_EQ(midPart("ABC", 4, 2), "");
  EXPECT_EQ(midPart("ABC", 3), "C");
  EXPECT_EQ(midPart("ABC", 2, 0), "");
  EXPECT_EQ(midPart("ABC", 1, 0), "");
  EXPECT_EQ(midPart("ABCDE", 2, 3), "BCD");
  EXPECT_EQ(errorOf([] { leftPart("NAME", -1); }), 5);
  EXPECT_EQ(errorOf([] { rightPart("NAME", -1); }), 5);
  EXPECT_EQ(errorOf([] { midPart("ABC", 0); }), 5);
  EXPECT_EQ(errorOf([] { midPart("ABC", 1, -1); }), 5);
}

TEST(Strings, OverwriteKeepsLength) {
  std::string name = "2424232";
  overwriteAt(name, 1, 1, "!");
  EXPECT_EQ(name, "!424232");
  std::string one = "A";
  overwriteAt(one, 1, 1, "XY");
  EXPECT_EQ(one, "X");
  std::string two = "AB";
  // Three bytes are asked for, but "AB" has only one place from position 2 on, so one X goes in.
  overwriteAt(two, 2, 3, "XYZ");
  EXPECT_EQ(two, "AX");
  EXPECT_EQ(errorOf([] {
              std::string s = "AB";
              overwriteAt(s, 3, 1, "X");
            }),
            5);
  EXPECT_EQ(errorOf([] {
              std::string s;
              overwriteAt(s, 1, 1, "!");
            }),
            5);
}

TEST(Strings, CaseAndBlanks) {
  EXPECT_EQ(trimLeft("  a b  "), "a b  ");
  EXPECT_EQ(trimRight("  a b  "), "  a b");
  EXPECT_EQ(trimLeft("\ta"), "\ta");
  EXPECT_EQ(trimRight("a\t"), "a\t");
  EXPECT_EQ(trimLeft("   "), "");
  EXPECT_EQ(trimRight("   "), "");
}

// '@' and '`', like '[' and '{', differ only in bit 0x20, just as 'A' and 'a' do, so case folding
// must be limited to letters.
TEST(Strings, StartsWithKey) {
  struct {
    const char* s;
    const char* key;
    bool starts;
  } cases[] = {
      {"From: x", "from", true}, {"FROM", "from", true},   {"fRoM:", "from:", true},
      {"Fro", "from", false},    {" From", "from", false}, {"", "from", false},
      {"@x", "`x", false},       {"[", "{", false},        {"*****", "*****", true},
      {"\x8E", "\x8E", true},    {"anything", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(startsWithKey(c.s, c.key), c.starts) << c.s << " " << c.key;
}

TEST(Strings, RepeatAndJoin) {
  EXPECT_EQ(repeatChar(30, "-"), std::string(30, '-'));
  EXPECT_EQ(repeatChar(3, "xy"), "xxx");
  EXPECT_EQ(repeatChar(0, "-"), "");
  EXPECT_EQ(errorOf([] { repeatChar(3, ""); }), 5);
  EXPECT_EQ(errorOf([] { repeatChar(-1, "-"); }), 5);
  EXPECT_EQ(join({"a", "", "bc"}), "abc");
  // 32760 + 7 = 32767 bytes still fit; 32761 + 7 = 32768 do not.
  std::string big(32760, 'x');
  EXPECT_EQ(join({big, "1234567"}).size(), 32767u);
  // Static, so that the lambda can use it without a capture.
  static std::string bigger(32761, 'x');
  EXPECT_EQ(errorOf([] { join({bigger, "1234567"}); }), 5);
}

TEST(Strings, MoreEdges) {
  EXPECT_EQ(findText("AB", "ABC"), 0);
  // The explicit lengths keep the NUL bytes, at which a plain literal would be cut.
  EXPECT_EQ(findText(std::string("A\0B", 3), std::string("\0B", 2)), 2);
  EXPECT_EQ(midPart("ABC", 1, 9), "ABC");
  EXPECT_EQ(midPart("ABC", 2, 9), "BC");
  EXPECT_EQ(midPart("", 1), "");
  // The negative length fails even though a start past the end alone would give "".
  EXPECT_EQ(errorOf([] { midPart("ABC", 5, -1); }), 5);
  EXPECT_EQ(rightPart("NAME", 0), "");
  std::string name = "ABC";
  overwriteAt(name, 2, 0, "XY");
  EXPECT_EQ(name, "ABC");
  overwriteAt(name, 3, 5, "");
  EXPECT_EQ(name, "ABC");
  EXPECT_EQ(errorOf([] {
              std::string s = "AB";
              overwriteAt(s, 0, 1, "X");
            }),
            5);
  EXPECT_EQ(errorOf([] {
              std::string s = "AB";
              overwriteAt(s, 1, -1, "X");
            }),
            5);
  // Only blanks are trimmed, so a line end also shields the blanks behind it.
  EXPECT_EQ(trimLeft("\r\n a"), "\r\n a");
  EXPECT_EQ(trimRight("a \r\n"), "a \r\n");
  EXPECT_EQ(trimLeft(""), "");
}

}  // namespace
