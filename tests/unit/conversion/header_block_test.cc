// The made-up header block's one write of pieces against its line-by-line
// form, over values around each of its copies' widths, and the sender's
// address found in the block's copy against extractAddress.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversion/conversion_state.h"
#include "conversion/header_scan.h"
#include "conversion/sub_message.h"
#include "fake_disk_test.h"
#include "textio/text_output.h"

namespace {

// Fields with '<' and '>' at each place that matters, of sizes around the
// 16-byte steps of the search.
std::vector<std::string> addressFields() {
  std::vector<std::string> fields = {"Ann Lee <ann.lee>",
                                     "ann.lee",
                                     "Ann Lee <ann.lee",
                                     "Ann <>",
                                     "a > b <c> d",
                                     "<<x>>",
                                     "x <",
                                     "",
                                     "<",
                                     ">",
                                     "><",
                                     "<>"};
  for (size_t size : {1, 2, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 80, 200}) {
    fields.push_back(std::string(size, 'a'));
    for (size_t open : {size_t{0}, size / 2, size - 1}) {
      std::string field(size, 'a');
      field[open] = '<';
      fields.push_back(field);
      for (size_t close : {open + 1, open + 16, open + 17, size - 1}) {
        if (close <= open || close >= size) continue;
        std::string closed = field;
        closed[close] = '>';
        fields.push_back(closed);
        if (open > 0) closed[open - 1] = '>';  // a '>' before the '<' counts for nothing
        fields.push_back(closed);
      }
    }
  }
  return fields;
}

TEST(HeaderBlock, AddressInTheCopyIsWhatExtractAddressFinds) {
  for (const std::string& field : addressFields()) {
    for (char end : {'\r', '\n'}) {
      // What follows the line end's byte in the copy is whatever the output
      // held there: brackets, which must count for nothing.
      std::string copy = field + end + std::string(16, '<') + std::string(16, '>');
      std::string_view expected = extractAddress(field);
      std::string_view found = addressInCopy(copy.data(), field.size(), end);
      EXPECT_EQ(found, expected) << field;
      EXPECT_EQ(found.data() - copy.data(), expected.data() - field.data()) << field;
    }
  }
}

// A value of each size class, and an address of each.
struct BlockCase {
  const char* label;
  std::string date;
  std::string subject;
  std::string sender;
  std::vector<std::string> messageId;  // its key line, then its folds
  std::vector<std::string> references;
  std::string charset;
  bool headerWritten = false;
  std::string listAddress = "Widget List <widget-list@example.invalid>";
};

std::vector<BlockCase> blockCases() {
  std::vector<BlockCase> cases = {
      {"no values", "", "(unknown)", "?", {}, {}, "", false},
      {"unknown sender", "Mon, 6 Nov 2000", "s", "?", {}, {}, "", false},
      {"unknown subject", "d", "(unknown)", "Ann <ann>", {}, {}, "", false},
      {"an empty sender", "", "s", "", {}, {}, "", false},
      {"a sender without an address", "", "s", "ann", {}, {}, "", false},
      {"a sender with an empty address", "", "s", "Ann <>", {}, {}, "", false},
      {"threading fields with folds",
       "d",
       "s",
       "Ann <ann>",
       {"Message-ID: <" + std::string(40, 'm') + "@x>"},
       {"References: <r@x>", " <s@x>", "\t<" + std::string(70, 't') + ">"},
       "",
       false},
      {"a threading field of one short line",
       "",
       "s",
       "Ann <ann>",
       {"Message-ID: <1@x>"},
       {},
       "",
       false},
      {"charset lines", "d", "s", "Ann <ann>", {"Message-ID: <m>"}, {}, "iso-8859-1", false},
      {"charset lines, the part's header written",
       "d",
       "s",
       "Ann <ann>",
       {},
       {},
       "iso-8859-1",
       true},
      {"values too large for one write",
       std::string(1500, 'd'),
       std::string(1500, 's'),
       "Ann <" + std::string(600, 'a') + ">",
       {},
       {},
       "",
       false},
  };
  // A list address that holds an LF, with a sender and without, and one
  // too long for the list's made lines.
  for (const char* sender : {"Ann <ann>", "?"}) {
    cases.push_back({"a list address with an LF",
                     "d",
                     "s",
                     sender,
                     {},
                     {},
                     "",
                     false,
                     "Widget List <widget-\nlist@example.invalid>"});
    cases.push_back({"a long list address",
                     "d",
                     "s",
                     sender,
                     {},
                     {},
                     "",
                     false,
                     "Widget List <" + std::string(80, 'w') + "@example.invalid>"});
  }
  // Threading fields that take the block near its one write's room, and
  // past it.
  for (size_t size : {3300, 3600, 3900, 4200}) {
    cases.push_back({"threading fields near the room",
                     "d",
                     "s",
                     "Ann <ann>",
                     {"Message-ID: <m>"},
                     {"References: <" + std::string(size, 'r') + ">", " <s>", " <t>"},
                     "",
                     false});
  }
  // Values around each copy's width: 8, 16 and 32 bytes (64 for the
  // sender's text), and the address copied again by 32.
  for (size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100}) {
    std::string value(size, 'v');
    for (size_t at = 0; at < size; ++at) value[at] = static_cast<char>('a' + at % 26);
    cases.push_back({"date", value, "s", "Ann <ann>", {}, {}, "", false});
    cases.push_back({"subject", "d", value, "Ann <ann>", {}, {}, "", false});
    cases.push_back({"sender", "d", "s", value, {}, {}, "", false});
    cases.push_back({"sender with an address", "d", "s", "Ann <" + value + ">", {}, {}, "", false});
    cases.push_back({"sender, address at its start", "d", "s", "<" + value, {}, {}, "", false});
    cases.push_back({"a threading field", "d", "s", "Ann <ann>", {value}, {}, "", false});
  }
  return cases;
}

class HeaderBlockTest : public FakeDiskTest {
 protected:
  // The output of a run that wrote a text of brackets first, so that the
  // buffer's room holds them where the block is written, and then the block
  // in one of its two ways.
  std::string written(const BlockCase& c, bool lineFeedOnly, bool byLines) {
    ConversionState state;
    state.listAddress = c.listAddress;
    state.body.charset = c.charset;
    HeaderScan scan;
    if (!c.date.empty()) scan.found.date.view = c.date;
    scan.found.subject.view = c.subject;
    scan.found.sender.view = c.sender;
    hold(scan.found.messageId, c.messageId);
    hold(scan.found.references, c.references);
    scan.found.threaded = !c.messageId.empty() || !c.references.empty();
    scan.headerWritten = c.headerWritten;
    fake.erase("/OUT.TXT");
    TextOutput out;
    out.open("OUT.TXT");
    out.endLinesWithLineFeed(lineFeedOnly);
    for (int i = 0; i < 300; ++i) out.writeLine(std::string(i % 97, i % 2 == 0 ? '<' : '>'));
    if (byLines) {
      writeHeaderBlockByLines(state, scan, out);
    } else {
      writeHeaderBlock(state, scan, out);
    }
    out.close();
    return fake.contents("/OUT.TXT");
  }

  static void hold(HeldField& field, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    field.keyLine.view = lines[0];
    for (size_t at = 1; at < lines.size(); ++at) ASSERT_TRUE(field.holdFold(lines[at]));
  }
};

TEST_F(HeaderBlockTest, OneWriteGivesTheLinesBytes) {
  for (const BlockCase& c : blockCases()) {
    for (bool lineFeedOnly : {false, true}) {
      std::string byLines = written(c, lineFeedOnly, true);
      EXPECT_EQ(written(c, lineFeedOnly, false), byLines)
          << c.label << " " << c.date.size() << " " << c.subject.size() << " " << c.sender.size()
          << (lineFeedOnly ? " LF" : " CR LF");
    }
  }
}

// The line-by-line form itself, for one block with every line.
TEST_F(HeaderBlockTest, LinesOfTheBlock) {
  BlockCase c = {"all", "d", "s", "Ann <ann>", {"Message-ID: <m>", " <n>"}, {}, "utf-8", false};
  std::string expected =
      "Date: d\r\nSubject: s\r\nReply-To: widget-list@example.invalid\r\nFrom: Ann <ann>\r\n"
      "CC: Ann <ann>\r\nMessage-ID: <m>\r\n <n>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\nReply to Sender: mailto:ann\r\n"
      "Reply to List: mailto:widget-list@example.invalid\r\n\r\n";
  std::string out = written(c, false, true);
  ASSERT_GE(out.size(), expected.size());
  EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
}

}  // namespace
