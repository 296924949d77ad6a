// Encoded bodies decoded as they are read: each case is given whole, cut in
// two at every place, and byte by byte, and must give the same bytes, so
// that the result never depends on where a block ends.
#include "textio/body_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  const char* label;
  BodyEncoding encoding;
  // Chooses the line end written for decoded text: LF if true, CR LF if false.
  bool lineFeedEnds;
  std::string raw;
  std::string decoded;
  // False for a body marked as encoded that turns out not to be, and is given back unchanged.
  bool decodes = true;
};

// The cuts are offsets into the raw bytes in ascending order; no cuts give the body whole. Each
// call appends to the same string, so bytes that the decoder holds back at one cut must appear in
// a later call or at the end.
std::string decodeInPieces(const Case& c, const std::vector<size_t>& cuts, bool* decodes) {
  BodyDecoder decoder(c.encoding, c.lineFeedEnds);
  std::string out;
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.take(std::string_view(c.raw).substr(from, cut - from), out);
    from = cut;
  }
  decoder.take(std::string_view(c.raw).substr(from), out);
  decoder.end(out);
  // After the end no more bytes can come, so even an empty body must be decided.
  EXPECT_TRUE(decoder.decided()) << c.label;
  *decodes = decoder.decodes();
  return out;
}

void expectDecodes(const Case& c) {
  bool decodes = false;
  EXPECT_EQ(decodeInPieces(c, {}, &decodes), c.decoded) << c.label;
  EXPECT_EQ(decodes, c.decodes) << c.label;
  // Cuts at 0 and at the full size hand over an empty piece, which must change nothing.
  for (size_t cut = 0; cut <= c.raw.size(); ++cut) {
    EXPECT_EQ(decodeInPieces(c, {cut}, &decodes), c.decoded) << c.label << ", cut at " << cut;
  }
  std::vector<size_t> everyByte;
  // Starts at 1, as n bytes need only n - 1 cuts; the last byte goes in with the rest.
  for (size_t cut = 1; cut < c.raw.size(); ++cut) everyByte.push_back(cut);
  EXPECT_EQ(decodeInPieces(c, everyByte, &decodes), c.decoded) << c.label << ", byte by byte";
}

constexpr BodyEncoding b64 = BodyEncoding::base64;
constexpr BodyEncoding qp = BodyEncoding::quotedPrintable;

// The line ends of the encoded lines are not part of the text: "SGk=" and CR LF give just "Hi". If
// a footer follows, a line end is put in first, unless the decoded text already ended with one, as
// "SGkK" does.
TEST(BodyDecoderTest, Base64) {
  // Four characters carry three bytes, so a last group of three gives two and a last group of two
  // gives one, while a lone character has only 6 bits and gives nothing. Once padding has ended
  // the data, later lines are kept as they stand, even "QUJD", which could be decoded. The strings
  // with a NUL need their lengths, 13 and 11, to reach past it.
  const Case cases[] = {
      {"a line of text", b64, false, "SGVsbG8sIHdvcmxkIQo=\r\n", "Hello, world!\r\n"},
      {"LF line ends in the text", b64, false, "YQpiCg==\r\n", "a\r\nb\r\n"},
      {"the same read with LF ends", b64, true, "YQpiCg==\n", "a\nb\n"},
      {"CR LF in the text", b64, false, "YQ0KYg==\r\n", "a\r\nb"},
      {"a lone CR in the text ends a line", b64, false, "YQ1i\r\n", "a\r\nb"},
      {"groups across lines", b64, false, "SGVs\r\nbG8=\r\n", "Hello"},
      {"blanks and tabs are skipped", b64, false, "SG Vs\tbG8=", "Hello"},
      {"a last group of three", b64, false, "SGk", "Hi"},
      {"a last group of two", b64, false, "SG", "H"},
      {"a lone last character gives nothing", b64, false, "SGkhS", "Hi!"},
      {"a decoded Ctrl-Z and NUL are bytes", b64, false, "GgA=", std::string("\x1a\0", 2)},
      {"empty lines before the data", b64, false, "\r\n\r\nSGk=\r\n", "Hi"},
      {"a plain footer after the data", b64, false, "SGkK\r\n-- \r\nList footer\nend\r\n",
       "Hi\r\n-- \r\nList footer\nend\r\n"},
      {"after the line that ends the data, stored", b64, false, "SGk=\r\nQUJD\r\n",
       "Hi\r\nQUJD\r\n"},
      {"a footer after data without a line end", b64, false, "SGk=\r\nfooter text\r\n",
       "Hi\r\nfooter text\r\n"},
      {"a footer read with LF ends", b64, true, "SGk=\nfooter\n", "Hi\nfooter\n"},
      {"a first line that is no base64", b64, false, "\r\nDear list,\r\nSGk=\r\n",
       "\r\nDear list,\r\nSGk=\r\n", false},
      {"a NUL makes a line no base64", b64, false, std::string("SGkK\r\nQU\0JD\r\n", 13),
       std::string("Hi\r\nQU\0JD\r\n", 11)},
      {"nothing at all", b64, false, "", ""},
  };
  for (const Case& c : cases) expectDecodes(c);
}

// Blanks and an equals sign cannot be written until the following bytes are known: "a= " may be a
// soft break or, before a b, plain text. At the end of the body, held blanks go, a lone equals
// sign counts as a soft break and "=4" is kept.
TEST(BodyDecoderTest, QuotedPrintable) {
  // In "==41" the first sign begins no escape and stays, and "=41" gives A. An encoded CR is a
  // line end of its own, so "a=0D" before a real CR LF gives two, while "=0D=0A" counts as one.
  const Case cases[] = {
      {"hex of either case", qp, false, "Caf=C3=A9 costs 3 =e2=82=ac\r\n",
       "Caf\xC3\xA9 costs 3 \xE2\x82\xAC\r\n"},
      {"a soft line break", qp, false, "a long =\r\nline\r\n", "a long line\r\n"},
      {"blanks after the soft break", qp, false, "a= \t\r\nb\r\n", "ab\r\n"},
      {"blanks at a line's end go", qp, false, "a  \t\r\nb \r\n", "a\r\nb\r\n"},
      {"blanks inside stay", qp, false, "a \t b\r\n", "a \t b\r\n"},
      {"an equals sign", qp, false, "3=3D6\r\n", "3=6\r\n"},
      {"other equals signs stay", qp, false, "x=G1 =4x ==41 =4\r\n", "x=G1 =4x =A =4\r\n"},
      {"an equals sign with blanks, then text", qp, false, "a= b\r\n", "a= b\r\n"},
      {"an encoded LF ends a line", qp, false, "a=0Ab\r\n", "a\r\nb\r\n"},
      {"an encoded CR LF", qp, false, "a=0D=0A\r\n", "a\r\n\r\n"},
      {"an encoded CR before the line end", qp, false, "a=0D\r\nb", "a\r\n\r\nb"},
      {"lone LF line ends", qp, false, "a\nb\n", "a\r\nb\r\n"},
      {"LF ends read with LF", qp, true, "a=\nb\n=0D=0A", "ab\n\n"},
      {"the last line without a line end", qp, false, "abc  ", "abc"},
      {"a soft break at the very end", qp, false, "abc=", "abc"},
      {"half an escape at the very end", qp, false, "abc=4", "abc=4"},
      {"a decoded Ctrl-Z is a byte", qp, false, "=1A\r\n", "\x1a\r\n"},
      {"a line of one equals sign joins the next", qp, false, "=\r\nx\r\n", "x\r\n"},
  };
  for (const Case& c : cases) expectDecodes(c);
}

// What the reader must know before the first decoded line is given: whether
// the body is decoded at all.
TEST(BodyDecoderTest, Base64IsDecidedByTheFirstLineThatIsNotEmpty) {
  BodyDecoder decoder(b64, false);
  std::string out;
  // The line could still go on with a character that is no base64, so three good characters decide
  // nothing yet.
  decoder.take("\r\n\r\nSGk", out);
  EXPECT_FALSE(decoder.decided());
  // The CR completes the line, with no need to wait for an LF. The empty lines before the data
  // leave nothing in the output.
  decoder.take("=\r", out);
  EXPECT_TRUE(decoder.decided());
  EXPECT_TRUE(decoder.decodes());
  EXPECT_EQ(out, "Hi");
}

// rawFor gives the most raw bytes whose room fits, with bytes held or not.
TEST(BodyDecoderTest, RawForFitsTheRoom) {
  for (BodyEncoding encoding : {b64, qp}) {
    BodyDecoder decoder(encoding, false);
    std::string out;
    // One decoder takes all these pieces in turn, so the bytes held from one, such as blanks or an
    // equals sign, are still there for the next.
    for (const char* raw : {"", "abc", "abc   ", "=", "abc\r\nSGVsbG8g"}) {
      decoder.take(raw, out);
      for (size_t room : {0, 1, 47, 48, 49, 60, 61, 100, 4096, 16384}) {
        size_t most = decoder.rawFor(room);
        // Zero means that not even one byte fits; bytes already held may need more than the room
        // by themselves, so the upper limit is not checked then.
        if (most != 0) {
          EXPECT_LE(decoder.room(most), room) << raw << ", " << room;
        }
        // One byte more must not fit, which shows that the answer is the largest and not merely
        // one that fits.
        EXPECT_GT(decoder.room(most + 1), room) << raw << ", " << room;
      }
    }
  }
}

}  // namespace
