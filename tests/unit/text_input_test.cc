/*
 * Checks how TextInput splits a file on the fake disk into lines, and how it reads the disk to do
 * so. A table of small files covers line ends, NULs, Ctrl-Z and block edges; one shared test runs
 * each entry through open, atEnd and readLine. The remaining tests cover large files, the longest
 * line, failures and handles. The fake disk records the read calls and open handles, so block
 * sizes and leaks can be checked as well as the text.
 */
#include "textio/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_disk_test.h"

namespace {

using namespace std::string_literals;

using TextInputTest = FakeDiskTest;

struct LineCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest prints a parameter with this operator, so a failing case shows its label instead of a
// dump of the object.
std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.label; }

// With one more byte this fills a block of 512, so the line end can be split between two blocks.
// It must stand before kLineCases, which copies it during initialization in order of definition.
const std::string k511(511, 'x');

// The s suffix keeps NUL bytes that a plain literal would lose. "\x1a" stands apart from a
// following D or A because the hex escape would otherwise take that letter as another digit.
const LineCase kLineCases[] = {
    {"empty file", "", {}},
    {"CR LF ends lines", "A\r\nB\r\n", {"A", "B"}},
    {"no final line end", "A\r\nB", {"A", "B"}},
    {"empty line after a line", "A\r\n\r\n", {"A", ""}},
    {"lone CR ends lines", "A\rB\r", {"A", "B"}},
    {"lone LF stays in the line", "A\nB\r\n", {"A\nB"}},
    {"CR right after LF stays", "A\n\rB\r\n", {"A\n\rB"}},
    {"CR after several LFs stays", "A\n\n\rB\r\n", {"A\n\n\rB"}},
    {"LF after CR LF starts the next line", "A\r\n\nB\r\n", {"A", "\nB"}},
    {"NUL dropped", "A\0B\r\n"s, {"AB"}},
    {"line of NULs only", "\0\0\r\nB\r\n"s, {"", "B"}},
    {"Ctrl-Z after a line end",
     "A\r\n\x1a"
     "D\r\n",
     {"A"}},
    {"Ctrl-Z right after a byte",
     "A\x1a"
     "D\r\n",
     {"A"}},
    {"Ctrl-Z after a lone CR",
     "A\r\x1a"
     "D",
     {"A"}},
    {"Ctrl-Z first",
     "\x1a"
     "A\r\n",
     {}},
    {"line of 255 bytes", std::string(255, 'x') + "\r\nB\r\n", {std::string(255, 'x'), "B"}},
    {"line of 256 bytes", std::string(256, 'x') + "\r\nB\r\n", {std::string(256, 'x'), "B"}},
    {"line of 32766 bytes", std::string(32766, 'x') + "\r\nB\r\n", {std::string(32766, 'x'), "B"}},
    {"line of 32766 bytes at the end", std::string(32766, 'x'), {std::string(32766, 'x')}},
    {"CR ends a block, LF begins the next", k511 + "\r\nB\r\n", {k511, "B"}},
    {"CR ends a block, a byte begins the next", k511 + "\rB\r\n", {k511, "B"}},
    {"CR as the last byte of a full block", k511 + "\r", {k511}},
    {"LF ends a block, CR begins the next", k511 + "\n\rB\r\n", {k511 + "\n\rB"}},
};

class LineReading : public TextInputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineReading, GivesTheLinesThenTheEnd) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  TextInput in;
  in.open("IN.TXT");
  for (const std::string& line : c.lines) {
    // A failed check must stop the test here, since readLine throws at the end of the file.
    ASSERT_FALSE(in.atEnd());
    EXPECT_EQ(in.readLine(), line);
  }
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(in.atEnd());  // it stays at the end and consumes nothing
  // The failed read must leave the reader at its end, as the next line checks.
  EXPECT_EQ(errorOf([&] { in.readLine(); }), kInputPastEnd);
  EXPECT_TRUE(in.atEnd());
}

INSTANTIATE_TEST_SUITE_P(Input, LineReading, ::testing::ValuesIn(kLineCases));

// Long lines far into a file, after the buffer has filled many times over,
// and NUL bytes scattered through lines and across block ends: every line
// comes back whole, without the NULs.
TEST_F(TextInputTest, LongLinesAndNulsAnywhereInALargeFile) {
  std::vector<std::string> lines;
  std::string bytes;
  unsigned seed = 1;
  auto next = [&seed](unsigned range) {
    // Unsigned arithmetic wraps, so every run builds the same file. The upper bits are used
    // because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  };
  while (bytes.size() < 400000) {
    // About one line in ten is long: at most 30000 + 2766 = 32766 bytes, the longest that can be
    // read.
    size_t length = next(10) == 0 ? 30000 + next(2767) : next(90);
    std::string line;
    for (size_t i = 0; i < length; ++i) line += static_cast<char>('a' + next(26));
    lines.push_back(line);
    for (char c : line) {
      // A run of up to 699 NULs can fill a whole block of 512. The NULs must not count towards the
      // line limit, which the raw bytes of a long line can far exceed.
      if (next(50) == 0) bytes += std::string(next(700), '\0');
      bytes += c;
    }
    bytes += "\r\n";
  }
  fake.addFile("/IN.TXT", bytes);
  TextInput in;
  in.open("IN.TXT");
  for (size_t i = 0; i < lines.size(); ++i) {
    ASSERT_FALSE(in.atEnd()) << "line " << i;
    ASSERT_EQ(in.readLine(), lines[i]) << "line " << i;
  }
  EXPECT_TRUE(in.atEnd());
}

TEST_F(TextInputTest, LineOf32767BytesFails) {
  // The line is too long whether a line end follows or the file stops there.
  for (const std::string& tail : {"\r\nB\r\n"s, ""s}) {
    fake.addFile("/IN.TXT", std::string(32767, 'x') + tail);
    TextInput in;
    in.open("IN.TXT");
    EXPECT_EQ(errorOf([&] { in.readLine(); }), kIllegalFunctionCall) << "tail " << tail.size();
  }
}

TEST_F(TextInputTest, ReadingWithoutEndTestFailsAtTheEnd) {
  fake.addFile("/IN.TXT", "A\r\n");
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_EQ(errorOf([&] { in.readLine(); }), kInputPastEnd);
}

TEST_F(TextInputTest, ReadsInBlocksOf512Bytes) {
  std::string bytes;
  while (bytes.size() < 5000) bytes += "Line of mail text\r\n";
  // The text repeats every 19 bytes: 263 lines make 4997, and the cut at 5000 leaves "Lin" as a
  // last line without an end.
  bytes.resize(5000);
  fake.addFile("/IN.TXT", bytes);
  TextInput in;
  in.open("IN.TXT");
  std::string all = std::string(in.readLine()) + "\r\n";
  ASSERT_EQ(fake.reads.size(), 1u) << "one line needs only the first block";
  while (!in.atEnd()) all += std::string(in.readLine()) + "\r\n";
  EXPECT_TRUE(all == bytes + "\r\n");  // the last line has no line end of its own
  size_t withData = 0, empty = 0;
  for (const FakeDisk::ReadCall& read : fake.reads) {
    // The last request too asks for a full block, though only 392 bytes remain.
    EXPECT_EQ(read.asked, kBlockSize);
    (read.got > 0 ? withData : empty)++;
  }
  EXPECT_EQ(withData, 10u);  // 9 full blocks and 392 bytes
  // The short block may already show the end, or one more read that gives nothing may find it;
  // both are accepted.
  EXPECT_LE(empty, 1u);
}

TEST_F(TextInputTest, NothingAfterCtrlZIsRead) {
  fake.addFile("/IN.TXT", "A\x1a" + std::string(3000, 'D'));
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_TRUE(in.atEnd());
  // The file has 3002 bytes, or six blocks, but the Ctrl-Z in the first one ends the reading.
  EXPECT_EQ(fake.reads.size(), 1u);
}

TEST_F(TextInputTest, OpenFailures) {
  fake.addDirectory("/MAIL");
  struct {
    const char* name;
    int error;
  } cases[] = {
      {"", kBadFileNameOrNumber},
      {"ABSENT.TXT", kFileNotFound},
      {"NODIR\\IN.TXT", kPathNotFound},
      {"MAIL", kPathFileAccessError},
  };
  for (const auto& c : cases) {
    TextInput in;
    EXPECT_EQ(errorOf([&] { in.open(c.name); }), c.error) << c.name;
  }
  // Neither a failed open nor the reader destroyed after it may leave a handle behind.
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST_F(TextInputTest, CloseGivesTheHandleBack) {
  fake.addFile("/IN.TXT", "A\r\n");
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(fake.openHandles(), 1u);
  in.close();
  in.close();  // closing a closed file does nothing
  EXPECT_EQ(fake.openHandles(), 0u);
}

}  // namespace
