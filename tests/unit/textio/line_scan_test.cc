#include "textio/line_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

using Scan = PlainRun (*)(const char*, const char*, RunEnds, size_t&);

struct ScanPath {
  const char* name;
  Scan scan;
};

using Mark = void (*)(const char*, size_t, uint64_t*);

// The run found by the marks that mark made of the bytes, as TextInput
// keeps them: a NUL at end with the end mark, and none past it. The bytes
// up to kLineScanPadding past end may be loaded, and the word of marks
// after the end mark's, which holds marks that no byte has.
template <Mark mark>
PlainRun markedRun(const char* from, const char* end, RunEnds ends, size_t& lines) {
  size_t size = end - from;
  std::vector<char> bytes(from, end + kLineScanPadding);
  bytes[size] = '\0';
  std::vector<uint64_t> marks(size / 64 + 2, ~uint64_t{0});
  mark(bytes.data(), marks.size() - 1, marks.data());
  marks[size / 64] = withEndMark(marks[size / 64], size);
  return plainRunMarked(bytes.data(), marks.data(), 0, size, ends, lines);
}

// The run as TextInput takes it when the bytes come in two reads, the first
// ending at split: the run over the first read's bytes (marked as they
// are kept, a NUL after them), and when it says the bytes ended, its search
// begun again at split over the marks of all of them (plainRunOn), which
// must find the run that one read finds. A run that stopped before split
// is not read on. The run of one read, or a length no run has.
PlainRun runReadOn(const char* from, const char* end, RunEnds ends, size_t& lines) {
  size_t size = end - from;
  std::vector<char> bytes(from, end + kLineScanPadding);
  bytes[size] = '\0';
  // The marks of all the bytes, once; those of the first read are the
  // same up to split, where its end mark stands.
  std::vector<uint64_t> all(size / 64 + 2);
  markControlsBytewise(bytes.data(), all.size() - 1, all.data());
  all[size >> 6] = withEndMark(all[size >> 6], size);
  std::vector<uint64_t> marks(all.size());
  PlainRun whole{};
  size_t wholeLines = 0;
  for (size_t split = 0; split <= size; ++split) {
    std::copy(all.begin(), all.end(), marks.begin());
    marks[split >> 6] = withEndMark(all[split >> 6], split);
    std::fill(marks.begin() + static_cast<std::ptrdiff_t>(split >> 6) + 1, marks.end(), 0);
    char behind = bytes[split];
    bytes[split] = '\0';
    size_t count = 0;
    PlainRun run = plainRunMarked(bytes.data(), marks.data(), 0, split, ends, count);
    bytes[split] = behind;
    if (split != 0 && !run.bytesEnded) continue;
    if (split < size) {
      size_t at = run.length;
      bool candidate = at == split && kCandidateStarts[static_cast<unsigned char>(bytes[at])];
      if (!candidate) {
        run = ends == RunEnds::lineFeed
                  ? plainRunOn<RunEnds::lineFeed>(bytes.data(), all.data(), at, split, size, count)
                  : plainRunOn<RunEnds::crLf>(bytes.data(), all.data(), at, split, size, count);
        run.length += at;
      } else {
        run.bytesEnded = false;
      }
    }
    if (split == 0) {
      whole = run;
      wholeLines = count;
    } else if (run.length != whole.length || run.bytesEnded != whole.bytesEnded ||
               count != wholeLines) {
      return {size + 1, false};
    }
  }
  lines += wholeLines;
  return whole;
}

// The AVX2 path only where the processor has it; the others everywhere.
std::vector<ScanPath> paths() {
  std::vector<ScanPath> all = {
      {"bytewise", plainRunBytewise},
      {"marked bytewise", markedRun<markControlsBytewise>},
      {"marked with sse2", markedRun<markControlsSse2>},
      {"marked as chosen", markedRun<markControls>},
      {"read on at every byte", runReadOn},
  };
  if (haveAvx2()) all.push_back({"marked with avx2", markedRun<markControlsAvx2>});
  return all;
}

// The bytes at an offset into a buffer whose bytes past the end are line
// ends (LF, CR LF, or LF CR) or a candidate byte, so that a scan which
// trusted them would end a line or the run there; the run must be the same
// over each, the lines it counts those of the run, and it must tell that
// the bytes ended exactly when what follows it could begin a longer run.
size_t scanAt(Scan scan, const std::string& bytes, size_t offset = 0,
              RunEnds ends = RunEnds::crLf) {
  std::vector<size_t> runs;
  for (std::string pattern : {"\n", "\r\n", "\n\r", "-"}) {
    std::vector<char> buffer(offset + bytes.size() + kLineScanPadding, 'y');
    std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
    for (size_t i = 0; i < kLineScanPadding; ++i) {
      buffer[offset + bytes.size() + i] = pattern[i % pattern.size()];
    }
    const char* from = buffer.data() + offset;
    const char* end = from + bytes.size();
    size_t lines = 0;
    PlainRun run = scan(from, end, ends, lines);
    const char* rest = from + run.length;
    bool restMayGoOn = rest == end || (!isCandidateStart(*rest) && findDecision(rest, end) == end);
    if (lines != static_cast<size_t>(std::count(from, rest, '\n'))) run.length = ~size_t{1};
    if (run.bytesEnded != restMayGoOn) run.length = ~size_t{2};
    runs.push_back(run.length);
  }
  bool same = std::all_of(runs.begin(), runs.end(), [&](size_t run) { return run == runs[0]; });
  return same ? runs[0] : ~size_t{0};
}

struct RunCase {
  const char* label;
  std::string bytes;
  size_t run;  // the length of the plain lines at the front
};

const std::string k20(20, 'a');

const RunCase kRunCases[] = {
    {"nothing", "", 0},
    {"clean lines", "Ab\r\ncd\r\n", 8},
    {"empty lines are plain", "\r\n\r\nx\r\n", 7},
    {"a line without its line end", "Ab\r\ncd", 4},
    {"CR as the last byte", "Ab\r\ncd\r", 4},
    {"dash at a line start", "Ab\r\n-- End --\r\nx\r\n", 4},
    {"equals sign at the first line start", "=3D\r\nx\r\n", 0},
    {"underscore at a line start", k20 + "\r\n_x\r\n", 22},
    {"candidate bytes inside a line are plain", "a-b=c_d\r\nx - y\r\n", 16},
    {"lone LF", "Ab\r\nc\nd\r\n", 4},
    {"LF first", "\nAb\r\n", 0},
    {"lone CR", "Ab\r\ncd\rx\r\n", 4},
    {"LF CR", "Ab\r\nc\n\rd\r\n", 4},
    {"CR CR LF", "Ab\r\nc\r\r\n", 4},
    {"NUL in a clean-looking line", "Ab\r\n" + k20 + "\0x\r\n"s, 4},
    {"NUL late in a long clean run", k20 + "\r\n" + k20 + "\r\n" + k20 + "\0\r\n"s, 44},
    {"Ctrl-Z in a clean-looking line", "Ab\r\ncd\x1a\r\n", 4},
    {"Ctrl-Z at a line start", k20 + "\r\n\x1a", 22},
    {"tabs and high bytes are plain", "a\tb\x80\xff\r\n", 7},
    // Sixteen-byte edges: a CR LF across one, a line start on one.
    {"CR LF across 16 bytes",
     std::string(14, 'a') + "\r\n" + "\r\n" + std::string(14, 'b') + "\r\n", 34},
    {"CR at byte 16, LF at 17", std::string(15, 'a') + "\r\nx\r\n", 20},
    {"dash at byte 17", std::string(15, 'a') + "\r\n-x\r\n", 17},
    {"dash at byte 16", std::string(14, 'a') + "\r\n-x\r\n", 16},
    {"lone CR at byte 16", std::string(15, 'a') + "\rx\r\n", 0},
    {"lone LF at byte 17", std::string(14, 'a') + "\r\n\nx\r\n", 16},
    // 64-byte edges, where the marks of one window end and the next begin.
    {"CR at byte 64, LF at 65", std::string(63, 'a') + "\r\nx\r\n", 68},
    {"dash at byte 65", std::string(63, 'a') + "\r\n-x\r\n", 65},
    {"dash at byte 64", std::string(62, 'a') + "\r\n-x\r\n", 64},
    {"lone CR at byte 64", std::string(63, 'a') + "\rx\r\n", 0},
    {"lone LF at byte 65", std::string(62, 'a') + "\r\n\nx\r\n", 64},
    {"a line of 200 bytes", std::string(200, 'a') + "\r\n" + "-", 202},
    {"CR as the last of 63 bytes", std::string(58, 'a') + "\r\nbb\r", 60},
    {"CR as the last of 64 bytes", std::string(59, 'a') + "\r\nbb\r", 61},
};

// With LF line ends every CR stops a run, and every LF ends a line.
const RunCase kLineFeedRunCases[] = {
    {"nothing", "", 0},
    {"clean lines", "Ab\ncd\n", 6},
    {"empty lines are plain", "\n\nx\n", 4},
    {"a line without its line end", "Ab\ncd", 3},
    {"dash at a line start", "Ab\n-- End --\nx\n", 3},
    {"candidate bytes inside a line are plain", "a-b=c_d\nx - y\n", 14},
    {"CR LF", "Ab\ncd\r\n", 3},
    {"lone CR", "Ab\ncd\rx\n", 3},
    {"NUL in a clean-looking line", "Ab\n" + k20 + "\0x\n"s, 3},
    {"Ctrl-Z in a clean-looking line", "Ab\ncd\x1a\n", 3},
    {"LF at byte 16, dash at 17", std::string(15, 'a') + "\n-x\n", 16},
    {"lines across 16 bytes", std::string(20, 'a') + "\n" + std::string(20, 'b') + "\n", 42},
};

std::ostream& operator<<(std::ostream& out, const RunCase& c) { return out << c.label; }

class PlainRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlainRuns, EveryPathAtEveryOffsetFindsTheSameRun) {
  const RunCase& c = GetParam();
  for (const ScanPath& path : paths()) {
    for (size_t offset = 0; offset < 64; ++offset) {
      EXPECT_EQ(scanAt(path.scan, c.bytes, offset), c.run) << path.name << " at " << offset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LineScan, PlainRuns, ::testing::ValuesIn(kRunCases));

class PlainLineFeedRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(PlainLineFeedRuns, EveryPathAtEveryOffsetFindsTheSameRun) {
  const RunCase& c = GetParam();
  for (const ScanPath& path : paths()) {
    for (size_t offset = 0; offset < 64; ++offset) {
      EXPECT_EQ(scanAt(path.scan, c.bytes, offset, RunEnds::lineFeed), c.run)
          << path.name << " at " << offset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LineScan, PlainLineFeedRuns, ::testing::ValuesIn(kLineFeedRunCases));

// The same numbers on every run, each below the range asked for.
struct RandomNumbers {
  unsigned seed;
  unsigned operator()(unsigned range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  }
};

// Random text of the bytes that decide, most of it plain lines: the vector
// paths agree with the byte-by-byte one at every start and length.
TEST(LineScan, VectorPathAgreesWithTheBytewiseOneOnRandomText) {
  const std::string alphabet = "abc -=_\t\r\n\r\n\r\n\x80"s + '\0' + '\x1a';
  RandomNumbers next{7};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    size_t length = next(400);
    while (bytes.size() < length) {
      if (next(8) == 0) {
        bytes += alphabet[next(alphabet.size())];
      } else {
        bytes += std::string(next(100), 'x') + "\r\n";
      }
    }
    for (RunEnds ends : {RunEnds::crLf, RunEnds::lineFeed}) {
      size_t expected = scanAt(plainRunBytewise, bytes, 0, ends);
      for (const ScanPath& path : paths()) {
        ASSERT_EQ(scanAt(path.scan, bytes, next(64), ends), expected)
            << path.name << " round " << round;
      }
    }
  }
}

using CopyMarking = void (*)(const char*, size_t, char*, uint64_t*);

std::vector<std::pair<const char*, CopyMarking>> copyMarkings() {
  std::vector<std::pair<const char*, CopyMarking>> all = {
      {"copy bytewise", copyMarkingControlsBytewise},
      {"copy with sse2", copyMarkingControlsSse2},
      {"copy as chosen", copyMarkingControls}};
  if (haveAvx2()) all.push_back({"copy with avx2", copyMarkingControlsAvx2});
  return all;
}

// Every way of marking marks the control bytes and no other, wherever they
// stand, and the next mark from each place is the next control byte.
TEST(LineScan, MarksAreTheControlBytes) {
  const std::string alphabet = "ab \t\x01\x1f\x20\x7f\x80\xff\r\n"s + '\0' + '\x1a';
  RandomNumbers next{19};
  std::vector<std::pair<const char*, Mark>> marks = {{"sse2", markControlsSse2},
                                                     {"chosen", markControls}};
  if (haveAvx2()) marks.push_back({"avx2", markControlsAvx2});
  for (int round = 0; round < 2000; ++round) {
    // No word to nine, so that a way that takes words four at a time marks
    // both its steps and the words left over.
    std::string bytes(64 * next(10), 'x');
    for (char& c : bytes) {
      if (next(6) == 0) c = alphabet[next(alphabet.size())];
    }
    std::vector<uint64_t> expected(bytes.size() / 64);
    markControlsBytewise(bytes.data(), expected.size(), expected.data());
    // The search by them, with the end mark behind the bytes.
    std::vector<uint64_t> withEnd = expected;
    withEnd.push_back(withEndMark(0, bytes.size()));
    for (size_t at = 0; at <= bytes.size(); ++at) {
      size_t control = at;
      while (control < bytes.size() && static_cast<unsigned char>(bytes[control]) >= 32) ++control;
      ASSERT_EQ(nextMark(withEnd.data(), at), control) << "round " << round;
    }
    for (auto [name, mark] : marks) {
      // A word behind those marked stays as it was.
      constexpr uint64_t kUntouched = 0x5a5a5a5a5a5a5a5a;
      std::vector<uint64_t> found(expected.size() + 1, kUntouched);
      mark(bytes.data(), expected.size(), found.data());
      ASSERT_EQ(found.back(), kUntouched) << name << ", round " << round;
      found.pop_back();
      ASSERT_EQ(found, expected) << name << ", round " << round;
    }
    // Copied and marked in one pass, to wherever the copy goes: the same
    // bytes and the same marks.
    for (auto [name, copyMarking] : copyMarkings()) {
      size_t offset = next(64);
      std::string to(offset + bytes.size(), '\0');
      std::vector<uint64_t> found(expected.size());
      copyMarking(bytes.data(), found.size(), to.data() + offset, found.data());
      ASSERT_EQ(to.substr(offset), bytes) << name << ", round " << round;
      ASSERT_EQ(found, expected) << name << ", round " << round;
    }
  }
}

// The lowest bit's place, as the marks' searches take it, against the
// compiler's own count: every single bit, and words with more above it.
TEST(LineScan, LowestBitIsThePlaceOfTheLowestBitSet) {
  RandomNumbers next{29};
  for (int place = 0; place < 64; ++place) {
    uint64_t bit = uint64_t{1} << place;
    EXPECT_EQ(lowestBit(bit), static_cast<size_t>(place));
    for (int round = 0; round < 20; ++round) {
      uint64_t above = (uint64_t{next(65536)} << 48 | uint64_t{next(65536)} << 24) << place;
      EXPECT_EQ(lowestBit(bit | above), static_cast<size_t>(__builtin_ctzll(bit | above)));
    }
  }
}

// A whole block's marks, each way, are those of its words marked one by
// one: every byte value at every place of the block.
TEST(LineScan, MarksOfAWholeBlockAreThoseOfItsWords) {
  using MarkBlock = void (*)(const char*, uint64_t*);
  std::vector<std::pair<const char*, MarkBlock>> ways = {{"bytewise", markBlockControlsBytewise},
                                                         {"sse2", markBlockControlsSse2},
                                                         {"chosen", markBlockControls}};
  if (haveAvx2()) ways.push_back({"avx2", markBlockControlsAvx2});
  RandomNumbers next{23};
  for (int round = 0; round < 600; ++round) {
    std::string bytes(64 * kMarkedBlockWords, 'x');
    for (char& c : bytes) {
      if (next(4) == 0) c = static_cast<char>(next(256));
    }
    bytes[round % bytes.size()] = static_cast<char>(round % 256);
    std::vector<uint64_t> expected(kMarkedBlockWords);
    markControlsBytewise(bytes.data(), expected.size(), expected.data());
    for (auto [name, markBlock] : ways) {
      std::vector<uint64_t> found(kMarkedBlockWords + 1, 0x5555);
      markBlock(bytes.data(), found.data());
      EXPECT_EQ(found.back(), 0x5555u) << name << ": no word past the block";
      found.pop_back();
      ASSERT_EQ(found, expected) << name << ", round " << round;
    }
  }
}

// The line end search of readLine against the rule, on random text at every
// offset and length, with CRs past the end that a scan must not trust.
TEST(LineScan, FindDecisionStopsAtTheFirstCrLfNulOrCtrlZ) {
  const std::string alphabet = "ab -\t\x01\x1f\x7f\x80\xff\r\n"s + '\0' + '\x1a';
  RandomNumbers next{11};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(next(100), 'x');
    size_t sparseness = 2 + next(40);  // so that the first control byte may lie far in
    for (char& c : bytes) {
      if (next(sparseness) == 0) c = alphabet[next(alphabet.size())];
    }
    size_t offset = next(32);
    std::vector<char> buffer(offset + bytes.size() + kLineScanPadding, '\r');
    std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
    const char* from = buffer.data() + offset;
    const char* end = from + bytes.size();
    const char* expected = std::find_if(
        from, end, [](char c) { return c == '\r' || c == '\n' || c == '\0' || c == '\x1a'; });
    ASSERT_EQ(findDecision(from, end) - from, expected - from) << "round " << round;
  }
}

}  // namespace
