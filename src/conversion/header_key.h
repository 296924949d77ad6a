// The header scan's tests of a line: which key it has, and whether it is
// a folded line. Inline, since the scan takes every line through them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "dosrt/strings.h"

// The keys of the lines that a scan acts on.
enum class HeaderKey {
  none,
  stars,
  subject,
  date,
  from,
  postedBy,
  messageId,
  inReplyTo,
  references
};

namespace header_key {

// Four bytes as one number, the first lowest.
constexpr uint32_t fourBytes(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
  return a | b << 8 | c << 16 | static_cast<uint32_t>(d) << 24;
}

// The four bytes of a key after its first, and the bits that its letters
// take in either case: a byte with such a bit set equals the key's byte in
// lower case exactly when lowerAscii would make it so.
struct KeyTail {
  uint32_t bytes;
  uint32_t caseBits;
};

constexpr KeyTail keyTail(const char (&key)[6]) {
  auto caseBit = [](char c) -> unsigned char { return c >= 'a' && c <= 'z' ? 0x20 : 0; };
  return {fourBytes(key[1], key[2], key[3], key[4]),
          fourBytes(caseBit(key[1]), caseBit(key[2]), caseBit(key[3]), caseBit(key[4]))};
}

// A key of eight to twelve bytes as its first eight and its last four
// (which overlap for a key shorter than twelve), each with the bits that
// its letters take in either case, as KeyTail has them: the last four are
// compared with four-byte constants, which fit in the instructions (an
// eight-byte one is first moved into a register).
struct LongKey {
  uint64_t head, headCaseBits;
  uint32_t tail, tailCaseBits;
  size_t size;
};

constexpr uint64_t caseBitsOf(char c) { return c >= 'a' && c <= 'z' ? 0x20 : 0; }

constexpr uint64_t leadingBytes(std::string_view bytes, size_t count, bool caseBits) {
  uint64_t word = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    uint64_t byte = caseBits ? caseBitsOf(c) : static_cast<unsigned char>(c);
    word |= byte << (8 * i);
  }
  return word;
}

constexpr LongKey longKey(std::string_view key) {
  std::string_view tail = key.substr(key.size() - 4);
  return {leadingBytes(key, 8, false), leadingBytes(key, 8, true),
          static_cast<uint32_t>(leadingBytes(tail, 4, false)),
          static_cast<uint32_t>(leadingBytes(tail, 4, true)), key.size()};
}

// Whether the line begins with the key in any letter case, as startsWithKey
// tells: a load of eight bytes and one of four, compared at once.
inline bool startsWithLongKey(std::string_view line, const LongKey& key) {
  if (line.size() < key.size) return false;
  uint64_t head;
  uint32_t tail;
  std::memcpy(&head, line.data(), 8);
  std::memcpy(&tail, line.data() + key.size - 4, 4);
  return ((head | key.headCaseBits) == key.head) & ((tail | key.tailCaseBits) == key.tail);
}

constexpr LongKey kPostedBy = longKey("posted by:");
constexpr LongKey kMessageId = longKey("message-id:");
constexpr LongKey kInReplyTo = longKey("in-reply-to:");
constexpr LongKey kReferences = longKey("references:");
// The two loads cover a key of eight to twelve bytes whole.
constexpr bool covered(const LongKey& key) { return key.size >= 8 && key.size <= 12; }
static_assert(covered(kPostedBy) && covered(kMessageId) && covered(kInReplyTo) &&
              covered(kReferences));

}  // namespace header_key

// The long keys that every format adds, for a line whose first byte is
// none of keyOf's own: "posted by:", "message-id:", "in-reply-to:" and
// "references:" in any case, each by two loads of eight bytes.
[[gnu::always_inline]] inline HeaderKey longKeyOf(std::string_view trimmedLine) {
  using namespace header_key;
  auto keyIf = [&](const LongKey& text, HeaderKey key) {
    return startsWithLongKey(trimmedLine, text) ? key : HeaderKey::none;
  };
  switch (trimmedLine[0] | 0x20) {  // the case bit, as in keyOf
    case 'p':
      return keyIf(kPostedBy, HeaderKey::postedBy);
    case 'm':
      return keyIf(kMessageId, HeaderKey::messageId);
    case 'i':
      return keyIf(kInReplyTo, HeaderKey::inReplyTo);
    case 'r':
      return keyIf(kReferences, HeaderKey::references);
    default:
      return HeaderKey::none;
  }
}

// The key of a line without its leading blanks: its first five bytes in
// lower case are "*****", "subje", "date:" or "from:", or, with every format
// on, it begins with a key of longKeyOf. No two keys begin with the same
// byte, so only the one key that the first byte names is compared, the
// other four bytes of a short one at once. The first byte is named with
// its case bit set, which for a letter is what lowerAscii gives and no
// other byte gives; only an LF becomes '*' so, and the stars' case tells
// it apart. Always inline, as the scan's loop asks it of every line. With
// endFollows, the line is one of the buffer, its line end after it: then
// a line of fewer than five bytes needs no test of its length, as its line
// end, a control byte, stands among the four bytes compared, and no key's
// byte is one.
[[gnu::always_inline]] inline HeaderKey keyOf(std::string_view trimmedLine, bool allFormats,
                                              bool endFollows = false) {
  if (!endFollows && trimmedLine.size() < 5) return HeaderKey::none;
  HeaderKey key;
  header_key::KeyTail tail;
  switch (trimmedLine[0] | 0x20) {
    case '*':
      if (trimmedLine[0] != '*') return HeaderKey::none;
      key = HeaderKey::stars, tail = header_key::keyTail("*****");
      break;
    case 's':
      key = HeaderKey::subject, tail = header_key::keyTail("subje");
      break;
    case 'd':
      key = HeaderKey::date, tail = header_key::keyTail("date:");
      break;
    case 'f':
      key = HeaderKey::from, tail = header_key::keyTail("from:");
      break;
    default:
      return allFormats ? longKeyOf(trimmedLine) : HeaderKey::none;
  }
  const char* line = trimmedLine.data();
  uint32_t bytes = header_key::fourBytes(line[1], line[2], line[3], line[4]);
  return (bytes | tail.caseBits) == tail.bytes ? key : HeaderKey::none;
}

// A line that divides when it follows a separator directly, with every
// format on: after its leading blanks, its first five bytes in any letter
// case are "subje", "from:" or "date:", or it begins "message-id:", as a
// message of a Sympa digest does.
bool isHeaderLine(std::string_view line);

// A folded line of a header field: it begins with a blank or a tab and
// holds something else besides them. Right after a line with a key other
// than "*****", or a fold of one, it continues that line's value.
inline bool isFoldedLine(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t') &&
         line.find_first_not_of(" \t") != std::string_view::npos;
}

// A line of no key that, with every format on, continues the subject right
// after its line or a fold of it, where a mail program that forwarded the
// digest dropped the blank that began the fold: it is not empty, begins
// with neither a blank nor a tab, and holds no ':' before its first blank,
// so it is no header field such as "To:" or "X-Mailer:".
inline bool continuesSubject(std::string_view line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;
  return line.substr(0, line.find(' ')).find(':') == std::string_view::npos;
}
