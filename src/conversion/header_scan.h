// The header scan of a contained message: the lines after a division, up
// to the first empty one, read for a subject, a sender and a date, and
// with every format on for the fields that a reply threads by. Each line
// is taken by the procedure of its key; the made-up header block is
// written from what the scan found (sub_message.cc).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/header_key.h"
#include "dosrt/strings.h"
#include "textio/kept_text.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

struct ConversionState;

// The bare address of an address field: what stands between its first "<"
// and the next ">", else the whole field. A view of the field: what midPart
// would copy out. The two searches are for one byte each: the first "<",
// then the first ">" after it. Inline, as each message's sender takes it.
inline std::string_view extractAddress(std::string_view field) {
  if (field.empty()) return field;  // a view of nothing may point at nothing
  const char* begin = field.data();
  const char* end = begin + field.size();
  auto lt = static_cast<const char*>(std::memchr(begin, '<', field.size()));
  if (lt == nullptr) return field;
  auto gt = static_cast<const char*>(std::memchr(lt + 1, '>', end - (lt + 1)));
  return {lt + 1, static_cast<size_t>((gt != nullptr ? gt : end) - (lt + 1))};
}

constexpr std::string_view kUnknownSubject = "(unknown)";
constexpr std::string_view kUnknownSender = "?";

// Lines held as they were read, one after another without their line ends,
// within a string's length: text that may yet be written back, or a field
// that the header block writes as it stood.
struct HeldLines {
  std::string bytes;
  std::vector<size_t> ends;  // where each line ends in bytes
  // Set when a line could not be held: it would have made them pass a
  // string's length.
  bool full = false;

  // False, and nothing held, when the line would make them pass.
  bool hold(std::string_view line);
  void clear() {
    if (!ends.empty()) {  // seldom: most scans hold no line
      bytes.clear();
      ends.clear();
    }
    full = false;
  }
  size_t count() const { return ends.size(); }
  // The bytes of the lines, without their line ends.
  size_t size() const { return bytes.size(); }
  std::string_view line(size_t at) const {
    size_t start = at == 0 ? 0 : ends[at - 1];
    return std::string_view(bytes).substr(start, ends[at] - start);
  }
  // Writes them back as they stood, one line each.
  void writeBack(TextOutput& output) const;
};

// A field that the header block writes as it stood: its key line, a view
// of the input that the scan keeps valid (as it keeps the subject), then
// its folded lines, held, within a string's length for the whole field.
// A field not found has no lines.
struct HeldField {
  KeptText keyLine;
  HeldLines folds;

  void clear() {
    keyLine.view = {};
    folds.clear();
  }
  // False, and nothing held, when the line would make the field pass a
  // string's length.
  bool holdFold(std::string_view line) {
    if (size() + line.size() > kMaxStringLength) return false;
    return folds.hold(line);
  }
  size_t count() const { return keyLine.view.empty() ? 0 : 1 + folds.count(); }
  std::string_view line(size_t at) const { return at == 0 ? keyLine.view : folds.line(at - 1); }
  // The bytes of its lines, without their line ends.
  size_t size() const { return keyLine.view.size() + folds.size(); }
};

// The values a scan has found for one contained message; a value that is
// still its starting one counts as not found.
struct SubMessageHeader {
  KeptText subject{kUnknownSubject, {}};
  KeptText sender{kUnknownSender, {}};
  KeptText date;
  // With every format on: the fields that thread a reply to the message,
  // each as the block writes it, as it was read (its key line without the
  // leading blanks, then its folded lines), and whether any of them was
  // found. Most messages hold none, and the block then has none of their
  // lines to look at.
  HeldField messageId;
  HeldField inReplyTo;
  HeldField references;
  bool threaded = false;
};

// How many of a subject, a sender and a date the values hold.
int valuesFound(const SubMessageHeader& found);

// With every digest format on, a division may hand the header scan that
// follows it a line it read: a header line, which is the scan's first line,
// or a topic line, whose title is the subject the scan starts from.
enum class Handover { nothing, headerLine, topicTitle };

// One header scan. It lives in the run's state, so that its strings keep
// their storage from one message to the next; scanHeader sets it up anew
// for each message.
struct HeaderScan {
  SubMessageHeader found;
  // The line the scan stands on, and the one before it, which a "*****"
  // line writes out.
  std::string_view line;
  KeptText previousLine;
  // What the last line set: the value that a folded line continues, or,
  // while there is none, the field that it goes on, if any.
  KeptText* unfolding = nullptr;
  HeldField* continuing = nullptr;
  // With every format on, whether the subject may still take one line
  // without a blank before it: set by the subject's line, cleared by that
  // one line. It counts only while the subject is the value that folds.
  bool subjectTakesUnindentedLine = false;
  bool keyFound = false;  // a line of the scan matched a key
  // A "*****" line wrote the part's header block, with its charset lines.
  bool headerWritten = false;
  // Whether a value may hold an LF, and so a place where the boundary
  // follows it: only then are the made-up lines searched for one.
  bool valuesMayHoldLineFeed = false;
  size_t linesRead = 0;  // by this scan
  // The lines the scan read while none of them matched a key.
  HeldLines held;
  // What the division before the message hands the scan: the header line,
  // or the topic line's title without its leading blanks.
  Handover handover = Handover::nothing;
  std::string handedText;
  // A scan that begins on the header line its division handed over is
  // tentative: the division stands only when the scan finds two of a
  // subject, a sender and a date (divides). Until the scan ends, the
  // division's own lines and every line the scan reads are held as text
  // (the division's lines are held by the division, before the scan), a
  // scan whose lines would pass a string's length ends as text, and the
  // header of a "*****" line waits: starLines are the places of such lines
  // among the held ones.
  bool tentative = false;
  HeldLines tentativeText;
  std::vector<size_t> starLines;
  // The values the input keeps valid while the scan reads on: set by the
  // first scan (and again by one of a copied scan).
  TextInput::KeptTexts keptTexts{};
};

// Whether the line the scan stands on ends it: an empty line, or a line of
// blanks, unless the line before it in the scan begins with a blank or a
// tab (a padded fold).
inline bool endsScan(const HeaderScan& scan) {
  if (scan.line.empty()) return true;
  if (scan.line[0] != ' ' || scan.line.find_first_not_of(' ') != std::string_view::npos) {
    return false;
  }
  std::string_view before = scan.previousLine.view;
  return scan.linesRead < 2 || before.empty() || (before[0] != ' ' && before[0] != '\t');
}

// Whether a tentative scan divides: its lines held whole, two of the three
// values found.
bool divides(const HeaderScan& scan);

// The header of the list's own that a "*****" line writes, from the line
// before it and the line itself; the part's first such header ends with
// the charset lines.
void writeStarHeader(HeaderScan& scan, const ConversionState& state, std::string_view previousLine,
                     std::string_view starLine, TextOutput& output);

// Scans the header of the next message, from state.headerLine, the line on
// which the digest header or the scan before ended, up to the first empty
// line or the end of the input; the scan stands on the line it ended on.
// Only a "*****" line writes anything.
void scanHeader(HeaderScan& scan, const ConversionState& state, TextInput& input,
                TextOutput& output);
// The same scan with each line read and taken by itself, which scanHeader
// does only for the lines that its batch does not take: the plain form of
// its fast path, which the tests set against it.
void scanHeaderLineByLine(HeaderScan& scan, const ConversionState& state, TextInput& input,
                          TextOutput& output);
