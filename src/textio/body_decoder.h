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

class BodyDecoder {
 public:
  BodyDecoder(BodyEncoding encoding, bool lineFeedEnds);

  // Takes the next raw bytes and appends what they give to out. Bytes that
  // cannot be decided on yet (the rest of a line, a group) are held.
  void take(std::string_view raw, std::string& out);
  // The raw bytes have ended: appends what was held.
  void end(std::string& out);

  // Whether the body is read decoded. A base64 body whose first non-empty
  // line is not base64 is read as stored, all of it; that is known once
  // decided() is true. A quoted-printable body is always decoded.
  bool decided() const { return decided_; }
  bool decodes() const { return decodes_; }

 private:
  void takeLineByte(char c, std::string& out);
  // base64: the line held, judged once it has ended at endByte ('\0' for
  // none), and the end of the data.
  void base64Line(std::string& out, char endByte);
  void endBase64Data(std::string& out, bool storedFollows);
  // Stored bytes begin: on a line of their own.
  void startStored(std::string& out);
  // quoted-printable: one byte of a line, the line's end, and the bytes
  // held given as they are.
  void quotedByte(char c, std::string& out);
  void quotedLineEnd(std::string& out);
  void flushHeld(std::string& out);
  // One decoded byte, its line ends written in the reader's form.
  void emit(char c, std::string& out);
  void emitHeldCr(std::string& out);

  BodyEncoding encoding_;
  std::string_view lineEnd_;  // "\r\n", or "\n"
  bool decided_ = false;
  bool decodes_ = true;
  bool stored_ = false;      // decoding has stopped: raw bytes pass as they are
  bool rawCr_ = false;       // the last raw byte was a CR ending a line
  bool decodedCr_ = false;   // the last decoded byte was a CR
  bool emitted_ = false;     // some decoded byte was given
  bool atLineStart_ = true;  // of the decoded text
  bool lineEndBeforeStored_ = false;
  // base64: the raw line so far, the empty lines before the first other
  // one (as read), the group being gathered and whether "=" ended the data.
  std::string line_;
  std::string leadingEmpty_;
  unsigned group_ = 0;
  int groupSize_ = 0;
  bool dataEnded_ = false;
  // quoted-printable: bytes not decided on yet, a run of blanks and tabs
  // or an "=" with what followed it, and which of the two they are.
  enum class Held { nothing, blanks, equals, equalsHex, equalsBlanks };
  Held held_ = Held::nothing;
  std::string heldBytes_;
};
