#include "textio/text_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dosrt/streams.h"
#include "fake_disk_test.h"
#include "fake_streams.h"

namespace {

using namespace std::string_literals;

using TextInputTest = FakeDiskTest;

struct LineCase {
  const char* label;
  std::string bytes;
  std::vector<std::string> lines;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.label; }

const std::string k511(511, 'x');

// Every line, each taken by takeLineInBuffer where it can, else by atEnd and
// readLine, and how many were counted as read.
std::pair<std::vector<std::string>, size_t> linesWholeTaken(TextInput& in) {
  std::vector<std::string> lines;
  for (std::string_view line;;) {
    if (in.takeLineInBuffer(line)) {
      lines.emplace_back(line);
    } else if (in.atEnd()) {
      return {lines, in.linesRead()};
    } else {
      lines.emplace_back(in.readLine());
    }
  }
}

// Every line, taken in batches by takeLinesInBuffer where it can, each
// batch stopped by its take after stopAfter lines (never when 0), else by
// atEnd and readLine, and how many were counted as read; with readOn, a
// batch that stops before a line that the bytes read do not end reads on
// in place first, as the header scan does. A batch counts the lines it
// gave its take, each of them without a control byte. The first atEnd
// reads the first block, so that the first lines may come in a batch too.
std::pair<std::vector<std::string>, size_t> linesTakenInBatches(TextInput& in, size_t stopAfter,
                                                                bool readOn) {
  std::vector<std::string> lines;
  if (in.atEnd()) return {lines, in.linesRead()};
  for (;;) {
    size_t given = 0, before = in.linesRead();
    size_t taken = in.takeLinesInBuffer([&](std::string_view line) {
      EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
        return static_cast<unsigned char>(c) < 32;
      })) << ::testing::PrintToString(std::string(line));
      lines.emplace_back(line);
      return ++given != stopAfter;
    });
    EXPECT_EQ(taken, given);
    EXPECT_EQ(in.linesRead(), before + taken);
    if (taken != 0 && taken == stopAfter) continue;  // its take stopped it
    if (readOn && in.readOnInPlace()) continue;
    if (in.atEnd()) return {lines, in.linesRead()};
    lines.emplace_back(in.readLine());
  }
}

// What a skip from line `from` of these lines leaves: the lines after the
// first empty one at or after it (none when there is none), and how many
// lines are read by then.
std::pair<std::vector<std::string>, size_t> afterSkip(const std::vector<std::string>& lines,
                                                      size_t from) {
  size_t end = from;
  while (end < lines.size() && !lines[end].empty()) ++end;
  if (end == lines.size()) return {{}, lines.size()};
  return {{lines.begin() + static_cast<std::ptrdiff_t>(end) + 1, lines.end()}, end + 1};
}

// The lines read after `from` lines and a skip, and how many were read
// before the lines after it.
std::pair<std::vector<std::string>, size_t> readAfterSkip(TextInput& in, size_t from) {
  for (size_t i = 0; i < from && !in.atEnd(); ++i) in.readLine();
  in.skipToEmptyLine();
  size_t read = in.linesRead();
  std::vector<std::string> rest;
  while (!in.atEnd()) rest.emplace_back(in.readLine());
  return {rest, read};
}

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
    {"tabs and other control bytes stay",
     "A\tB\x01\x1b\x1f"
     "C\r\nD\r\n",
     {"A\tB\x01\x1b\x1f"
      "C",
      "D"}},
    {"control bytes on both sides of 16 bytes",
     std::string(14, 'x') + "\t\x02\x03" + std::string(14, 'y') + "\x7f\r\n",
     {std::string(14, 'x') + "\t\x02\x03" + std::string(14, 'y') + "\x7f"}},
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
    {"three lines of 32766 bytes, more than the buffer holds",
     std::string(32766, 'x') + "\r\n" + std::string(32766, 'y') + "\r\n" + std::string(32766, 'z'),
     {std::string(32766, 'x'), std::string(32766, 'y'), std::string(32766, 'z')}},
    {"CR ends a block, LF begins the next", k511 + "\r\nB\r\n", {k511, "B"}},
    {"CR ends a block, a byte begins the next", k511 + "\rB\r\n", {k511, "B"}},
    {"CR as the last byte of a full block", k511 + "\r", {k511}},
    {"an empty line's CR ends a block",
     std::string(509, 'x') + "\r\n\r\nB\r\n",
     {std::string(509, 'x'), "", "B"}},
    {"LF ends a block, CR begins the next", k511 + "\n\rB\r\n", {k511 + "\n\rB"}},
};

class LineReading : public TextInputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineReading, GivesTheLinesThenTheEnd) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  TextInput in;
  in.open("IN.TXT");
  for (const std::string& line : c.lines) {
    ASSERT_FALSE(in.atEnd());
    EXPECT_EQ(in.readLine(), line);
  }
  EXPECT_TRUE(in.atEnd());
  EXPECT_TRUE(in.atEnd());  // it stays at the end and consumes nothing
  EXPECT_EQ(errorOf([&] { in.readLine(); }), kInputPastEnd);
  EXPECT_TRUE(in.atEnd());
}

// The same lines when runs of plain lines are taken before each readLine,
// as the body pass does: a run holds whole lines with their CR LFs.
TEST_P(LineReading, RunsOfPlainLinesAndReadLineGiveTheSameLines) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  TextInput in;
  in.open("IN.TXT");
  std::vector<std::string> lines;
  while (!in.atEnd()) {
    std::string_view run = in.takePlainLines();
    for (size_t end; !run.empty(); run.remove_prefix(end + 2)) {
      end = run.find("\r\n");
      ASSERT_NE(end, std::string_view::npos);
      lines.emplace_back(run.substr(0, end));
    }
    if (!in.atEnd()) lines.emplace_back(in.readLine());
  }
  EXPECT_EQ(lines, c.lines);
}

// The same lines, and the same count of them, when each line is first
// offered to takeLineInBuffer, as the header scan does: a line it takes is
// one the input had, and at the end of the input it takes none.
TEST_P(LineReading, LinesTakenInBufferGiveTheSameLines) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  TextInput in;
  in.open("IN.TXT");
  std::vector<std::string> lines;
  for (;;) {
    size_t before = in.linesRead();
    std::string_view line;
    if (in.takeLineInBuffer(line)) {
      lines.emplace_back(line);
      EXPECT_EQ(in.linesRead(), before + 1);
      continue;
    }
    EXPECT_EQ(in.linesRead(), before);
    if (in.atEnd()) break;
    lines.emplace_back(in.readLine());
  }
  std::string_view none;
  EXPECT_FALSE(in.takeLineInBuffer(none));
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(in.linesRead(), c.lines.size());
}

// The same lines, and the same count of them, when the lines that lie
// whole in the buffer are taken in batches, as the header scan takes them,
// whether the take goes on or stops after each line or a few; reading on
// in place reads the blocks that readLine reads.
TEST_P(LineReading, LinesTakenInBatchesGiveTheSameLines) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  auto sizes = [&] {
    std::vector<std::pair<size_t, size_t>> all;
    for (const FakeDisk::ReadCall& read : fake.reads) all.emplace_back(read.asked, read.got);
    fake.reads.clear();
    return all;
  };
  {
    TextInput in;
    in.open("IN.TXT");
    while (!in.atEnd()) in.readLine();
  }
  auto readsOfReadLine = sizes();
  for (size_t stopAfter : {0, 1, 2, 3}) {
    for (bool readOn : {false, true}) {
      SCOPED_TRACE(readOn ? "reading on in place" : "");
      TextInput in;
      in.open("IN.TXT");
      EXPECT_EQ(linesTakenInBatches(in, stopAfter, readOn), std::make_pair(c.lines, c.lines.size()))
          << "stopped after " << stopAfter << (readOn ? ", reading on in place" : "");
      EXPECT_EQ(in.takeLinesInBuffer([](std::string_view) { return true; }), 0u);
      EXPECT_FALSE(in.readOnInPlace());
      EXPECT_EQ(sizes(), readsOfReadLine);
    }
  }
}

// The same lines, and the same count of them, when each line is first
// offered to takeEmptyLine, as the body pass does after a separator: it
// takes only empty lines, and each of them, but one whose end it cannot
// see whole, which readLine then gives.
TEST_P(LineReading, EmptyLinesTakenGiveTheSameLines) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  TextInput in;
  in.open("IN.TXT");
  std::vector<std::string> lines;
  while (!in.atEnd()) {
    size_t before = in.linesRead();
    if (in.takeEmptyLine()) {
      lines.emplace_back();
      EXPECT_EQ(in.linesRead(), before + 1);
    } else {
      EXPECT_EQ(in.linesRead(), before);
      lines.emplace_back(in.readLine());
    }
  }
  EXPECT_FALSE(in.takeEmptyLine());
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(in.linesRead(), c.lines.size());
}

// A skip to the next empty line from each line on drops the lines up to it
// and counts them as read.
TEST_P(LineReading, SkipsToTheNextEmptyLine) {
  const LineCase& c = GetParam();
  fake.addFile("/IN.TXT", c.bytes);
  for (size_t from = 0; from <= c.lines.size(); ++from) {
    TextInput in;
    in.open("IN.TXT");
    EXPECT_EQ(readAfterSkip(in, from), afterSkip(c.lines, from)) << "from line " << from;
  }
}

INSTANTIATE_TEST_SUITE_P(Input, LineReading, ::testing::ValuesIn(kLineCases));

// A run goes on across block ends and stops before each line that is not
// plain; readLine takes those, and the next run goes on.
TEST_F(TextInputTest, RunsGoOnAcrossBlockEndsAndStopAtLinesThatAreNotPlain) {
  std::string first = std::string(505, 'a') + "\r\n";  // "across" lies across 512
  fake.addFile("/IN.TXT", first + "across\r\nplain\r\n-dash\r\nnul\0\r\nend\r\n\x1a"s + "x");
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(in.takePlainLines(), first + "across\r\nplain\r\n");
  EXPECT_EQ(in.takePlainLines(), "");
  EXPECT_EQ(in.readLine(), "-dash");
  EXPECT_EQ(in.takePlainLines(), "");
  EXPECT_EQ(in.readLine(), "nul");
  EXPECT_EQ(in.takePlainLines(), "end\r\n");
  EXPECT_TRUE(in.atEnd());
  EXPECT_EQ(in.takePlainLines(), "");
  EXPECT_EQ(fake.reads.size(), 2u);
}

// Wherever a block's end falls around it, a line that is not plain (a
// candidate byte first, a NUL, a lone CR or LF, a Ctrl-Z) is never taken
// into a run, the lines before it are, and runs and readLine together
// give every line.
TEST_F(TextInputTest, RunsAcrossABlockEndStopAtEachLineThatIsNotPlain) {
  struct Stop {
    std::string line;    // as stored, without its CR LF
    std::string asRead;  // as readLine gives it
  };
  const Stop stops[] = {{"-- End --", "-- End --"}, {"=3D", "=3D"},       {"_x", "_x"},
                        {"nul\0x"s, "nulx"},        {"lone\rcr", "lone"}, {"lf\nx", "lf\nx"},
                        {"ctrl-z\x1a", "ctrl-z"}};
  for (const Stop& stop : stops) {
    for (size_t before = 480; before < 530; ++before) {
      std::string plain = std::string(before - 2, 'a') + "\r\n" + "b\tc\r\n";
      std::string bytes = plain + stop.line + "\r\nafter\r\n";
      fake.addFile("/IN.TXT", bytes);
      TextInput in;
      in.open("IN.TXT");
      // The runs until the first line that readLine takes.
      std::string runs;
      std::vector<std::string> lines;
      while (lines.empty() && !in.atEnd()) {
        std::string_view run = in.takePlainLines();
        runs += run;
        if (run.empty()) lines.emplace_back(in.readLine());
      }
      // The runs end at a line end within the plain lines (a CR at a
      // block's last byte ends one before its line), or just before stop.
      ASSERT_LE(runs.size(), plain.size()) << stop.asRead << ", " << before;
      EXPECT_EQ(runs, plain.substr(0, runs.size())) << stop.asRead << ", " << before;
      ASSERT_FALSE(lines.empty());
      if (runs == plain) {
        EXPECT_EQ(lines[0], stop.asRead) << before;
      }
      in.close();
    }
  }
}

// Lines of every length up to two blocks, and lines of more NULs than the
// buffer holds, read one by one and as runs while the buffer fills and
// moves many times: a read moves the buffer once at most, and each line
// stays as it was read until the buffer has moved twice since.
TEST_F(TextInputTest, ALineStaysValidUntilTheBufferMovesTwice) {
  std::string bytes;
  for (int i = 0; bytes.size() < 400000; ++i) {
    bytes += (i % 3 == 0 ? "-" : "") + std::to_string(i) + std::string(i % 1100, 'x') + "\r\n";
    // A line of more NULs than the buffer holds fills it again and again.
    if (i % 200 == 100) bytes += "nul" + std::string(150000, '\0') + "s\r\n";
  }
  fake.addFile("/IN.TXT", bytes);
  TextInput in;
  in.open("IN.TXT");
  struct Held {
    std::string_view line;
    std::string copy;
    size_t moves;
  };
  std::vector<Held> held;
  std::string all;
  while (!in.atEnd()) {
    all += in.takePlainLines();
    if (in.atEnd()) break;
    size_t movesBefore = in.bufferMoves();
    std::string_view line = in.readLine();
    ASSERT_LE(in.bufferMoves() - movesBefore, 1u) << "a read moves the buffer once at most";
    all += std::string(line) + "\r\n";
    std::erase_if(held, [&](const Held& h) { return in.bufferMoves() > h.moves + 1; });
    for (const Held& h : held) ASSERT_EQ(h.line, h.copy);
    held.push_back({line, std::string(line), in.bufferMoves()});
  }
  std::erase(bytes, '\0');
  EXPECT_TRUE(all == bytes);
  EXPECT_GE(in.bufferMoves(), 4u);
  for (const FakeDisk::ReadCall& read : fake.reads) EXPECT_EQ(read.asked, kBlockSize);
}

// Long lines far into a file, after the buffer has filled many times over,
// and NUL bytes scattered through lines and across block ends: every line
// comes back whole, without the NULs.
TEST_F(TextInputTest, LongLinesAndNulsAnywhereInALargeFile) {
  std::vector<std::string> lines;
  std::string bytes;
  unsigned seed = 1;
  auto next = [&seed](unsigned range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  };
  while (bytes.size() < 400000) {
    size_t length = next(10) == 0 ? 30000 + next(2767) : next(90);
    std::string line;
    for (size_t i = 0; i < length; ++i) line += static_cast<char>('a' + next(26));
    lines.push_back(line);
    for (char c : line) {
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

// The data ends, its last line without a line end, at every place around
// the buffer's first move, where the line gathered moves to the front.
TEST_F(TextInputTest, LastLineWithoutItsLineEndAroundABufferMove) {
  std::string first(30000, 'a'), second(30000, 'b');
  for (size_t length = 1; length < 6500; length += 13) {
    std::string last(length, 'c');
    last[length / 2] = '\t';  // a control byte that ends nothing
    fake = FakeDisk();
    fake.addFile("/IN.TXT", first + "\r\n" + second + "\r\n" + last);
    TextInput in;
    in.open("IN.TXT");
    ASSERT_EQ(in.readLine(), first) << length;
    ASSERT_EQ(in.readLine(), second) << length;
    ASSERT_FALSE(in.atEnd()) << length;
    ASSERT_EQ(in.readLine(), last) << length;
    ASSERT_TRUE(in.atEnd()) << length;
  }
}

TEST_F(TextInputTest, LineOf32767BytesFails) {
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
    EXPECT_EQ(read.asked, kBlockSize);
    (read.got > 0 ? withData : empty)++;
  }
  EXPECT_EQ(withData, 10u);  // 9 full blocks and 392 bytes
  EXPECT_LE(empty, 1u);
}

TEST_F(TextInputTest, NothingAfterCtrlZIsRead) {
  fake.addFile("/IN.TXT", "A\x1a" + std::string(3000, 'D'));
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_TRUE(in.atEnd());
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

// A filter's message on standard input, handed over in pieces of a few
// bytes (as a pipe may) or in one.
class FilterInputTest : public FakeStreamsTest {
 protected:
  // The message on standard input, given in pieces of that size.
  void openMessage(TextInput& in, const std::string& bytes, std::optional<size_t> piece) {
    streams = FakeStreams();
    streams.input = bytes;
    streams.pieceSize = piece;
    in.openStandardInput();
  }
  // Every line of the message, each with its end test first.
  std::vector<std::string> lines(const std::string& bytes, std::optional<size_t> piece) {
    TextInput in;
    openMessage(in, bytes, piece);
    std::vector<std::string> found;
    while (!in.atEnd()) found.emplace_back(in.readLine());
    return found;
  }
  // The same, offering each line to takeEmptyLine first.
  std::vector<std::string> linesWithEmptyTaken(const std::string& bytes,
                                               std::optional<size_t> piece) {
    TextInput in;
    openMessage(in, bytes, piece);
    std::vector<std::string> found;
    while (!in.atEnd()) found.emplace_back(in.takeEmptyLine() ? "" : in.readLine());
    return found;
  }
  // The lines, taken whole where takeLineInBuffer can.
  std::pair<std::vector<std::string>, size_t> linesWholeTaken(const std::string& bytes,
                                                              std::optional<size_t> piece) {
    TextInput in;
    openMessage(in, bytes, piece);
    return ::linesWholeTaken(in);
  }
  // The lines taken in batches where takeLinesInBuffer can.
  std::pair<std::vector<std::string>, size_t> linesTakenInBatches(const std::string& bytes,
                                                                  std::optional<size_t> piece,
                                                                  size_t stopAfter, bool readOn) {
    TextInput in;
    openMessage(in, bytes, piece);
    return ::linesTakenInBatches(in, stopAfter, readOn);
  }
  // The lines after `from` lines and a skip to the next empty line.
  std::pair<std::vector<std::string>, size_t> linesAfterSkip(const std::string& bytes,
                                                             std::optional<size_t> piece,
                                                             size_t from) {
    TextInput in;
    openMessage(in, bytes, piece);
    return readAfterSkip(in, from);
  }
  // The same, taking runs of plain lines before each readLine as the body
  // pass does; a run's lines end as the message's do.
  std::vector<std::string> linesWithRuns(const std::string& bytes, std::optional<size_t> piece) {
    TextInput in;
    openMessage(in, bytes, piece);
    std::vector<std::string> found;
    while (!in.atEnd()) {
      std::string_view run = in.takePlainLines();
      std::string_view lineEnd = in.readsLineFeedEnds() ? "\n" : "\r\n";
      for (size_t end; !run.empty(); run.remove_prefix(end + lineEnd.size())) {
        end = run.find(lineEnd);
        if (end == std::string_view::npos) return {"a run without its line end"};
        found.emplace_back(run.substr(0, end));
      }
      if (!in.atEnd()) found.emplace_back(in.readLine());
    }
    return found;
  }
};

// Lines of every length from 1 to 150 bytes, ending in LF and CR LF by
// turns, so that line ends fall at every place of a word of marks, in the
// word after a line's first and past it.
LineCase linesOfEveryLength() {
  LineCase c{"LF mode: lines of every length up to 150 bytes", "", {}};
  for (size_t n = 1; n <= 150; ++n) {
    c.lines.emplace_back(n, static_cast<char>('a' + n % 26));
    c.bytes += c.lines.back() + (n % 2 != 0 ? "\n" : "\r\n");
  }
  return c;
}

const LineCase kFilterLineCases[] = {
    {"LF ends lines", "A\nB\n", {"A", "B"}},
    {"LF mode: CR LF ends lines too", "A\nB\r\nC\n", {"A", "B", "C"}},
    {"LF mode: a lone CR ends a line", "A\nB\rC\n", {"A", "B", "C"}},
    {"LF mode: LF CR is two line ends", "A\n\rB\n", {"A", "", "B"}},
    {"LF mode: empty lines", "A\n\n\nB", {"A", "", "", "B"}},
    {"LF mode: NUL before the LF", "A\0\nB\n"s, {"A", "B"}},
    {"LF mode: NUL between CR and LF", "A\nB\r\0\nC\n"s, {"A", "B", "", "C"}},
    {"LF mode: Ctrl-Z ends the text",
     "A\nB\x1a"
     "C\n",
     {"A", "B"}},
    {"CR LF first: a lone LF stays in its line", "A\r\nB\nC\r\n", {"A", "B\nC"}},
    {"lone CR first: CR LF rules", "A\rB\nC\r", {"A", "B\nC"}},
    {"Ctrl-Z before any line end",
     "A\x1a\n"
     "B\n",
     {"A"}},
    {"no line end at all", "ABC", {"ABC"}},
    {"empty input", "", {}},
    {"a long first line",
     std::string(40000, 'x').replace(30000, 1, "\n") + "\n",
     {std::string(30000, 'x'), std::string(9999, 'x')}},
    {"LF mode: a line of 32766 bytes",
     std::string(32766, 'y') + "\nB\n",
     {std::string(32766, 'y'), "B"}},
    linesOfEveryLength(),
};

TEST_F(FilterInputTest, LinesInEitherMode) {
  for (const LineCase& c : kFilterLineCases) {
    for (std::optional<size_t> piece :
         {std::optional<size_t>(), std::optional<size_t>(1), std::optional<size_t>(3)}) {
      EXPECT_EQ(lines(c.bytes, piece), c.lines) << c.label << ", pieces of " << piece.value_or(0);
      EXPECT_EQ(linesWithRuns(c.bytes, piece), c.lines)
          << c.label << " with runs, pieces of " << piece.value_or(0);
      EXPECT_EQ(linesWithEmptyTaken(c.bytes, piece), c.lines)
          << c.label << " with empty lines taken, pieces of " << piece.value_or(0);
    }
  }
}

// Every message of up to longest bytes, each byte one of alphabet.
std::vector<std::string> everyMessage(const std::string& alphabet, size_t longest) {
  std::vector<std::string> messages = {""};
  for (size_t start = 0, length = 0; length < longest; ++length) {
    size_t end = messages.size();
    for (size_t i = start; i < end; ++i) {
      for (char c : alphabet) messages.push_back(messages[i] + c);
    }
    start = end;
  }
  return messages;
}

// Every message of up to six bytes of A, '-', CR, LF, NUL and Ctrl-Z, in
// either mode: runs of plain lines and readLine, and empty lines taken
// and readLine, give the lines readLine alone gives.
TEST_F(FilterInputTest, RunsOfPlainLinesGiveTheSameLinesInEitherMode) {
  for (const std::string& message : everyMessage("A-\r\n" + std::string(1, '\0') + "\x1a", 6)) {
    ASSERT_EQ(linesWithRuns(message, 2), lines(message, 2)) << ::testing::PrintToString(message);
    ASSERT_EQ(linesWithEmptyTaken(message, 2), lines(message, 2))
        << ::testing::PrintToString(message);
  }
}

// Every message of up to six bytes of A, a tab, CR, LF, NUL and Ctrl-Z, in
// either mode and whole or in pieces: the lines taken whole where they can
// be are readLine's, and a skip from each line on leaves the lines after
// the next empty one, the lines up to it counted as read.
TEST_F(FilterInputTest, LinesTakenWholeAndSkipsInEitherMode) {
  for (const std::string& message : everyMessage("A\t\r\n" + std::string(1, '\0') + "\x1a", 6)) {
    std::vector<std::string> all = lines(message, std::nullopt);
    for (std::optional<size_t> piece : {std::optional<size_t>(), std::optional<size_t>(2)}) {
      ASSERT_EQ(linesWholeTaken(message, piece), std::make_pair(all, all.size()))
          << ::testing::PrintToString(message) << " taken whole, pieces of " << piece.value_or(0);
      for (size_t from = 0; from <= all.size(); ++from) {
        ASSERT_EQ(linesAfterSkip(message, piece, from), afterSkip(all, from))
            << ::testing::PrintToString(message) << " from line " << from << ", pieces of "
            << piece.value_or(0);
      }
    }
  }
}

// The same messages, in either mode and whole or in pieces: the lines taken
// in batches where they can be are readLine's, and so is their count.
TEST_F(FilterInputTest, LinesTakenInBatchesInEitherMode) {
  for (const LineCase& c : kFilterLineCases) {
    for (size_t stopAfter : {0, 1, 2}) {
      for (std::optional<size_t> piece : {std::optional<size_t>(), std::optional<size_t>(3)}) {
        for (bool readOn : {false, true}) {
          EXPECT_EQ(linesTakenInBatches(c.bytes, piece, stopAfter, readOn),
                    std::make_pair(c.lines, c.lines.size()))
              << c.label << ", stopped after " << stopAfter << ", pieces of " << piece.value_or(0)
              << (readOn ? ", reading on in place" : "");
        }
      }
    }
  }
  for (const std::string& message : everyMessage("A\t\r\n" + std::string(1, '\0') + "\x1a", 6)) {
    std::vector<std::string> all = lines(message, std::nullopt);
    for (size_t stopAfter : {0, 1}) {
      for (std::optional<size_t> piece : {std::optional<size_t>(), std::optional<size_t>(2)}) {
        for (bool readOn : {false, true}) {
          ASSERT_EQ(linesTakenInBatches(message, piece, stopAfter, readOn),
                    std::make_pair(all, all.size()))
              << ::testing::PrintToString(message) << ", stopped after " << stopAfter
              << ", pieces of " << piece.value_or(0) << (readOn ? ", reading on in place" : "");
        }
      }
    }
  }
}

// While a message is held, a batch takes nothing, so that each of its
// lines is read by readLine, which checks the hold; after the hold it
// takes the lines again.
TEST_F(FilterInputTest, BatchesTakeNothingWhileTheMessageIsHeld) {
  TextInput in;
  openMessage(in, "A\nB\nC\nD\n", std::nullopt);
  in.hold();
  size_t calls = 0;
  auto count = [&](std::string_view) { return ++calls, true; };
  EXPECT_EQ(in.takeLinesInBuffer(count), 0u);
  EXPECT_FALSE(in.atEnd());
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_EQ(in.takeLinesInBuffer(count), 0u);
  EXPECT_FALSE(in.readOnInPlace());
  EXPECT_EQ(calls, 0u);
  EXPECT_EQ(in.readLine(), "B");
  in.stopHolding();
  std::vector<std::string> rest;
  EXPECT_EQ(in.takeLinesInBuffer([&](std::string_view line) {
    rest.emplace_back(line);
    return true;
  }),
            2u);
  EXPECT_EQ(rest, (std::vector<std::string>{"C", "D"}));
  EXPECT_EQ(in.linesRead(), 4u);
  EXPECT_TRUE(in.atEnd());
}

// What every LF without a CR before it becomes in LF mode.
std::string asCrLf(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) out += '\r';
    out += bytes[i];
  }
  return out;
}

// Whether the first of CR, LF and Ctrl-Z is an LF.
bool firstLineEndIsLineFeed(const std::string& bytes) {
  size_t at = bytes.find_first_of("\r\n\x1a");
  return at != std::string::npos && bytes[at] == '\n';
}

// Every message of up to seven bytes of A, CR, LF, NUL and Ctrl-Z reads as
// kivelton reads it, or, when its first line end is a lone LF, as kivelton
// reads it with every such LF turned into CR LF.
TEST_F(FilterInputTest, EveryShortMessageReadsAsItsCrLfForm) {
  for (const std::string& message : everyMessage("A\r\n" + std::string(1, '\0') + "\x1a", 7)) {
    std::string dos = firstLineEndIsLineFeed(message) ? asCrLf(message) : message;
    fake.addFile("/IN.TXT", dos);
    TextInput in;
    in.open("IN.TXT");
    std::vector<std::string> expected;
    while (!in.atEnd()) expected.emplace_back(in.readLine());
    ASSERT_EQ(lines(message, 2), expected) << ::testing::PrintToString(message);
  }
}

TEST_F(FilterInputTest, ReadsTheStreamInLargeBlocks) {
  std::string line(30000, 'x');
  for (int i = 0; i < 10; ++i) streams.input += line + "\n";
  TextInput in;
  in.openStandardInput();
  while (!in.atEnd()) EXPECT_EQ(in.readLine(), line);
  EXPECT_EQ(streams.reads, std::vector<size_t>(20, kStreamBlockSize)) << "19 with data, 1 empty";
}

TEST_F(FilterInputTest, ReadErrorIsRaised) {
  streams.input = "A\nB";
  streams.readError = kDeviceIoError;
  TextInput in;
  in.openStandardInput();
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_EQ(errorOf([&] { in.readLine(); }), kDeviceIoError);
}

TEST_F(FilterInputTest, LookAheadThenRewindReadsTheSameLines) {
  streams.input = "H: 1\nH: 2\n\nbody\n";
  streams.pieceSize = 3;
  TextInput in;
  in.openStandardInput();
  std::string_view line;
  ASSERT_TRUE(in.lookAhead(line));
  EXPECT_EQ(line, "H: 1");
  ASSERT_TRUE(in.lookAhead(line));
  EXPECT_EQ(line, "H: 2");
  in.rewind();
  for (const char* expected : {"H: 1", "H: 2", "", "body"}) EXPECT_EQ(in.readLine(), expected);
  EXPECT_TRUE(in.atEnd());
}

TEST_F(FilterInputTest, LookAheadStopsWithoutFailing) {
  for (const std::string& bytes : {"A\n"s, "A\n" + std::string(40000, 'x') + "\nB\n"}) {
    streams = FakeStreams();
    streams.input = bytes;
    TextInput in;
    in.openStandardInput();
    std::string_view line;
    ASSERT_TRUE(in.lookAhead(line));
    EXPECT_FALSE(in.lookAhead(line)) << "at the end, or at a line too long to read";
    in.rewind();
    EXPECT_EQ(in.readLine(), "A");
    if (bytes.size() > 10) {
      EXPECT_EQ(errorOf([&] { in.readLine(); }), kIllegalFunctionCall);
    }
  }
}

// NULs are dropped and make no line long, so a look at them has to stop at
// its limit, keeping what it read for the rewind.
TEST_F(FilterInputTest, LookAheadKeepsNoMoreThanItsLimit) {
  streams.input = "A\n" + std::string(3 * kLookAheadLimit, '\0') + "B\nC\n";
  TextInput in;
  in.openStandardInput();
  std::string_view line;
  ASSERT_TRUE(in.lookAhead(line));
  EXPECT_FALSE(in.lookAhead(line));
  EXPECT_LE(streams.position, kKeptLimit);
  in.rewind();
  for (const char* expected : {"A", "B", "C"}) EXPECT_EQ(in.readLine(), expected);
  EXPECT_TRUE(in.atEnd());
}

TEST_F(FilterInputTest, BytesAfterRewindComeAsTheyAre) {
  std::string bytes =
      "A\r\n\0B\x1a"
      "C\n"s +
      std::string(100000, 'z');
  streams.input = bytes;
  streams.pieceSize = 7000;
  TextInput in;
  in.openStandardInput();
  std::string_view line;
  ASSERT_TRUE(in.lookAhead(line));
  in.rewind();
  std::string all;
  for (std::string_view piece = in.readBytes(); !piece.empty(); piece = in.readBytes()) {
    all += piece;
  }
  EXPECT_TRUE(all == bytes);
}

TEST_F(FilterInputTest, HostFileIsOpenedAsGiven) {
  fake.addDirectory("/mail");
  fake.addFile("/mail/my.digest.txt", "A\nB\n");
  TextInput in;
  in.openHostFile("/mail/my.digest.txt");
  EXPECT_EQ(in.readLine(), "A");
  EXPECT_EQ(in.readLine(), "B");
  EXPECT_TRUE(in.atEnd());
  in.close();
  for (const char* path : {"/mail", "/mail/absent.txt"}) {
    TextInput other;
    EXPECT_NE(errorOf([&] { other.openHostFile(path); }), 0) << path;
  }
  EXPECT_EQ(errorOf([&] { TextInput().openHostFile("/mail"); }), kPathFileAccessError);
  EXPECT_EQ(fake.openHandles(), 0u);
}

}  // namespace
