// The scans behind BodyDecoder's runs: the base64 groups at the front of a
// line decoded at once, and the bytes at the front of quoted-printable text
// that decode to themselves, so that the decoder takes whole runs instead
// of a byte at a time. None of them loads a byte past the end it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// A base64 character's value, -1 for any other byte.
constexpr int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The value of each byte as a hex digit of either case, -1 for any other.
inline constexpr std::array<int8_t, 256> kHexValues = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) {
    values[c] = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
  }
  return values;
}();

inline int hexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

// The groups of four base64 characters at the front of chars[0, size), up
// to the first group that holds a byte outside the alphabet (A-Z, a-z,
// 0-9, "+" and "/": blanks, "=" and line ends stop it) or is not whole:
// their bytes, three a group, go to bytes, and the characters they took
// are returned, a multiple of four. bytes must have room for the bytes of
// all of chars and 32 more, which the wider path may write past them. The
// ways it is done, each called directly by the tests: a group at a time,
// and 32 characters at a time with AVX2.
size_t decodeBase64GroupsPlain(const char* chars, size_t size, char* bytes);
size_t decodeBase64GroupsAvx2(const char* chars, size_t size, char* bytes);

// The way BodyDecoder takes: AVX2 where the processor has it (haveAvx2,
// line_scan.h), else a group at a time.
size_t decodeBase64Groups(const char* chars, size_t size, char* bytes);

// The lines at the front of chars[0, size), whose first byte is no line
// end, that hold whole groups only, each shorter than lineLimit and ended
// by a line end (CR or LF) before size, with the line ends that follow it
// (the LF of a CR LF, and empty lines): their bytes, three a group, go to
// bytes, which has room as for decodeBase64Groups; written is how many.
// Gives the characters taken, up to the first line of another kind, or to
// size. Each line's groups a group at a time, or 32 characters at a time
// with AVX2; decodeBase64Lines is the way BodyDecoder takes, as above.
size_t decodeBase64LinesPlain(const char* chars, size_t size, size_t lineLimit, char* bytes,
                              size_t& written);
size_t decodeBase64LinesAvx2(const char* chars, size_t size, size_t lineLimit, char* bytes,
                             size_t& written);
size_t decodeBase64Lines(const char* chars, size_t size, size_t lineLimit, char* bytes,
                         size_t& written);

// The bytes at the front of [from, end) that quoted-printable text, with
// nothing held, decodes to themselves in the reader's form, copied to to;
// gives how many. They hold no "=", line ends in the reader's form only
// (CR LF, or LF for lineFeedEnds, whose text then holds no CR), and a
// blank or tab only where a byte follows it before end that is above 0x20
// (a blank before the line end, or before more blanks, may be one that
// goes; one before any other control byte is left to the caller too). It
// never ends between the CR and the LF of a CR LF; the byte at from is no
// line end. to must have room for them and 32 bytes more, which the
// vector forms may write. Byte by byte, 16 bytes at a time with SSE2
// (which every x86-64 processor has), and 32 with AVX2, each window
// copied whole as it is looked at.
size_t copyQuotedVerbatimBytewise(const char* from, const char* end, bool lineFeedEnds, char* to);
size_t copyQuotedVerbatimSse2(const char* from, const char* end, bool lineFeedEnds, char* to);
size_t copyQuotedVerbatimAvx2(const char* from, const char* end, bool lineFeedEnds, char* to);

// The quoted-printable escapes ("=" and two hex digits of either case) at
// the front of [from, end), up to the first that is none or gives a CR or
// an LF: their bytes go to to, which must have room for them and 16 bytes
// more; gives the characters taken, three an escape. An escape at a time,
// or five at a time with AVX2 (in 16-byte windows) while five are left.
size_t decodeQuotedEscapesPlain(const char* from, const char* end, char* to);
size_t decodeQuotedEscapesAvx2(const char* from, const char* end, char* to);

// Decoded text put in the reader's CR LF form while it holds no CR: the
// bytes at the front of from[0, size) before the first CR go to to, each
// LF as CR LF; gives the bytes taken, and written is how many went to to,
// which must have room for twice the bytes and 32 more. Byte by byte, or
// by windows of 16 bytes with SSE2 and 32 with AVX2, which take whole
// windows only and leave the last two to the caller, as they load a window
// from each LF on.
size_t expandLineFeedsBytewise(const char* from, size_t size, char* to, size_t& written);
size_t expandLineFeedsSse2(const char* from, size_t size, char* to, size_t& written);
size_t expandLineFeedsAvx2(const char* from, size_t size, char* to, size_t& written);

// The way DecodedLineEnds takes: AVX2 where the processor has it, else SSE2.
size_t expandLineFeeds(const char* from, size_t size, char* to, size_t& written);
