// The separator lines that divide a digest's messages: the six exact ones,
// and with every format on the wider test, which takes padding and the
// Mailman 2.0 line too; and the separator line and its empty line taken by
// their bytes, against the lines read one by one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "conversion/message_splitting.h"
#include "fake_disk_test.h"
#include "textio/text_input.h"

namespace {

std::string equalsInQuotedPrintable() {
  std::string line;
  for (int i = 0; i < 25; ++i) line += "=3D";
  return line + "=";
}

TEST(Separators, Table) {
  struct {
    std::string line;
    bool separator;
    bool wider;  // with every format on
  } cases[] = {
      {std::string(30, '-'), true, true},
      {std::string(70, '-'), true, true},
      {std::string(76, '='), true, true},
      {equalsInQuotedPrintable(), true, true},
      {"=3D", true, true},
      {std::string(72, '_'), true, true},
      {std::string(29, '-'), false, false},
      {std::string(31, '-'), false, false},
      {std::string(69, '-'), false, false},
      {std::string(75, '='), false, false},
      {std::string(77, '='), false, false},
      {std::string(71, '_'), false, false},
      {std::string(73, '_'), false, false},
      {"=3d", false, false},
      {"=3D=", false, false},
      {std::string(30, '-') + " ", false, true},
      {std::string(30, '-') + " \t ", false, true},
      {" " + std::string(30, '-'), false, false},
      {std::string(72, '_') + "\t", false, true},
      {"--__--__--", false, true},
      {"--__--__-- ", false, true},
      {"--__--__", false, false},
      {"-- End --", false, false},
      {std::string(128, '-'), false, false},
      {"", false, false},
      {"   ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSeparator(c.line), c.separator) << "'" << c.line << "'";
    EXPECT_EQ(isWiderSeparator(c.line), c.wider) << "'" << c.line << "'";
  }
}

// The separators are compared a word at a time: a line that differs from
// one in any single byte, in whichever word, is text.
TEST(Separators, OneByteOff) {
  const std::string separators[] = {std::string(30, '-'),
                                    std::string(70, '-'),
                                    std::string(76, '='),
                                    equalsInQuotedPrintable(),
                                    "=3D",
                                    std::string(72, '_')};
  for (const std::string& separator : separators) {
    ASSERT_TRUE(isSeparator(separator)) << "'" << separator << "'";
    for (size_t at = 0; at < separator.size(); ++at) {
      for (char other : {'x', '=', '-'}) {
        if (other == separator[at]) continue;
        std::string line = separator;
        line[at] = other;
        EXPECT_FALSE(isSeparator(line)) << "'" << line << "'";
        EXPECT_FALSE(isWiderSeparator(line)) << "'" << line << "'";
      }
    }
  }
}

}  // namespace

// The body pass takes the separator line after a run, and most often the
// empty line after it, by their bytes (takeSeparatorAhead), and so the
// rule line that may follow a separator (takeRuleAhead); their plain form
// is each line read and then looked at. Each case
// comes after a first line that the test reads, as the body pass always
// has, in a file read in 512-byte blocks with CR LF line ends and on
// standard input with LF ones.
class SeparatorAhead : public FakeStreamsTest {
 protected:
  // The file or the message on standard input, its first line read.
  void open(TextInput& in, bool lineFeed, const std::string& bytes, std::optional<size_t> piece,
            bool held) {
    if (lineFeed) {
      streams = FakeStreams();
      streams.input = bytes;
      streams.pieceSize = piece;
      in.openStandardInput();
    } else {
      fake.addFile("/IN.TXT", bytes);
      in.open("IN.TXT");
    }
    if (held) in.hold();
    in.readLine();
  }
};

// Every line left, read one by one.
std::vector<std::string> linesLeft(TextInput& in) {
  std::vector<std::string> lines;
  while (!in.atEnd()) lines.emplace_back(in.readLine());
  return lines;
}

struct AheadCase {
  const char* label;
  // The lines after the first line "Text". Each "\n" of them is the mode's
  // line end (CR LF, or LF), each "\r" a lone CR.
  std::string lines;
  int taken;       // how many lines takeSeparatorAhead takes with the empty line
  int takenAlone;  // and without it
  bool rule;       // whether takeRuleAhead takes the first
};

std::string withLineEnds(const std::string& lines, bool lineFeed) {
  std::string bytes;
  for (char c : lines) bytes += c == '\n' && !lineFeed ? "\r\n" : std::string(1, c);
  return bytes;
}

// The ways the fast paths are asked: the separator with its empty line,
// the separator alone, and a rule line after a separator.
enum class Ask { separatorAndEmptyLine, separatorAlone, ruleLine };

TEST_F(SeparatorAhead, TakesWhatTheLinesReadOneByOneGive) {
  const std::string underscores(72, '_');
  const std::string encodedEquals = equalsInQuotedPrintable();
  const std::string separators[] = {
      std::string(30, '-'), std::string(70, '-'), std::string(76, '='), encodedEquals, "=3D",
      underscores};
  std::vector<AheadCase> cases = {
      {"no line after the first", "", 0, 0, false},
      {"an empty line", "\nFrom: x\n", 0, 0, false},
      {"a plain line", "plain\n", 0, 0, false},
      {"dashes without their line end at the end", std::string(30, '-'), 0, 0, false},
      {"-- End --", "-- End --\n\n", 0, 0, false},
      {"the Mailman line", "--__--__--\n\nFrom: x\n", 0, 0, false},
      {"a padded separator", std::string(30, '-') + " \n\nFrom: x\n", 0, 0, false},
      {"a padded rule line", underscores + "\t\nText\n\n", 0, 0, false},
      {"a tab in a line of dashes", std::string(15, '-') + "\t" + std::string(14, '-') + "\n\n", 0,
       0, false},
      {"a NUL in a line of dashes", std::string(15, '-') + '\0' + std::string(15, '-') + "\n\n", 0,
       0, false},
      {"a Ctrl-Z after the dashes", std::string(30, '-') + "\x1a\n\n", 0, 0, false},
      {"a Ctrl-Z after the separator", std::string(30, '-') + "\n\x1a\n", 1, 1, false},
      {"a Ctrl-Z after the rule line", underscores + "\n\x1a\n", 1, 1, true},
      {"a lone CR after the dashes", std::string(30, '-') + "\rFrom: x\n", 0, 0, false},
      {"a lone CR after the rule line", underscores + "\rText\n\n", 0, 0, false},
      {"a lone CR as the empty line", std::string(30, '-') + "\n\rFrom: x\n", 1, 1, false},
      {"a separator twice", std::string(30, '-') + "\n" + std::string(30, '-') + "\n\n", 1, 1,
       false},
      {"a separator at the end", std::string(70, '-') + "\n", 1, 1, false},
      {"a separator, an empty line at the end", std::string(70, '-') + "\n\n", 2, 1, false},
      {"the rule line of equals signs decoded", std::string(76, '=') + "\nText\n\n", 1, 1, false},
  };
  for (int dashes : {1, 2, 29, 31, 69, 71, 128}) {
    cases.push_back({"a line of dashes that is no separator",
                     std::string(static_cast<size_t>(dashes), '-') + "\n\nFrom: x\n", 0, 0, false});
  }
  for (const std::string& separator : separators) {
    bool rule = separator == underscores || separator == encodedEquals;
    cases.push_back({"a separator, an empty line", separator + "\n\nFrom: x\n", 2, 1, rule});
    cases.push_back({"a separator, a line of text", separator + "\nText\n\n", 1, 1, rule});
    for (size_t at = 0; at < separator.size(); ++at) {
      std::string line = separator;
      line[at] = line[at] == '-' ? '=' : '-';
      cases.push_back({"a separator with a byte changed", line + "\n\nFrom: x\n", 0, 0, false});
    }
  }
  for (const AheadCase& c : cases) {
    for (bool lineFeed : {false, true}) {
      std::string bytes = withLineEnds("Text\n" + c.lines, lineFeed);
      for (std::optional<size_t> piece : {std::optional<size_t>(), std::optional<size_t>(3)}) {
        for (bool held : {false, true}) {
          if (held && !lineFeed) continue;  // only a filter's message is held
          TextInput plain;
          open(plain, lineFeed, bytes, piece, held);
          std::vector<std::string> expected = linesLeft(plain);
          for (Ask ask : {Ask::separatorAndEmptyLine, Ask::separatorAlone, Ask::ruleLine}) {
            std::string label = std::string(c.label) + (lineFeed ? ", LF" : ", CR LF") +
                                (piece ? ", in pieces" : "") + (held ? ", held" : "") +
                                (ask == Ask::separatorAlone ? ", the separator alone"
                                 : ask == Ask::ruleLine     ? ", a rule line"
                                                            : "") +
                                ": " + ::testing::PrintToString(bytes);
            TextInput in;
            open(in, lineFeed, bytes, piece, held);
            std::vector<std::string> got;
            int taken;
            int expectedTaken;
            if (ask == Ask::ruleLine) {
              bool underscoreRule = false;
              taken = takeRuleAhead(in, underscoreRule) ? 1 : 0;
              if (taken == 1) got.push_back(underscoreRule ? underscores : encodedEquals);
              expectedTaken = c.rule ? 1 : 0;
            } else {
              std::string_view line;
              taken = takeSeparatorAhead(in, line, ask == Ask::separatorAndEmptyLine);
              if (taken >= 1) {
                EXPECT_TRUE(isSeparator(line)) << label;
                got.emplace_back(line);
              }
              if (taken == 2) got.emplace_back();
              expectedTaken = ask == Ask::separatorAndEmptyLine ? c.taken : c.takenAlone;
            }
            EXPECT_EQ(in.linesRead(), static_cast<size_t>(1 + taken)) << label;
            if (!piece && !held) {
              EXPECT_EQ(taken, expectedTaken) << label;
            } else if (held) {
              EXPECT_EQ(taken, 0) << label;
            }
            for (std::string& rest : linesLeft(in)) got.push_back(std::move(rest));
            EXPECT_EQ(got, expected) << label;
          }
        }
      }
    }
  }
}

// In a file read in 512-byte blocks, the separator and the empty line
// after it are taken only as far as the bytes read hold them whole; the
// rest is read as ever.
TEST_F(SeparatorAhead, StopsAtTheEndOfTheBytesRead) {
  const std::string dashes(30, '-');
  struct {
    size_t firstLine;  // bytes of the first line, before its CR LF
    int taken;
  } cases[] = {
      {500, 0},  // the dashes lie across the block's end
      {479, 0},  // their CR ends the block
      {478, 1},  // they end the block, the empty line begins the next
      {477, 1},  // the empty line's CR ends the block
      {476, 2},
  };
  for (const auto& c : cases) {
    std::string bytes = std::string(c.firstLine, 'x') + "\r\n" + dashes + "\r\n\r\nFrom: x\r\n";
    TextInput in;
    open(in, false, bytes, std::nullopt, false);
    std::string_view line;
    EXPECT_EQ(takeSeparatorAhead(in, line, true), c.taken) << c.firstLine;
    std::vector<std::string> got = {std::string(c.firstLine, 'x')};
    if (c.taken >= 1) got.emplace_back(line);
    if (c.taken == 2) got.emplace_back();
    for (std::string& rest : linesLeft(in)) got.push_back(std::move(rest));
    EXPECT_EQ(got, (std::vector<std::string>{std::string(c.firstLine, 'x'), dashes, "", "From: x"}))
        << c.firstLine;
    EXPECT_EQ(in.linesRead(), 4u) << c.firstLine;
  }
}
