#include "textio/body_decoder.h"

namespace {

// The most a decoder holds of one line: the longest line a reader takes.
// A base64 line as long is no base64 line; a run of blanks as long is text.
constexpr size_t kHeldLimit = 32767;

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A base64 line holds nothing but the alphabet, "=", blanks and tabs.
bool isBase64Line(std::string_view line) {
  for (char c : line) {
    if (base64Value(c) < 0 && c != '=' && !isBlank(c)) return false;
  }
  return true;
}

}  // namespace

BodyDecoder::BodyDecoder(BodyEncoding encoding, bool lineFeedEnds)
    : encoding_(encoding), lineEnd_(lineFeedEnds ? "\n" : "\r\n") {
  decided_ = encoding != BodyEncoding::base64;
  stored_ = encoding == BodyEncoding::none;
  decodes_ = encoding != BodyEncoding::none;
}

// A raw line ends at CR LF, at a lone LF or at a lone CR; the LF of a CR LF
// that ended a decoded line is dropped, also when the stored bytes begin
// right after it.
void BodyDecoder::take(std::string_view raw, std::string& out) {
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (rawCr_) {
      rawCr_ = false;
      if (c == '\n') {
        if (!decided_) leadingEmpty_ += c;  // kept as read, in case they are stored
        continue;
      }
    }
    if (stored_) {
      startStored(out);
      out.append(raw.substr(i));
      return;
    }
    if (c == '\r' || c == '\n') {
      rawCr_ = c == '\r';
      if (encoding_ == BodyEncoding::base64) {
        base64Line(out, c);
      } else {
        quotedLineEnd(out);
      }
      continue;
    }
    takeLineByte(c, out);
  }
}

void BodyDecoder::end(std::string& out) {
  if (stored_) return;
  if (encoding_ == BodyEncoding::base64) {
    if (!line_.empty()) base64Line(out, '\0');
    decided_ = true;
    if (!stored_) endBase64Data(out, false);
    return;
  }
  // The last line without a line end: its blanks and a closing "=" go.
  if (held_ == Held::equalsHex) flushHeld(out);
  held_ = Held::nothing;
  heldBytes_.clear();
  emitHeldCr(out);
}

void BodyDecoder::takeLineByte(char c, std::string& out) {
  if (encoding_ == BodyEncoding::quotedPrintable) return quotedByte(c, out);
  line_ += c;
  if (line_.size() >= kHeldLimit) base64Line(out, '\0');
}

// The line held is judged whole: a line with any other byte, or one too
// long to be base64, is read as stored from its first byte on, with the
// line end that ended it (endByte, none when it has none yet).
void BodyDecoder::base64Line(std::string& out, char endByte) {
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
  if (!whole || !isBase64Line(line_)) {
    if (!decided_) {
      decided_ = true;
      decodes_ = false;
      out += leadingEmpty_;
    } else {
      endBase64Data(out, true);
    }
    startStored(out);
    out += line_;
    if (endByte != '\0') out += endByte;
    rawCr_ = false;  // the LF of its CR LF is stored too
    line_.clear();
    stored_ = true;
    return;
  }
  decided_ = true;
  leadingEmpty_.clear();
  for (char c : line_) {
    if (c == '=') {
      dataEnded_ = true;
      break;
    }
    int value = base64Value(c);
    if (value < 0) continue;  // a blank or a tab
    group_ = group_ << 6 | static_cast<unsigned>(value);
    if (++groupSize_ == 4) {
      emit(static_cast<char>(group_ >> 16 & 0xFF), out);
      emit(static_cast<char>(group_ >> 8 & 0xFF), out);
      emit(static_cast<char>(group_ & 0xFF), out);
      group_ = 0;
      groupSize_ = 0;
    }
  }
  line_.clear();
  if (dataEnded_) {
    endBase64Data(out, true);
    stored_ = true;
  }
}

// A last group of two or three characters gives its whole bytes, a lone
// one nothing. Stored bytes that follow begin on a line of their own.
void BodyDecoder::endBase64Data(std::string& out, bool storedFollows) {
  if (groupSize_ == 2) {
    emit(static_cast<char>(group_ >> 4 & 0xFF), out);
  } else if (groupSize_ == 3) {
    emit(static_cast<char>(group_ >> 10 & 0xFF), out);
    emit(static_cast<char>(group_ >> 2 & 0xFF), out);
  }
  group_ = 0;
  groupSize_ = 0;
  emitHeldCr(out);
  lineEndBeforeStored_ = storedFollows && emitted_ && !atLineStart_;
}

void BodyDecoder::startStored(std::string& out) {
  if (!lineEndBeforeStored_) return;
  lineEndBeforeStored_ = false;
  out += lineEnd_;
}

// "=" and two hex digits is a byte; an "=" that ends a line, blanks and
// tabs after it allowed, joins the line to the next; blanks and tabs that
// end a line go; any other "=" stays as it is.
void BodyDecoder::quotedByte(char c, std::string& out) {
  switch (held_) {
    case Held::blanks:
    case Held::equalsBlanks:
      if (isBlank(c)) {
        heldBytes_ += c;
        if (heldBytes_.size() >= kHeldLimit) flushHeld(out);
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
        emit(static_cast<char>(hexValue(heldBytes_[1]) << 4 | hexValue(c)), out);
        held_ = Held::nothing;
        heldBytes_.clear();
        return;
      }
      break;
    case Held::nothing:
      break;
  }
  flushHeld(out);
  if (isBlank(c) || c == '=') {
    held_ = c == '=' ? Held::equals : Held::blanks;
    heldBytes_ = c;
    return;
  }
  emit(c, out);
}

void BodyDecoder::quotedLineEnd(std::string& out) {
  bool joined = held_ == Held::equals || held_ == Held::equalsBlanks;
  if (held_ == Held::equalsHex) flushHeld(out);
  held_ = Held::nothing;
  heldBytes_.clear();
  if (joined) return;
  emit('\r', out);
  emit('\n', out);
}

void BodyDecoder::flushHeld(std::string& out) {
  for (char c : heldBytes_) emit(c, out);
  heldBytes_.clear();
  held_ = Held::nothing;
}

// CR LF, a lone LF and a lone CR each end a decoded line.
void BodyDecoder::emit(char c, std::string& out) {
  emitted_ = true;
  if (decodedCr_) {
    decodedCr_ = false;
    out += lineEnd_;
    atLineStart_ = true;
    if (c == '\n') return;
  }
  if (c == '\r') {
    decodedCr_ = true;
    return;
  }
  if (c == '\n') {
    out += lineEnd_;
    atLineStart_ = true;
    return;
  }
  out += c;
  atLineStart_ = false;
}

void BodyDecoder::emitHeldCr(std::string& out) {
  if (!decodedCr_) return;
  decodedCr_ = false;
  out += lineEnd_;
  atLineStart_ = true;
}
