#include "textio/body_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "textio/decode_scan.h"
#include "textio/line_scan.h"

namespace {

// The most a decoder holds of one line: the longest line a reader takes.
// A base64 line as long is no base64 line; a run of blanks as long is text.
constexpr size_t kHeldLimit = 32767;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// A base64 line holds nothing but the alphabet, "=", blanks and tabs.
bool isBase64Line(std::string_view line) {
  for (char c : line) {
    if (base64Value(c) < 0 && c != '=' && !isBlank(c)) return false;
  }
  return true;
}

// The first c in [from, to), or to.
const char* findByte(const char* from, const char* to, char c) {
  const void* found = std::memchr(from, c, to - from);
  return found ? static_cast<const char*>(found) : to;
}

}  // namespace

// The bytes up to the next line end are copied at once; with LF line ends
// an LF goes with them, as put writes it as it is. Only a CR, the bytes
// after it while one is held, and with CR LF line ends an LF, are put by
// themselves.
char* DecodedLineEnds::putRun(const char* bytes, size_t size, char* to) {
  const char* end = bytes + size;
  while (crHeld_ && bytes != end) to = put(*bytes++, to);
  if (!lineFeedEnds_) {
    // Decoded text with LF line ends, as most of it is, by vectors up to
    // its first CR (expandLineFeeds).
    size_t written = 0;
    size_t taken = expandLineFeeds(bytes, end - bytes, to, written);
    if (taken != 0) {
      emitted_ = true;
      atLineStart_ = bytes[taken - 1] == '\n';
      bytes += taken;
      to += written;
    }
  }
  const char* cr = findByte(bytes, end, '\r');
  while (bytes != end) {
    const char* stop = lineFeedEnds_ ? cr : findByte(bytes, cr, '\n');
    if (stop != bytes) {
      if (to != bytes) std::memmove(to, bytes, stop - bytes);
      to += stop - bytes;
      emitted_ = true;
      atLineStart_ = stop[-1] == '\n';
    }
    if (stop == end) break;
    to = put(*stop, to);
    bytes = stop + 1;
    if (stop == cr) {
      while (crHeld_ && bytes != end) to = put(*bytes++, to);
      cr = findByte(bytes, end, '\r');
    }
  }
  return to;
}

// A CR held ends its line first, as put of the next byte would end it; the
// bytes may lie where they go already.
char* DecodedLineEnds::putVerbatim(const char* bytes, size_t size, char* to) {
  if (size == 0) return to;
  if (crHeld_) {
    crHeld_ = false;
    to = putLineEnd(to);
  }
  if (to != bytes) std::memcpy(to, bytes, size);
  emitted_ = true;
  atLineStart_ = bytes[size - 1] == '\n';
  return to + size;
}

char* DecodedLineEnds::endHeldCr(char* to) {
  if (!crHeld_) return to;
  crHeld_ = false;
  atLineStart_ = true;
  return putLineEnd(to);
}

BodyDecoder::BodyDecoder(BodyEncoding encoding, bool lineFeedEnds)
    : encoding_(encoding),
      lineEnds_(lineFeedEnds),
      copyVerbatim_(haveAvx2() ? copyQuotedVerbatimAvx2 : copyQuotedVerbatimSse2),
      decodeEscapes_(haveAvx2() ? decodeQuotedEscapesAvx2 : decodeQuotedEscapesPlain) {
  decided_ = encoding != BodyEncoding::base64;
  stored_ = encoding == BodyEncoding::none;
  decodes_ = encoding != BodyEncoding::none;
  if (encoding == BodyEncoding::base64) decodedGroups_.resize(kHeldLimit / 4 * 3 + 32);
}

// Each byte, raw or held, gives at most two: a decoded LF or a lone one
// becomes a CR LF, and a held line or the empty lines before the data go
// out once as stored; putRun and the verbatim run's copy may write 32
// bytes past what they give.
size_t BodyDecoder::room(size_t rawSize) const {
  return 2 * (rawSize + line_.size() + leadingEmpty_.size() + heldBytes_.size()) + 48;
}

size_t BodyDecoder::rawFor(size_t room) const {
  size_t held = line_.size() + leadingEmpty_.size() + heldBytes_.size();
  return room < 2 * held + 48 ? 0 : (room - 48) / 2 - held;
}

void BodyDecoder::take(std::string_view raw, std::string& out) {
  size_t at = out.size();
  out.resize(at + room(raw.size()));
  out.resize(take(raw, out.data() + at) - out.data());
}

void BodyDecoder::end(std::string& out) {
  size_t at = out.size();
  out.resize(at + room(0));
  out.resize(end(out.data() + at) - out.data());
}

void BodyDecoder::write(std::string_view bytes) {
  if (bytes.empty()) return;
  std::memcpy(to_, bytes.data(), bytes.size());
  to_ += bytes.size();
}

// A raw line ends at CR LF, at a lone LF or at a lone CR; the LF of a CR LF
// that ended a decoded line is dropped, also when the stored bytes begin
// right after it.
char* BodyDecoder::take(std::string_view raw, char* to) {
  to_ = to;
  size_t i = 0;
  while (i < raw.size()) {
    char c = raw[i];
    if (rawCr_) {
      rawCr_ = false;
      if (c == '\n') {
        if (!decided_) leadingEmpty_ += c;  // kept as read, in case they are stored
        ++i;
        continue;
      }
    }
    if (stored_) {
      startStored();
      write(raw.substr(i));
      break;
    }
    if (isLineEnd(c)) {
      rawCr_ = c == '\r';
      if (encoding_ == BodyEncoding::base64) {
        base64Line(c);
      } else {
        quotedLineEnd();
      }
      ++i;
      continue;
    }
    if (encoding_ == BodyEncoding::base64) {
      i = takeBase64(raw, i);
      continue;
    }
    if (held_ == Held::nothing) {
      size_t taken = takeQuotedRun(raw, i);
      if (taken != 0) {
        i += taken;
        continue;
      }
    }
    quotedByte(c);
    ++i;
  }
  return to_;
}

// Most lines lie whole in a block and hold whole groups only: the lines of
// such a run are decoded at once, without being held, as base64Line would
// decode each, and the line ends between them, empty lines among them,
// count for nothing once the body is decided. With LF line ends, and no CR
// held, the bytes are decoded where they go, and put in place, which moves
// none of them unless they hold a CR. Of any other line the bytes up to its end, or the
// block's, are held.
size_t BodyDecoder::takeBase64(std::string_view raw, size_t at) {
  if (line_.empty() && groupSize_ == 0) {
    bool inPlace = lineEnds_.lineFeedEnds() && !lineEnds_.holdsCr();
    char* decoded = inPlace ? to_ : decodedGroups_.data();
    size_t rest = raw.size() - at;
    if (!inPlace) rest = std::min(rest, (decodedGroups_.size() - 32) / 3 * 4);
    size_t written = 0;
    size_t taken = decodeBase64Lines(raw.data() + at, rest, kHeldLimit, decoded, written);
    if (taken != 0) {
      decided_ = true;
      leadingEmpty_.clear();
      rawCr_ = raw[at + taken - 1] == '\r';
      to_ = lineEnds_.putRun(decoded, written, to_);
      return at + taken;
    }
  }
  const char* from = raw.data() + at;
  size_t length = std::find_if(from, raw.data() + raw.size(), isLineEnd) - from;
  size_t held = std::min(length, kHeldLimit - line_.size());
  line_.append(from, held);
  if (line_.size() >= kHeldLimit) base64Line('\0');
  return at + held;
}

char* BodyDecoder::end(char* to) {
  to_ = to;
  if (stored_) return to_;
  if (encoding_ == BodyEncoding::base64) {
    if (!line_.empty()) base64Line('\0');
    decided_ = true;
    if (!stored_) endBase64Data(false);
  } else {
    // The last line without a line end: its blanks and a closing "=" go.
    if (held_ == Held::equalsHex) flushHeld();
    held_ = Held::nothing;
    heldBytes_.clear();
    to_ = lineEnds_.endHeldCr(to_);
  }
  return to_;
}

// The line held is judged whole: a line with any other byte, or one too
// long to be base64, is read as stored from its first byte on, with the
// line end that ended it (endByte, none when it has none yet).
void BodyDecoder::base64Line(char endByte) {
  bool whole = line_.size() < kHeldLimit;
  if (!decided_ && line_.empty() && endByte != '\0') {
    // Empty lines before the first other one count for nothing, unless
    // that line shows that the body is not base64.
    leadingEmpty_ += endByte;
    if (leadingEmpty_.size() >= kHeldLimit) {
      decided_ = true;
      leadingEmpty_.clear();
    }
    return;
  }
  // The whole groups at the line's front are decoded at once, and the rest
  // of it checked.
  size_t taken = whole && groupSize_ == 0
                     ? decodeBase64Groups(line_.data(), line_.size(), decodedGroups_.data())
                     : 0;
  if (!whole || !isBase64Line(std::string_view(line_).substr(taken))) {
    if (!decided_) {
      decided_ = true;
      decodes_ = false;
      write(leadingEmpty_);
    } else {
      endBase64Data(true);
    }
    startStored();
    write(line_);
    if (endByte != '\0') *to_++ = endByte;
    rawCr_ = false;  // the LF of its CR LF is stored too
    line_.clear();
    stored_ = true;
    return;
  }
  decided_ = true;
  leadingEmpty_.clear();
  to_ = lineEnds_.putRun(decodedGroups_.data(), taken / 4 * 3, to_);
  for (char c : std::string_view(line_).substr(taken)) {
    if (c == '=') {
      dataEnded_ = true;
      break;
    }
    int value = base64Value(c);
    if (value < 0) continue;  // a blank or a tab
    group_ = group_ << 6 | static_cast<unsigned>(value);
    if (++groupSize_ == 4) {
      emit(static_cast<char>(group_ >> 16 & 0xFF));
      emit(static_cast<char>(group_ >> 8 & 0xFF));
      emit(static_cast<char>(group_ & 0xFF));
      group_ = 0;
      groupSize_ = 0;
    }
  }
  line_.clear();
  if (dataEnded_) {
    endBase64Data(true);
    stored_ = true;
  }
}

// A last group of two or three characters gives its whole bytes, a lone
// one nothing. Stored bytes that follow begin on a line of their own.
void BodyDecoder::endBase64Data(bool storedFollows) {
  if (groupSize_ == 2) {
    emit(static_cast<char>(group_ >> 4 & 0xFF));
  } else if (groupSize_ == 3) {
    emit(static_cast<char>(group_ >> 10 & 0xFF));
    emit(static_cast<char>(group_ >> 2 & 0xFF));
  }
  group_ = 0;
  groupSize_ = 0;
  to_ = lineEnds_.endHeldCr(to_);
  lineEndBeforeStored_ = storedFollows && lineEnds_.emitted() && !lineEnds_.atLineStart();
}

void BodyDecoder::startStored() {
  if (!lineEndBeforeStored_) return;
  lineEndBeforeStored_ = false;
  write(lineEnds_.lineEnd());
}

// What quotedByte and quotedLineEnd would make of the bytes from raw[at]
// on while nothing is held, in one step: the escapes whose two hex digits
// are there (those that give no line end written at once while no CR is
// held), the soft line breaks of an "=" right before the line end, and the
// bytes that decode to themselves, one after another until a byte needs
// quotedByte or a line end begins. Gives the bytes taken; none when the
// first byte needs quotedByte.
size_t BodyDecoder::takeQuotedRun(std::string_view raw, size_t at) {
  const char* from = raw.data() + at;
  const char* end = raw.data() + raw.size();
  const char* p = from;
  while (p != end) {
    if (*p != '=') {
      if (isLineEnd(*p)) break;
      // Copied behind the line end of a CR held, which putVerbatim writes.
      char* copy = to_ + (lineEnds_.holdsCr() ? lineEnds_.lineEnd().size() : 0);
      size_t run = copyVerbatim_(p, end, lineEnds_.lineFeedEnds(), copy);
      if (run == 0) break;
      to_ = lineEnds_.putVerbatim(copy, run, to_);
      p += run;
      continue;
    }
    if (end - p >= 2 && isLineEnd(p[1])) {
      // A soft line break; the LF of its CR LF may come in the next bytes.
      if (p[1] == '\n' || (end - p >= 3 && p[2] == '\n')) {
        p += p[1] == '\n' ? 2 : 3;
        continue;
      }
      rawCr_ = true;
      return p + 2 - from;
    }
    const char* escapes = p;
    if (!lineEnds_.holdsCr()) {
      size_t taken = decodeEscapes_(p, end, to_);
      if (taken != 0) lineEnds_.wrotePlainBytes();
      p += taken;
      to_ += taken / 3;
    }
    for (; end - p >= 3 && p[0] == '='; p += 3) {
      int high = hexValue(p[1]), low = hexValue(p[2]);
      if ((high | low) < 0) break;
      emit(static_cast<char>(high << 4 | low));
    }
    if (p == escapes) break;
  }
  return p - from;
}

// "=" and two hex digits is a byte; an "=" that ends a line, blanks and
// tabs after it allowed, joins the line to the next; blanks and tabs that
// end a line go; any other "=" stays as it is.
void BodyDecoder::quotedByte(char c) {
  switch (held_) {
    case Held::blanks:
    case Held::equalsBlanks:
      if (isBlank(c)) {
        heldBytes_ += c;
        if (heldBytes_.size() >= kHeldLimit) flushHeld();
        return;
      }
      break;
    case Held::equals:
      if (hexValue(c) >= 0 || isBlank(c)) {
        heldBytes_ += c;
        held_ = hexValue(c) >= 0 ? Held::equalsHex : Held::equalsBlanks;
        return;
      }
      break;
    case Held::equalsHex:
      if (hexValue(c) >= 0) {
        emit(static_cast<char>(hexValue(heldBytes_[1]) << 4 | hexValue(c)));
        held_ = Held::nothing;
        heldBytes_.clear();
        return;
      }
      break;
    case Held::nothing:
      break;
  }
  flushHeld();
  if (isBlank(c) || c == '=') {
    held_ = c == '=' ? Held::equals : Held::blanks;
    heldBytes_ = c;
    return;
  }
  emit(c);
}

void BodyDecoder::quotedLineEnd() {
  bool joined = held_ == Held::equals || held_ == Held::equalsBlanks;
  if (held_ == Held::equalsHex) flushHeld();
  held_ = Held::nothing;
  heldBytes_.clear();
  if (joined) return;
  emit('\r');
  emit('\n');
}

void BodyDecoder::flushHeld() {
  for (char c : heldBytes_) emit(c);
  heldBytes_.clear();
  held_ = Held::nothing;
}
