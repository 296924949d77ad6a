// A message body in a transfer encoding, decoded as it is read: the raw
// bytes go in as the blocks bring them, and out come the bytes the line
// reader is to see, whatever the block edges. Decoded text has its line
// ends (CR LF, a lone LF or a lone CR) written in the form the reader takes
// (CR LF, or LF for a message read with LF line ends), so that no lone LF
// of the text stays inside a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum class BodyEncoding { none, base64, quotedPrintable };

// Decoded bytes written for the reader at to, which has the room: CR LF, a
// lone LF and a lone CR each end a line, written in the reader's form
// (CR LF, or LF); each call gives the place after what it wrote. put takes
// one byte, and writes at most three (a held CR's line end and the byte);
// putRun takes bytes as put would take each of them, at most two for each
// (and it needs room for 32 more), but copies the stretches between the
// line ends whole, and with LF line ends the LFs with them (with LF line
// ends and no CR held the bytes may lie at to, and then mostly none
// moves); putVerbatim takes bytes that are in the reader's
// form already, whose first is no line end and which end in no CR, as put
// would take each, in one copy (none when they lie where they go).
class DecodedLineEnds {
 public:
  explicit DecodedLineEnds(bool lineFeedEnds)
      : lineFeedEnds_(lineFeedEnds), lineEnd_(lineFeedEnds ? "\n" : "\r\n") {}
  char* put(char c, char* to) {
    emitted_ = true;
    if (crHeld_) {
      crHeld_ = false;
      to = putLineEnd(to);
      atLineStart_ = true;
      if (c == '\n') return to;
    }
    if (c == '\r') {
      crHeld_ = true;
      return to;
    }
    if (c == '\n') {
      atLineStart_ = true;
      return putLineEnd(to);
    }
    *to++ = c;
    atLineStart_ = false;
    return to;
  }
  char* putRun(const char* bytes, size_t size, char* to);
  char* putVerbatim(const char* bytes, size_t size, char* to);
  // The text ends: a CR held in case an LF followed ends its line.
  char* endHeldCr(char* to);
  std::string_view lineEnd() const { return lineEnd_; }
  bool lineFeedEnds() const { return lineFeedEnds_; }
  bool holdsCr() const { return crHeld_; }
  // Bytes none of which is a CR or an LF were written at to while no CR
  // was held: the state is as put of each would leave it.
  void wrotePlainBytes() {
    emitted_ = true;
    atLineStart_ = false;
  }
  bool emitted() const { return emitted_; }          // some byte was given
  bool atLineStart() const { return atLineStart_; }  // of the text written

 private:
  char* putLineEnd(char* to) const {
    if (!lineFeedEnds_) *to++ = '\r';
    *to++ = '\n';
    return to;
  }

  bool lineFeedEnds_;
  std::string_view lineEnd_;  // "\r\n", or "\n"
  bool crHeld_ = false;       // the last byte was a CR
  bool emitted_ = false;
  bool atLineStart_ = true;
};

class BodyDecoder {
 public:
  BodyDecoder(BodyEncoding encoding, bool lineFeedEnds);

  // Takes the next raw bytes and appends what they give to out. Bytes that
  // cannot be decided on yet (the rest of a line, a group) are held.
  void take(std::string_view raw, std::string& out);
  // The raw bytes have ended: appends what was held.
  void end(std::string& out);
  // The same, writing at to, which has room for at least room(raw.size())
  // bytes, room(0) for end; each gives the place after what it wrote.
  size_t room(size_t rawSize) const;
  // The most raw bytes whose room is at most room, maybe none.
  size_t rawFor(size_t room) const;
  char* take(std::string_view raw, char* to);
  char* end(char* to);

  // Whether the body is read decoded. A base64 body whose first non-empty
  // line is not base64 is read as stored, all of it; that is known once
  // decided() is true. A quoted-printable body is always decoded.
  bool decided() const { return decided_; }
  bool decodes() const { return decodes_; }

 private:
  void write(std::string_view bytes);
  // base64: the rest of a line from raw[at] on, which is no line end; gives
  // where it stopped. A whole line of whole groups is decoded at once;
  // any other is held until it ends.
  size_t takeBase64(std::string_view raw, size_t at);
  // The line held, judged once it has ended at endByte ('\0' for none),
  // and the end of the data.
  void base64Line(char endByte);
  void endBase64Data(bool storedFollows);
  // Stored bytes begin: on a line of their own.
  void startStored();
  // quoted-printable: runs of bytes from raw[at] on, taken at once while
  // nothing is held; one byte of a line, the line's end, and the bytes held
  // given as they are.
  size_t takeQuotedRun(std::string_view raw, size_t at);
  void quotedByte(char c);
  void quotedLineEnd();
  void flushHeld();
  // One decoded byte, its line ends written in the reader's form.
  void emit(char c) { to_ = lineEnds_.put(c, to_); }

  BodyEncoding encoding_;
  DecodedLineEnds lineEnds_;
  char* to_ = nullptr;  // where take or end writes the next byte
  bool decided_ = false;
  bool decodes_ = true;
  bool stored_ = false;  // decoding has stopped: raw bytes pass as they are
  bool rawCr_ = false;   // the last raw byte was a CR ending a line
  bool lineEndBeforeStored_ = false;
  // base64: the raw line so far, the empty lines before the first other
  // one (as read), the group being gathered and whether "=" ended the data;
  // and the bytes of a line's whole groups, decoded at once.
  std::string line_;
  std::string leadingEmpty_;
  std::string decodedGroups_;
  unsigned group_ = 0;
  int groupSize_ = 0;
  bool dataEnded_ = false;
  // quoted-printable: bytes not decided on yet, a run of blanks and tabs
  // or an "=" with what followed it, and which of the two they are.
  enum class Held { nothing, blanks, equals, equalsHex, equalsBlanks };
  // The ways of the runs, chosen once (decode_scan.h): AVX2 where the
  // processor has it.
  size_t (*copyVerbatim_)(const char*, const char*, bool, char*);
  size_t (*decodeEscapes_)(const char*, const char*, char*);
  Held held_ = Held::nothing;
  std::string heldBytes_;
};
