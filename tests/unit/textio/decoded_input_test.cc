// A body in a transfer encoding read through the text input: decoded from
// right after the line that ends the header, wherever that byte is held
// (in the block of the header's last lines, or in a filter's replayed look
// ahead), with the same lines whatever the block edges. The body starts at
// every offset of a 512-byte block (a DOS-named file) and of a 16 KiB one
// (a filter's message); what was read of it must be given decoded, and a
// DOS-named file is still read in 512-byte reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "dosrt/streams.h"
#include "fake_disk_test.h"
#include "fake_streams.h"
#include "textio/body_decoder.h"
#include "textio/text_input.h"

namespace {

// A body with each thing that may straddle a block's end: escapes, soft
// line breaks, trailing blanks, a decoded Ctrl-Z, an encoded CR LF, and a
// line of equals signs.
const std::string kQuotedBody =
    "Caf=C3=A9 at ten =E2=82=AC   \r\n"
    "a soft =\r\nbreak and =3D sign=  \r\n"
    "x=1Ay =0D=0Anext\r\n"
    "=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=\r\n"
    "=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D=3D\r\n"
    "last\r\n";
const std::vector<std::string> kQuotedLines = {
    "Caf\xC3\xA9 at ten \xE2\x82\xAC",
    "a soft break and = signx\x1Ay ",
    "next",
    std::string(50, '='),
    "last",
};

// "Hello there\nLine two\n\x1a ok\n" in base64, then a plain footer.
const std::string kBase64Body =
    "SGVsbG8gdGhl\r\ncmUKTGluZSB0d28K\r\nGiBvawo=\r\n"
    "-- \r\nfooter\r\n";
const std::vector<std::string> kBase64Lines = {"Hello there", "Line two", "\x1a ok", "-- ",
                                               "footer"};

// A header of lines that pad it to the given length (20 bytes at least),
// then an empty line.
std::string headerOf(size_t length) {
  std::string header;
  for (size_t rest = length - 2; rest > 0;) {
    size_t line = rest > 1000 ? 900 : rest;  // so that none is under five bytes
    header += "X: " + std::string(line - 5, 'p') + "\r\n";
    rest -= line;
  }
  return header + "\r\n";
}

// Reads the header as the header pass does, then the body decoded.
std::vector<std::string> bodyLines(TextInput& in, BodyEncoding encoding) {
  while (!in.readLine().empty()) {
  }
  EXPECT_TRUE(in.decodeRest(encoding));
  std::vector<std::string> lines;
  while (!in.atEnd()) lines.emplace_back(in.readLine());
  return lines;
}

using DecodedInputTest = FakeStreamsTest;

TEST_F(DecodedInputTest, BodyAtEveryOffsetOfADosBlock) {
  for (size_t offset = 0; offset < 512; ++offset) {
    for (auto [encoding, body, lines] :
         {std::tuple(BodyEncoding::quotedPrintable, kQuotedBody, kQuotedLines),
          std::tuple(BodyEncoding::base64, kBase64Body, kBase64Lines)}) {
      std::string header = headerOf(512 * 2 + offset);
      fake = FakeDisk();
      fake.addFile("/IN.TXT", header + body);
      TextInput in;
      in.open("IN.TXT");
      EXPECT_EQ(bodyLines(in, encoding), lines) << "offset " << offset;
      for (const auto& read : fake.reads) EXPECT_EQ(read.asked, 512u);
    }
  }
}

TEST_F(DecodedInputTest, BodyAtEveryOffsetOfAFilterBlock) {
  for (size_t offset = 0; offset < kStreamBlockSize; ++offset) {
    std::string header = headerOf(kStreamBlockSize + offset);
    for (bool lookFirst : {false, true}) {
      streams = FakeStreams();
      streams.input = header + kQuotedBody;
      TextInput in;
      in.openStandardInput();
      if (lookFirst) {  // the filter's look at the header, then the rewind
        std::string_view line;
        while (in.lookAhead(line) && !line.empty()) {
        }
        in.rewind();
      }
      EXPECT_EQ(bodyLines(in, BodyEncoding::quotedPrintable), kQuotedLines)
          << "offset " << offset << (lookFirst ? ", looked at first" : "");
    }
  }
}

// Read with LF line ends, the decoded text's lines end so too, and the
// run of plain lines hands them whole.
TEST_F(DecodedInputTest, LineFeedEndsInRuns) {
  streams.input = "Subject: x\n\nQ2Fmw6kKCm9uZQ0KdHdvCg==\n";
  TextInput in;
  in.openStandardInput();
  while (!in.readLine().empty()) {
  }
  ASSERT_TRUE(in.decodeRest(BodyEncoding::base64));
  EXPECT_EQ(in.takePlainLines(), "Caf\xC3\xA9\n\none\ntwo\n");
  EXPECT_TRUE(in.atEnd());
}

std::string base64Of(const std::string& text) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (size_t at = 0; at < text.size(); at += 3) {
    uint32_t group = 0;
    size_t bytes = std::min<size_t>(3, text.size() - at);
    for (size_t i = 0; i < 3; ++i) {
      group = group << 8 | (i < bytes ? static_cast<unsigned char>(text[at + i]) : 0);
    }
    for (size_t i = 0; i < 4; ++i) {
      encoded += i <= bytes ? kDigits[group >> (18 - 6 * i) & 63] : '=';
    }
    if (encoded.size() % 78 == 76) encoded += "\r\n";
  }
  return encoded + "\r\n";
}

// A decoded text of many blocks, of lines long and short with tabs and
// other control bytes in them, copied into the buffer at every place of a
// 64-byte word: the lines are those of the text, whether readLine takes
// them or a run of plain lines.
TEST_F(DecodedInputTest, LongDecodedTextAtEveryPlaceOfAWord) {
  std::string text;
  std::vector<std::string> lines;
  for (size_t i = 0; text.size() < 3000; ++i) {
    std::string line(i * 37 % 150, static_cast<char>('a' + i % 26));
    if (i % 5 == 1 && !line.empty()) line[line.size() / 2] = '\t';
    if (i % 7 == 2 && !line.empty()) line[0] = '\x01';
    if (i % 11 == 3) line = "-" + line;
    lines.push_back(line);
    text += line + "\n";
  }
  for (size_t offset = 0; offset < 64; ++offset) {
    fake = FakeDisk();
    fake.addFile("/IN.TXT", headerOf(512 + 20 + offset) + base64Of(text));
    for (bool runs : {false, true}) {
      TextInput in;
      in.open("IN.TXT");
      while (!in.readLine().empty()) {
      }
      ASSERT_TRUE(in.decodeRest(BodyEncoding::base64));
      std::vector<std::string> found;
      while (!in.atEnd()) {
        std::string_view run = runs ? in.takePlainLines() : std::string_view();
        if (run.empty()) {
          found.emplace_back(in.readLine());
          continue;
        }
        for (size_t end; (end = run.find("\r\n")) != std::string_view::npos;) {
          found.emplace_back(run.substr(0, end));
          run.remove_prefix(end + 2);
        }
        EXPECT_TRUE(run.empty());
      }
      EXPECT_EQ(found, lines) << "offset " << offset << (runs ? ", in runs" : "");
    }
  }
}

// A long body read by the filter, whose blocks are decoded into in place,
// gives the lines that the decoder gives it whole: across many batches,
// while a long run of blanks is held (and the room of a block is too small
// to decode into), and up to a stored Ctrl-Z far in.
TEST_F(DecodedInputTest, LongBodiesInFilterBlocks) {
  std::string base64Body;
  for (int line = 0; line < 3000; ++line) {
    base64Body += "SGVsbG8gdGhlcmUKTGluZSB0d28KGiBvawpTR1ZzYkc4Z2RHaGxjbVVLVEdsdVpTQjB" +
                  std::string(line % 7 == 0 ? "3dwo=\r\n" : "3dwoK\r\n");
  }
  std::string quotedBody;
  for (int part = 0; part < 1000; ++part) {
    quotedBody += kQuotedBody;
    if (part == 400) quotedBody += "held" + std::string(20000, ' ') + "x\r\n";
  }
  for (auto [encoding, body] : {std::pair(BodyEncoding::base64, base64Body),
                                std::pair(BodyEncoding::quotedPrintable, quotedBody)}) {
    for (bool ctrlZ : {false, true}) {
      std::string raw = body;
      if (ctrlZ) raw.insert(raw.size() - 5000, "\x1a");
      BodyDecoder whole(encoding, false);
      std::string decoded;
      whole.take(std::string_view(raw).substr(0, raw.find('\x1a')), decoded);
      whole.end(decoded);
      std::vector<std::string> lines;
      for (size_t at = 0; at < decoded.size();) {
        size_t end = std::min(decoded.find("\r\n", at), decoded.size());
        lines.push_back(decoded.substr(at, end - at));
        at = end + 2;
      }
      streams = FakeStreams();
      streams.input = headerOf(3000) + raw;
      TextInput in;
      in.openStandardInput();
      std::string label = encoding == BodyEncoding::base64 ? "base64" : "quoted-printable";
      EXPECT_EQ(bodyLines(in, encoding), lines) << label << (ctrlZ ? ", Ctrl-Z" : "");
    }
  }
}

// A stored Ctrl-Z still ends the message, also inside an encoded line.
TEST_F(DecodedInputTest, StoredCtrlZEndsTheBody) {
  fake.addFile("/IN.TXT",
               "Subject: x\r\n\r\nab=\r\ncd\x1a"
               "ef\r\nmore\r\n");
  TextInput in;
  in.open("IN.TXT");
  EXPECT_EQ(bodyLines(in, BodyEncoding::quotedPrintable), std::vector<std::string>{"abcd"});
}

TEST_F(DecodedInputTest, Base64BodyThatIsNoBase64IsReadAsStored) {
  fake.addFile("/IN.TXT", "Subject: x\r\n\r\n\r\nDear all,\r\nA\nB\r\n");
  TextInput in;
  in.open("IN.TXT");
  while (!in.readLine().empty()) {
  }
  EXPECT_FALSE(in.decodeRest(BodyEncoding::base64));
  std::vector<std::string> lines;
  while (!in.atEnd()) lines.emplace_back(in.readLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"", "Dear all,", "A\nB"}));
}

}  // namespace
