#include "conversion/message_splitting.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/envelope.h"
#include "conversion/header_scan.h"
#include "conversion/sub_message.h"
#include "dosrt/strings.h"
#include "textio/line_scan.h"

namespace {

// The separator lines' bytes, constants, each compared at a length the
// compiler knows (sameBytes).
template <size_t n>
constexpr std::array<char, n> runOf(char c) {
  std::array<char, n> bytes{};
  for (char& byte : bytes) byte = c;
  return bytes;
}

// A line of equals signs in quoted-printable form: "=3D" 25 times, then "=".
constexpr std::array<char, 76> encodedEqualsBytes() {
  std::array<char, 76> bytes{};
  for (size_t i = 0; i < 75; i += 3) bytes[i] = '=', bytes[i + 1] = '3', bytes[i + 2] = 'D';
  bytes[75] = '=';
  return bytes;
}

constexpr std::array<char, 30> kShortDashLine = runOf<30>('-');
constexpr std::array<char, 70> kLongDashLine = runOf<70>('-');
constexpr std::array<char, 76> kEqualsLine = runOf<76>('=');
constexpr std::array<char, 76> kEncodedEqualsLine = encodedEqualsBytes();
constexpr std::array<char, 72> kUnderscoreLine = runOf<72>('_');  // the rule line of Yahoo Groups

template <size_t n>
constexpr std::string_view viewOf(const std::array<char, n>& bytes) {
  return {bytes.data(), n};
}

// Sixteen bytes as one value: the compiler's vector type, which is one
// SSE2 register on x86-64 (every such processor has it) and plain words
// where there is none.
using SixteenBytes = char __attribute__((vector_size(16)));

inline SixteenBytes sixteenBytesAt(const char* bytes) {
  SixteenBytes value;
  std::memcpy(&value, bytes, 16);
  return value;
}

// Whether the n bytes at line equal those of a separator: sixteen at a
// time, the last sixteen overlapping those before, all in line. The body
// pass asks it of every line that is not plain, and most of those are
// separators, so no compare goes through a call. Each byte's compare
// gives all ones where the bytes are the same; with SSE2 one instruction
// gathers the sixteen results' top bits.
template <size_t n>
inline bool sameBytes(const char* line, const std::array<char, n>& separator) {
  static_assert(n >= 16);
  auto same = sixteenBytesAt(line + n - 16) == sixteenBytesAt(separator.data() + n - 16);
#pragma GCC unroll 8
  for (size_t at = 0; at + 16 < n; at += 16) {
    same &= sixteenBytesAt(line + at) == sixteenBytesAt(separator.data() + at);
  }
#if defined(__SSE2__)
  return _mm_movemask_epi8(reinterpret_cast<__m128i>(same)) == 0xffff;
#else
  uint64_t halves[2];
  std::memcpy(halves, &same, 16);
  return (halves[0] & halves[1]) == ~uint64_t{0};
#endif
}

template <size_t n>
inline bool isLine(std::string_view line, const std::array<char, n>& separator) {
  return line.size() == n && sameBytes(line.data(), separator);
}

// A line of 25 or more equals signs and nothing else: in a body decoded
// from quoted-printable, what the encoded rule line of equals signs has
// become, and it is read as that line was.
bool isDecodedEqualsRule(std::string_view line) {
  return line.size() >= 25 && line.find_first_not_of('=') == std::string_view::npos;
}

// A rule line right after a separator: the lines up to the next empty one
// go with the division. The underscore line is one too, which the body
// pass tests first.
bool startsOtherSkip(std::string_view line, bool decodedQuotedPrintable) {
  return isLine(line, kEncodedEqualsLine) || (decodedQuotedPrintable && isDecodedEqualsRule(line));
}

// In a body decoded from quoted-printable, the encoded separators "=3D"
// and the encoded rule line have become a lone "=" and a line of equals
// signs; each is a separator as its encoded form was.
bool isDecodedSeparator(std::string_view line) { return line == "=" || isDecodedEqualsRule(line); }

// Where the title of a Yahoo Groups topic line begins ("1b. Re: Rally":
// digits, one lower-case letter, ". ", the title), or 0 for any other line.
size_t topicTitleStart(std::string_view line) {
  size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || line.size() < digits + 3) return 0;
  if (line[digits] < 'a' || line[digits] > 'z') return 0;
  if (line[digits + 1] != '.' || line[digits + 2] != ' ') return 0;
  return digits + 3;
}

// With every format on, a header line or a topic line right after a
// separator divides, and the division hands it to the header scan. False
// for any other line, which is then the body pass's. A header line's
// division stands only if its scan finds enough (divides): the division's
// lines are held as text for the case it does not.
bool handsOverLine(HeaderScan& next, std::string_view line,
                   std::initializer_list<std::string_view> divisionLines) {
  if (isHeaderLine(line)) {
    next.handover = Handover::headerLine;
    copyText(next.handedText, line);
    next.tentativeText.clear();
    for (std::string_view divisionLine : divisionLines) next.tentativeText.hold(divisionLine);
    return true;
  }
  size_t title = topicTitleStart(line);
  if (title == 0) return false;
  size_t firstByte = line.find_first_not_of(' ', title);
  next.handover = Handover::topicTitle;
  copyText(next.handedText, firstByte == std::string_view::npos ? "" : line.substr(firstByte));
  return true;
}

// The bytes a line that hands over may begin with: a header line's the
// spaces before its key and the first letter of the keys isHeaderLine
// takes (Subject, From, Date, Message-ID) in either case, a topic line's
// the digits.
constexpr std::array<bool, 256> kHandOverStarts = [] {
  std::array<bool, 256> starts{};
  starts[' '] = true;
  for (char c = '0'; c <= '9'; ++c) starts[static_cast<unsigned char>(c)] = true;
  for (char c : {'s', 'f', 'd', 'm'}) {
    starts[static_cast<unsigned char>(c)] = starts[static_cast<unsigned char>(c - 'a' + 'A')] =
        true;
  }
  return starts;
}();

// handsOver's first test, inline: the line after most separators is
// empty, begins with '-', '=' or '_', or is a line of text, and most lines
// of text begin with none of the bytes a header or topic line begins with.
inline bool handsOver(HeaderScan& next, std::string_view line,
                      std::initializer_list<std::string_view> divisionLines) {
  if (line.empty() || !kHandOverStarts[static_cast<unsigned char>(line[0])]) return false;
  return handsOverLine(next, line, divisionLines);
}

// Whether a separator line is the rule line of Yahoo Groups, not padded:
// no other separator line of its length begins with '_', padded or not.
inline bool isUnderscoreSeparator(std::string_view separatorLine) {
  return separatorLine.size() == kUnderscoreLine.size() && separatorLine[0] == '_';
}

// A separator line, exact or wider, holds only dashes, equals signs,
// underscores, "3D", blanks and tabs: no LF and no boundary, so it needs
// none of copyInputLine's breaks and is written as it stands.
inline void writeSeparatorLine(TextOutput& output, std::string_view line) {
  output.writeLine(line);
}

// The next line, as atEnd and readLine give it; false at the end.
[[gnu::always_inline]] inline bool nextLine(TextInput& input, std::string_view& line) {
  if (input.takeLineInBuffer(line)) return true;
  if (input.atEnd()) return false;
  line = input.readLine();
  return true;
}

// What isSeparator tells, inline: the body pass asks it of every line that
// is not plain. No two separators have the same length but the two of 76
// bytes, which their second byte tells apart, so only one is compared.
[[gnu::always_inline]] inline bool equalsSeparator(std::string_view line) {
  const char* bytes = line.data();
  // The line of 30 dashes, the one between most digests' messages, first:
  // it needs one test of the length, where the switch took up to three.
  if (line.size() == kShortDashLine.size()) return sameBytes(bytes, kShortDashLine);
  switch (line.size()) {
    case 3:
      return bytes[0] == '=' && bytes[1] == '3' && bytes[2] == 'D';
    case 70:
      return sameBytes(bytes, kLongDashLine);
    case 72:
      return sameBytes(bytes, kUnderscoreLine);
    case 76:
      return bytes[1] == '=' ? sameBytes(bytes, kEqualsLine) : sameBytes(bytes, kEncodedEqualsLine);
    default:
      return false;
  }
}

// Whether a line of n bytes at the head of the bytes ahead ends there as
// the input's lines end: in LF, or in CR LF. Their size is not tested:
// they end at a NUL, which no separator and no line end holds, and the
// bytes past it may be loaded. A separator's line end is tested with the
// compare of every byte before it, which meets that NUL when the line end
// tested lies past them; the empty line after a line found so begins at
// the NUL at the latest.
// The farthest byte so loaded is the second of the CR LF of the empty line
// after the longest separator.
static_assert(TextInput::kAheadPadding >= kEqualsLine.size() + 4 &&
              kEqualsLine.size() >= kLongDashLine.size() &&
              kEqualsLine.size() >= kUnderscoreLine.size());
inline bool endsAt(std::string_view ahead, size_t n, bool lineFeed) {
  const char* bytes = ahead.data();
  if (lineFeed) return bytes[n] == '\n';
  return bytes[n] == '\r' && bytes[n + 1] == '\n';
}

template <size_t n>
inline bool isAhead(std::string_view ahead, const std::array<char, n>& separator, bool lineFeed) {
  return endsAt(ahead, n, lineFeed) && sameBytes(ahead.data(), separator);
}

// The separator line taken by its bytes: the line a run of plain lines
// stops at is most often one, and most often an empty line follows it.
// The bytes ahead of the input (TextInput::bytesAhead) are compared with
// each separator their first byte names and with its line end, so that no
// search for the line's end comes first; with andEmptyLine, the empty line
// after it is taken too when it is there. The lines taken (0, 1 or 2) are
// those that nextLine would give and equalsSeparator and takeEmptyLine
// take. Nothing is taken for any other line, nor for a separator that ends
// otherwise (a lone CR, CR LF in LF mode) or whose end lies past the bytes
// read: nextLine and equalsSeparator take those.
template <bool andEmptyLine>
[[gnu::always_inline]] inline int takeSeparatorAheadInline(TextInput& input,
                                                           std::string_view& line) {
  std::string_view ahead = input.bytesAhead();
  if (ahead.empty()) return 0;
  bool lineFeed = input.readsLineFeedEnds();
  // The dashes first, the most common separator line; the tests in the
  // order written, where a switch took the dashes last.
  size_t length;
  if (ahead[0] == '-') {
    if (isAhead(ahead, kShortDashLine, lineFeed)) {
      length = kShortDashLine.size();
    } else if (isAhead(ahead, kLongDashLine, lineFeed)) {
      length = kLongDashLine.size();
    } else {
      return 0;
    }
  } else if (ahead[0] == '=') {
    // By the bytes, not the view, which may be shorter: the NUL at its end
    // fails the test.
    if (endsAt(ahead, 3, lineFeed) && ahead.data()[1] == '3' && ahead.data()[2] == 'D') {
      length = 3;
    } else if (isAhead(ahead, kEqualsLine, lineFeed) ||
               isAhead(ahead, kEncodedEqualsLine, lineFeed)) {
      length = kEqualsLine.size();
    } else {
      return 0;
    }
  } else if (ahead[0] == '_' && isAhead(ahead, kUnderscoreLine, lineFeed)) {
    length = kUnderscoreLine.size();
  } else {
    return 0;
  }
  line = {ahead.data(), length};
  size_t size = length + (lineFeed ? 1 : 2);
  if (andEmptyLine && endsAt(ahead, size, lineFeed)) {
    input.takeLinesAhead(size + (lineFeed ? 1 : 2), 2);
    return 2;
  }
  input.takeLinesAhead(size, 1);
  return 1;
}

// The look-ahead line taken by its bytes when it is a rule line that
// starts a skip, the underscore line or the encoded line of equals signs,
// with the input's line end, as takeSeparatorAheadInline takes a
// separator: such a line is not empty and hands nothing over, so what is
// left to tell is whether it is the underscore line. False, taking
// nothing, for any other line; nextLine takes it, and the tests after it
// tell the rest.
[[gnu::always_inline]] inline bool takeRuleAheadInline(TextInput& input, bool& underscoreRule) {
  std::string_view ahead = input.bytesAhead();
  if (ahead.empty()) return false;
  bool lineFeed = input.readsLineFeedEnds();
  size_t length;
  if (ahead[0] == '_' && isAhead(ahead, kUnderscoreLine, lineFeed)) {
    length = kUnderscoreLine.size();
    underscoreRule = true;
  } else if (ahead[0] == '=' && isAhead(ahead, kEncodedEqualsLine, lineFeed)) {
    length = kEncodedEqualsLine.size();
    underscoreRule = false;
  } else {
    return false;
  }
  input.takeLinesAhead(length + (lineFeed ? 1 : 2), 1);
  return true;
}

}  // namespace

bool isSeparator(std::string_view line) { return equalsSeparator(line); }

int takeSeparatorAhead(TextInput& input, std::string_view& line, bool andEmptyLine) {
  if (andEmptyLine) return takeSeparatorAheadInline<true>(input, line);
  return takeSeparatorAheadInline<false>(input, line);
}

bool takeRuleAhead(TextInput& input, bool& underscoreRule) {
  return takeRuleAheadInline(input, underscoreRule);
}

namespace {

// The line between the messages of a Mailman 2.0 digest.
constexpr std::string_view kMailmanLine = "--__--__--";

// What isWiderSeparator tells.
bool widerSeparator(std::string_view line) {
  size_t last = line.find_last_not_of(" \t");
  if (last == std::string_view::npos) return false;
  line = line.substr(0, last + 1);
  return line == kMailmanLine || equalsSeparator(line);
}

}  // namespace

bool isWiderSeparator(std::string_view line) { return widerSeparator(line); }

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output) {
  // A line read is a view of the input's buffer, valid through the next
  // read at least: the separator line lasts while its look-ahead line is
  // read.
  std::string_view separatorLine;
  // The body's first line is read even at the end of the input, where the
  // read fails: a digest must have a body. After it, the pass ends there:
  // the next line, the one test of a round for the end, finds none.
  for (bool firstLine = true;; firstLine = false) {
    // Most body lines are plain: no separator, no "-- End --" and nothing a
    // copy would change (see takePlainLines), so a run of them is copied in
    // one piece. Lines that begin with '-' are never plain, and a line with
    // no LF holds the boundary only at its start: the run needs no break.
    // The output ends its lines as the input does, so the run's own line
    // ends are the right ones.
    if (input.readsLineFeedEnds() == output.endsLinesWithLineFeed()) {
      if (std::string_view run = input.takePlainLines(); !run.empty()) {
        output.writeText(run);
        firstLine = false;
      }
    }
    int taken = takeSeparatorAheadInline<true>(input, separatorLine);
    if (taken == 2) {  // most often: a division with nothing to skip
      startSubMessage(state, input, output);
      continue;
    }
    if (taken == 0) {
      std::string_view bodyLine;
      if (!nextLine(input, bodyLine)) {
        if (!firstLine) break;
        bodyLine = input.readLine();  // which fails
      }
      if (!equalsSeparator(bodyLine) && !(state.allFormats && widerSeparator(bodyLine)) &&
          !(state.body.quotedPrintable && isDecodedSeparator(bodyLine))) {
        if (bodyLine != "-- End --") copyInputLine(output, bodyLine);
        continue;
      }
      separatorLine = bodyLine;
      if (input.takeEmptyLine()) {  // most often: a division with nothing to skip
        startSubMessage(state, input, output);
        continue;
      }
    }
    bool underscoreRule;
    if (!takeRuleAheadInline(input, underscoreRule)) {
      std::string_view lookAheadLine;
      if (!nextLine(input, lookAheadLine)) {
        // Nothing follows to tell a division from text: the line stays text.
        writeSeparatorLine(output, separatorLine);
        continue;
      }
      if (lookAheadLine.empty()) {  // one that takeEmptyLine could not take
        startSubMessage(state, input, output);
        continue;
      }
      if (state.allFormats && handsOver(state.headerScan, lookAheadLine, {separatorLine})) {
        startSubMessage(state, input, output);
        continue;
      }
      underscoreRule = isLine(lookAheadLine, kUnderscoreLine);
      if (!underscoreRule && !startsOtherSkip(lookAheadLine, state.body.quotedPrintable)) {
        writeSeparatorLine(output, separatorLine);  // a false alarm
        copyInputLine(output, lookAheadLine);
        continue;
      }
    }
    std::string_view line;
    if (state.allFormats && underscoreRule && isUnderscoreSeparator(separatorLine) &&
        nextLine(input, line)) {
      // The line after a double rule (two rule lines of Yahoo Groups in a
      // row, neither padded) may hand over as the look-ahead line does; any
      // other line is the skip's first. The two rules are the underscore
      // line twice.
      std::string_view rule = viewOf(kUnderscoreLine);
      if (!handsOver(state.headerScan, line, {rule, rule}) && !line.empty()) {
        input.skipToEmptyLine();
      }
    } else {
      input.skipToEmptyLine();
    }
    startSubMessage(state, input, output);
  }
}
