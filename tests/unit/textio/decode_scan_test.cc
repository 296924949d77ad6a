// The decoder's runs against their plain forms: the base64 groups decoded
// 32 characters at a time against a group at a time, the verbatim run of
// quoted-printable text by vectors against byte by byte, the decoded
// runs' line ends against put of each byte, and whole bodies decoded at
// once against the same cut into pieces of every size down to one byte,
// where every run is a byte or none.
#include "textio/decode_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textio/body_decoder.h"
#include "textio/line_scan.h"

namespace {

using namespace std::string_literals;

// The same numbers on every run, each below the range asked for.
struct RandomNumbers {
  unsigned seed;
  unsigned operator()(unsigned range) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % range;
  }
};

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Of(const std::string& bytes) {
  std::string chars;
  for (size_t i = 0; i + 3 <= bytes.size(); i += 3) {
    unsigned group = static_cast<unsigned char>(bytes[i]) << 16 |
                     static_cast<unsigned char>(bytes[i + 1]) << 8 |
                     static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) chars += kAlphabet[group >> shift & 63];
  }
  return chars;
}

using DecodeGroups = size_t (*)(const char*, size_t, char*);

struct GroupsPath {
  const char* name;
  DecodeGroups decode;
};

std::vector<GroupsPath> groupsPaths() {
  std::vector<GroupsPath> all = {{"plain", decodeBase64GroupsPlain},
                                 {"chosen", decodeBase64Groups}};
  if (haveAvx2()) all.push_back({"avx2", decodeBase64GroupsAvx2});
  return all;
}

// The characters taken and the bytes they gave, with the bytes after the
// characters in memory set to what a path that read past them would take.
std::pair<size_t, std::string> decodeWith(DecodeGroups decode, const std::string& chars) {
  std::string padded = chars + std::string(64, 'A');
  std::vector<char> bytes(chars.size() / 4 * 3 + 32, '?');
  size_t taken = decode(padded.data(), chars.size(), bytes.data());
  return {taken, std::string(bytes.data(), taken / 4 * 3)};
}

TEST(DecodeScan, Base64GroupsUpToTheFirstGroupThatIsNotWhole) {
  struct Case {
    const char* label;
    std::string chars;
    size_t taken;
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", "", 0, ""},
      {"one group", "SGk/", 4, "Hi?"},
      {"the last group not whole", "SGVsbG8", 4, "Hel"},
      {"an equals sign", "SGVsbG8=", 4, "Hel"},
      {"a blank", "SGVs bG8h", 4, "Hel"},
      {"a line end", "SGVs\r\nbG8h", 4, "Hel"},
      {"a high byte", "SGVsbG\x80h", 4, "Hel"},
      {"every value",
       base64Of("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51"
                "\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a"
                "\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf"s),
       64,
       "\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97\x61\x96\x9b\x71"
       "\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e"
       "\xbb\xf3\xdf\xbf"s},
  };
  for (const Case& c : cases) {
    for (const GroupsPath& path : groupsPaths()) {
      EXPECT_EQ(decodeWith(path.decode, c.chars), std::pair(c.taken, c.bytes))
          << c.label << ", " << path.name;
    }
  }
}

// Every byte value at every place of 70 characters, in 32-character steps
// and out of them.
TEST(DecodeScan, Base64GroupsStopAtEachByteOutsideTheAlphabetWherever) {
  std::string line = base64Of(std::string(54, 'x') + "yz");
  line.resize(70, 'Q');
  for (int value = 0; value < 256; ++value) {
    char c = static_cast<char>(value);
    for (size_t at = 0; at < line.size(); ++at) {
      std::string chars = line;
      chars[at] = c;
      auto expected = decodeWith(decodeBase64GroupsPlain, chars);
      EXPECT_EQ(expected.first, base64Value(c) >= 0 ? 68 : at / 4 * 4);
      for (const GroupsPath& path : groupsPaths()) {
        ASSERT_EQ(decodeWith(path.decode, chars), expected)
            << path.name << ": byte " << value << " at " << at;
      }
    }
  }
}

using DecodeLines = size_t (*)(const char*, size_t, size_t, char*, size_t&);

struct LinesPath {
  const char* name;
  DecodeLines decode;
};

std::vector<LinesPath> linesPaths() {
  std::vector<LinesPath> all = {{"plain", decodeBase64LinesPlain}, {"chosen", decodeBase64Lines}};
  if (haveAvx2()) all.push_back({"avx2", decodeBase64LinesAvx2});
  return all;
}

// The characters taken and the bytes written.
std::pair<size_t, std::string> linesWith(DecodeLines decode, const std::string& chars,
                                         size_t lineLimit = 32767) {
  std::string padded = chars + std::string(64, 'A');
  std::vector<char> bytes(chars.size() / 4 * 3 + 32, '?');
  size_t written = 0;
  size_t taken = decode(padded.data(), chars.size(), lineLimit, bytes.data(), written);
  return {taken, std::string(bytes.data(), written)};
}

TEST(DecodeScan, Base64LinesUpToTheFirstLineOfAnotherKind) {
  struct Case {
    const char* label;
    std::string chars;
    size_t lineLimit;
    size_t taken;
    std::string bytes;
  };
  const std::string line76 = base64Of(std::string(57, 'x'));
  const Case cases[] = {
      {"one line", "SGVs\r\n", 32767, 6, "Hel"},
      {"lines and their line ends", "SGVs\r\nbG8h\nSGVs\r\r\n\nbG8h\n", 32767, 24, "Hello!Hello!"},
      {"a line without its line end", "SGVs\r\nbG8h", 32767, 6, "Hel"},
      {"a line not of whole groups", "SGVs\r\nbG8=\r\nSGVs\r\n", 32767, 6, "Hel"},
      {"a blank in a line", "SGVs\nb G8h\n", 32767, 5, "Hel"},
      {"a first line of another kind", "SG=\r\nSGVs\r\n", 32767, 0, ""},
      {"a CR last", "SGVs\r", 32767, 5, "Hel"},
      {"long lines", line76 + "\r\n" + line76 + "\r\n", 32767, 156, std::string(114, 'x')},
      {"a line as long as the limit", "SGVsbG8h\nSGVs\n", 8, 0, ""},
      {"a line shorter than the limit", "SGVsbG8h\nSGVs\n", 9, 14, "Hello!Hel"},
  };
  for (const Case& c : cases) {
    for (const LinesPath& path : linesPaths()) {
      EXPECT_EQ(linesWith(path.decode, c.chars, c.lineLimit), std::pair(c.taken, c.bytes))
          << c.label << ", " << path.name;
    }
  }
}

TEST(DecodeScan, Base64LinesAgreeOnRandomText) {
  RandomNumbers next{23};
  const std::string others = "\r\n\r\n =\x80";
  for (int round = 0; round < 20000; ++round) {
    std::string chars = "Q";
    size_t length = next(400);
    size_t sparseness = 4 + next(80);
    while (chars.size() < length) {
      chars += next(sparseness) == 0 ? others[next(others.size())] : kAlphabet[next(64)];
    }
    auto expected = linesWith(decodeBase64LinesPlain, chars);
    for (const LinesPath& path : linesPaths()) {
      ASSERT_EQ(linesWith(path.decode, chars), expected) << path.name << ", round " << round;
    }
  }
}

using Verbatim = size_t (*)(const char*, const char*, bool, char*);

struct VerbatimPath {
  const char* name;
  Verbatim scan;
};

std::vector<VerbatimPath> verbatimPaths() {
  std::vector<VerbatimPath> all = {{"bytewise", copyQuotedVerbatimBytewise},
                                   {"sse2", copyQuotedVerbatimSse2}};
  if (haveAvx2()) all.push_back({"avx2", copyQuotedVerbatimAvx2});
  return all;
}

// The run over the bytes, with line ends and blanks past them in memory, so
// that a scan which trusted those would run on or stop otherwise.
size_t verbatimOf(Verbatim scan, const std::string& bytes, bool lineFeedEnds) {
  std::vector<size_t> runs;
  for (std::string past : {"\n\n", "  ", "xx"}) {
    std::string padded = bytes + past;
    std::string copy(bytes.size() + 64, '#');
    size_t run = scan(padded.data(), padded.data() + bytes.size(), lineFeedEnds, copy.data());
    // The run is copied, and nothing past its room is written.
    if (copy.compare(0, run, bytes, 0, run) != 0) return ~size_t{1};
    if (copy.find_first_not_of('#', run + 32) != std::string::npos) return ~size_t{2};
    runs.push_back(run);
  }
  return runs[0] == runs[1] && runs[1] == runs[2] ? runs[0] : ~size_t{0};
}

// Lines of one length, as base64 bodies have them, now and then one of
// another length, one with a byte outside the alphabet, an empty one, or
// one that the line limit stops.
TEST(DecodeScan, Base64LinesOfOneLengthAgreeOnRandomText) {
  RandomNumbers next{29};
  const std::string others = "\r\n =\x80";
  for (int round = 0; round < 5000; ++round) {
    size_t lineLength = 4 * (1 + next(30));
    std::string lineEnd = next(2) == 0 ? "\r\n" : "\n";
    std::string chars;
    for (size_t lines = 1 + next(12); lines > 0; --lines) {
      size_t length = next(8) == 0 ? 4 * next(30) : lineLength;
      std::string line;
      while (line.size() < length) line += kAlphabet[next(64)];
      if (!line.empty() && next(10) == 0) line[next(line.size())] = others[next(others.size())];
      chars += line + lineEnd;
    }
    size_t lineLimit = next(4) == 0 ? 1 + next(130) : 32767;
    auto expected = linesWith(decodeBase64LinesPlain, chars, lineLimit);
    for (const LinesPath& path : linesPaths()) {
      ASSERT_EQ(linesWith(path.decode, chars, lineLimit), expected)
          << path.name << ", round " << round;
    }
  }
}

TEST(DecodeScan, QuotedVerbatimRuns) {
  struct Case {
    const char* label;
    std::string bytes;
    size_t crLf;      // the run with CR LF line ends
    size_t lineFeed;  // and with LF line ends
  };
  const std::string k20(20, 'a');
  const Case cases[] = {
      {"nothing", "", 0, 0},
      {"plain text", "abc def", 7, 7},
      {"lines", "ab\r\ncd\r\nef", 10, 2},
      {"LF lines", "ab\ncd\nef", 2, 8},
      {"an equals sign", "ab=3D", 2, 2},
      {"a blank before the line end", "ab \r\ncd", 2, 2},
      {"a tab before the line end", "ab\t\ncd", 2, 2},
      {"two blanks", "ab  cd", 2, 2},
      {"a blank and a tab", "ab \tcd", 2, 2},
      {"a blank before a control byte",
       "ab \x01"
       "cd",
       2, 2},
      {"a blank last", "ab ", 2, 2},
      {"blanks between words", "a b\tc d", 7, 7},
      {"a lone CR", "ab\rcd", 2, 2},
      {"a CR last", "ab\r", 2, 2},
      {"CR CR LF", "ab\r\r\n", 2, 2},
      {"LF CR", "ab\n\rcd", 2, 3},
      {"high bytes, NUL and tabs", "\x80\xff\0\tx"s, 5, 5},
      // The edges of 16 and 32 bytes, where one window ends and the next
      // begins.
      {"CR LF across 16 bytes", std::string(15, 'a') + "\r\nb", 18, 15},
      {"CR LF across 32 bytes", std::string(31, 'a') + "\r\nb", 34, 31},
      {"CR LF across 16 bytes, last", std::string(15, 'a') + "\r\n", 17, 15},
      {"CR LF across 32 bytes, last", std::string(31, 'a') + "\r\n", 33, 31},
      {"a blank at 15 before a line end", std::string(15, 'a') + " \r\n", 15, 15},
      {"a blank at 31 before a blank", std::string(31, 'a') + "  x", 31, 31},
      {"a lone LF at 16", std::string(16, 'a') + "\nx", 16, 18},
      {"an equals sign at 40", k20 + k20 + "=" + k20, 40, 40},
      {"a long run", k20 + "\r\n" + k20 + "\r\n" + k20 + " " + k20 + "\r\n", 87, 20},
  };
  for (const Case& c : cases) {
    for (const VerbatimPath& path : verbatimPaths()) {
      EXPECT_EQ(verbatimOf(path.scan, c.bytes, false), c.crLf) << c.label << ", " << path.name;
      EXPECT_EQ(verbatimOf(path.scan, c.bytes, true), c.lineFeed)
          << c.label << ", " << path.name << ", LF line ends";
    }
  }
}

TEST(DecodeScan, QuotedVerbatimVectorPathsAgreeOnRandomText) {
  const std::string alphabet = "ab \t\r\n\r\n=\x80\x01";
  RandomNumbers next{5};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = "x";  // no line end first
    size_t length = next(200);
    size_t sparseness = 1 + next(30);
    while (bytes.size() < length) {
      bytes += next(sparseness) == 0 ? alphabet[next(alphabet.size())] : 'x';
    }
    for (bool lineFeedEnds : {false, true}) {
      size_t expected = verbatimOf(copyQuotedVerbatimBytewise, bytes, lineFeedEnds);
      for (const VerbatimPath& path : verbatimPaths()) {
        ASSERT_EQ(verbatimOf(path.scan, bytes, lineFeedEnds), expected)
            << path.name << ", round " << round << (lineFeedEnds ? ", LF line ends" : "");
      }
    }
  }
}

// What put of each byte writes, and the state it leaves, which the next
// bytes and the end show.
std::string putEach(DecodedLineEnds& ends, const std::string& bytes) {
  std::string out(3 * bytes.size() + 4, '\0');
  char* to = out.data();
  for (char c : bytes) to = ends.put(c, to);
  out.resize(to - out.data());
  return out;
}

std::string stateOf(DecodedLineEnds& ends) {
  std::string state = ends.emitted() ? "emitted" : "none";
  state += ends.atLineStart() ? ", at a line start" : ", inside a line";
  return state + ", then " + putEach(ends, "\nz\r");
}

TEST(DecodeScan, RunsWriteWhatPutWritesOfEachByte) {
  RandomNumbers next{3};
  for (int round = 0; round < 20000; ++round) {
    bool lineFeedEnds = next(2) == 0;
    std::string before(next(3), 'x');  // what was put first: a CR held or not
    if (next(2) == 0) before += '\r';
    // Line ends of each kind, or long stretches of LF line ends alone.
    std::string alphabet = next(2) == 0 ? "ab\r\n\r\n" : "abcdefgh\n";
    if (alphabet.size() > 6 && next(4) == 0) alphabet += '\r';
    std::string bytes;
    size_t length = next(alphabet.size() > 6 ? 300 : 80);
    while (bytes.size() < length) bytes += alphabet[next(alphabet.size())];
    DecodedLineEnds plain(lineFeedEnds), run(lineFeedEnds);
    std::string expected = putEach(plain, before);
    expected += putEach(plain, bytes);
    std::string written = putEach(run, before);
    std::string out(2 * bytes.size() + 32, '\0');
    written += std::string(out.data(), run.putRun(bytes.data(), bytes.size(), out.data()));
    ASSERT_EQ(written, expected) << "round " << round;
    ASSERT_EQ(stateOf(run), stateOf(plain)) << "round " << round;
  }
}

// Runs of escapes of either case, now and then one that is none, an "="
// alone, or one that gives a CR or an LF: each path as escape by escape,
// its bytes, and nothing written past the room it may use.
TEST(DecodeScan, QuotedEscapesFiveAtATimeAsOneByOne) {
  using DecodeEscapes = size_t (*)(const char*, const char*, char*);
  std::vector<std::pair<const char*, DecodeEscapes>> paths = {{"plain", decodeQuotedEscapesPlain}};
  if (haveAvx2()) paths.emplace_back("avx2", decodeQuotedEscapesAvx2);
  const std::string hex = "0123456789ABCDEFabcdef";
  const std::vector<std::string> others = {"=0D", "=0A", "=0a", "=G0", "=0g", "=:0", "=/0",
                                           "=@1", "=`1", "=",   "x",   "=\n", " ",   "=3"};
  RandomNumbers next{31};
  for (int round = 0; round < 20000; ++round) {
    std::string chars;
    size_t length = next(100);
    size_t sparseness = 1 + next(40);
    while (chars.size() < length) {
      if (next(sparseness) == 0) {
        chars += others[next(others.size())];
      } else {
        chars += {'=', hex[next(hex.size())], hex[next(hex.size())]};
      }
    }
    std::string expected;
    for (size_t at = 0; at + 3 <= chars.size() && chars[at] == '='; at += 3) {
      int high = hexValue(chars[at + 1]), low = hexValue(chars[at + 2]);
      char c = static_cast<char>(high << 4 | low);
      if (high < 0 || low < 0 || c == '\r' || c == '\n') break;
      expected += c;
    }
    for (auto [name, decode] : paths) {
      std::string out(chars.size() + 32, '#');
      size_t taken = decode(chars.data(), chars.data() + chars.size(), out.data());
      std::string label = "round " + std::to_string(round) + ", " + name;
      ASSERT_EQ(taken, 3 * expected.size()) << label;
      ASSERT_EQ(out.substr(0, expected.size()), expected) << label;
      ASSERT_EQ(out.find_first_not_of('#', expected.size() + 16), std::string::npos) << label;
    }
  }
}

using ExpandLineFeeds = size_t (*)(const char*, size_t, char*, size_t&);

// Each path against the bytewise one: whole windows only, up to the first
// CR while two are left, each LF written as CR LF, nothing written past
// the room it may use.
TEST(DecodeScan, LineFeedsExpandedByWindowsAsByteByByte) {
  struct Path {
    const char* name;
    ExpandLineFeeds expand;
    size_t width;
  };
  std::vector<Path> paths = {{"sse2", expandLineFeedsSse2, 16},
                             {"chosen", expandLineFeeds, haveAvx2() ? 32u : 16u}};
  if (haveAvx2()) paths.push_back({"avx2", expandLineFeedsAvx2, 32});
  RandomNumbers next{21};
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    size_t length = next(300);
    unsigned lineFeeds = 1 + next(40);
    while (bytes.size() < length) {
      unsigned pick = next(400);
      bytes += pick == 0 ? '\r' : pick % lineFeeds == 0 ? '\n' : static_cast<char>('a' + pick % 26);
    }
    size_t cr = std::min(bytes.find('\r'), bytes.size());
    std::string expected(2 * bytes.size() + 32, '#');
    size_t expectedWritten = 0;
    ASSERT_EQ(expandLineFeedsBytewise(bytes.data(), bytes.size(), expected.data(), expectedWritten),
              cr);
    for (const Path& path : paths) {
      std::string out(2 * bytes.size() + 64, '#');
      size_t written = 0;
      size_t taken = path.expand(bytes.data(), bytes.size(), out.data(), written);
      std::string label = "round " + std::to_string(round) + ", " + path.name;
      ASSERT_EQ(taken % path.width, 0u) << label;
      ASSERT_LE(taken, cr) << label;
      ASSERT_TRUE(taken + path.width > cr || bytes.size() - taken < 2 * path.width) << label;
      size_t wanted = 0;
      std::string front(2 * taken + 32, '#');
      expandLineFeedsBytewise(bytes.data(), taken, front.data(), wanted);
      ASSERT_EQ(out.substr(0, written), front.substr(0, wanted)) << label;
      ASSERT_EQ(out.find_first_not_of('#', 2 * taken + 32), std::string::npos) << label;
    }
  }
}

TEST(DecodeScan, VerbatimRunsWriteWhatPutWritesOfEachByte) {
  RandomNumbers next{9};
  for (int round = 0; round < 20000; ++round) {
    bool lineFeedEnds = next(2) == 0;
    std::string lineEnd = lineFeedEnds ? "\n" : "\r\n";
    std::string before(next(3), 'x');
    if (next(2) == 0) before += '\r';
    // Text in the reader's form: its first byte no line end, its last no CR.
    std::string bytes;
    size_t length = next(80);
    while (bytes.size() < length)
      bytes += next(5) == 0 ? lineEnd : std::string(1, static_cast<char>('a' + next(3)));
    if (!bytes.empty() && bytes[0] != 'a' && bytes[0] != 'b' && bytes[0] != 'c')
      bytes = "a" + bytes;
    DecodedLineEnds plain(lineFeedEnds), run(lineFeedEnds);
    std::string expected = putEach(plain, before);
    expected += putEach(plain, bytes);
    std::string written = putEach(run, before);
    std::string out(bytes.size() + 4, '\0');
    written += std::string(out.data(), run.putVerbatim(bytes.data(), bytes.size(), out.data()));
    ASSERT_EQ(written, expected) << "round " << round;
    ASSERT_EQ(stateOf(run), stateOf(plain)) << "round " << round;
  }
}

// Bodies long enough for every run, decoded whole, in blocks of each size,
// and a byte at a time: the same bytes, and the same decision.
std::string decodeInPieces(BodyEncoding encoding, bool lineFeedEnds, const std::string& raw,
                           size_t piece, bool& decodes) {
  BodyDecoder decoder(encoding, lineFeedEnds);
  std::string out;
  for (size_t at = 0; at < raw.size(); at += piece) {
    decoder.take(std::string_view(raw).substr(at, piece), out);
  }
  decoder.end(out);
  decodes = decoder.decodes();
  return out;
}

void expectSameInEveryPiece(BodyEncoding encoding, bool lineFeedEnds, const std::string& raw,
                            const std::string& label) {
  bool decodesWhole = false, decodes = false;
  std::string whole = decodeInPieces(encoding, lineFeedEnds, raw, raw.size() + 1, decodesWhole);
  for (size_t piece : {1, 2, 3, 5, 16, 31, 77, 512}) {
    ASSERT_EQ(decodeInPieces(encoding, lineFeedEnds, raw, piece, decodes), whole)
        << label << ", pieces of " << piece;
    ASSERT_EQ(decodes, decodesWhole) << label << ", pieces of " << piece;
  }
}

TEST(DecodeScan, LongBase64BodiesDecodeTheSameInPiecesOfAnySize) {
  RandomNumbers next{13};
  const std::string textBytes = "abc \t\r\n\n\n\r\x80=";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    size_t length = next(3000);
    while (text.size() < length) text += textBytes[next(textBytes.size())];
    std::string chars = base64Of(text);
    std::string lineEnd = next(2) == 0 ? "\r\n" : "\n";
    std::string raw = next(4) == 0 ? lineEnd : "";  // empty lines before the data
    size_t lineLength = 4 * (1 + next(25));
    for (size_t at = 0; at < chars.size(); at += lineLength) {
      raw += chars.substr(at, lineLength) + lineEnd;
      if (next(30) == 0) raw += lineEnd;  // an empty line among them
      if (next(60) == 0) raw += " ";      // a blank, which a run does not take
    }
    if (next(3) == 0) raw += "SGk=" + lineEnd + "-- " + lineEnd + "footer" + lineEnd;
    if (next(10) == 0) raw.insert(next(static_cast<unsigned>(raw.size() + 1)), "#");
    for (bool lineFeedEnds : {false, true}) {
      expectSameInEveryPiece(BodyEncoding::base64, lineFeedEnds, raw,
                             "round " + std::to_string(round));
    }
  }
}

TEST(DecodeScan, LongQuotedPrintableBodiesDecodeTheSameInPiecesOfAnySize) {
  RandomNumbers next{17};
  const std::vector<std::string> pieces = {"word", " ",   "\t",     "\r\n",  "\n",   "\r",
                                           "=3D",  "=0A", "=0D",    "=\r\n", "= \n", "=4",
                                           "==",   "=Zx", "  \r\n", "\x80"};
  for (int round = 0; round < 1000; ++round) {
    std::string raw;
    size_t length = next(2000);
    size_t plainness = 1 + next(8);
    while (raw.size() < length) {
      raw += next(plainness) == 0 ? pieces[next(pieces.size())] : pieces[next(2)];
    }
    for (bool lineFeedEnds : {false, true}) {
      expectSameInEveryPiece(BodyEncoding::quotedPrintable, lineFeedEnds, raw,
                             "round " + std::to_string(round));
    }
  }
}

}  // namespace
