// The header scan of a contained message: the key test, the fold rule and
// extractAddress as tables, and whole scans on a fake disk, which show the
// header block a user finds in the converted digest.
#include "conversion/header_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion/conversion_state.h"
#include "conversion/sub_message.h"
#include "fake_disk_test.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

struct KeyCase {
  const char* line;  // with its leading blanks already removed
  HeaderKey key;
  HeaderKey keyWithAllFormats;
};

const KeyCase kKeys[] = {
    {"Subject: Agenda", HeaderKey::subject, HeaderKey::subject},
    {"SUBJECT:x", HeaderKey::subject, HeaderKey::subject},
    {"sUbJeCt", HeaderKey::subject, HeaderKey::subject},
    {"Subjects of the week", HeaderKey::subject, HeaderKey::subject},  // five bytes decide
    {"Subj: x", HeaderKey::none, HeaderKey::none},
    {"Subj\xc5", HeaderKey::none, HeaderKey::none},  // 'E' with the top bit set
    {"Date: Tue, 3 Oct 2000", HeaderKey::date, HeaderKey::date},
    {"DATE:", HeaderKey::date, HeaderKey::date},
    {"Date", HeaderKey::none, HeaderKey::none},  // fewer than five bytes
    {"Date \x3a", HeaderKey::none, HeaderKey::none},
    {"Date\x1a", HeaderKey::none, HeaderKey::none},  // a byte that differs from ':' by the case bit
    {"From: Ann Lee <ann.lee>", HeaderKey::from, HeaderKey::from},
    {"from:ann", HeaderKey::from, HeaderKey::from},
    {"From ann Tue Oct  3", HeaderKey::none, HeaderKey::none},  // a mailbox line
    {"Fr@m: x", HeaderKey::none, HeaderKey::none},
    {"*****", HeaderKey::stars, HeaderKey::stars},
    {"******** and more", HeaderKey::stars, HeaderKey::stars},
    {"****", HeaderKey::none, HeaderKey::none},
    {"**** *", HeaderKey::none, HeaderKey::none},
    {"\n****", HeaderKey::none,
     HeaderKey::none},  // an LF kept in the line differs from '*' by the case bit
    {"Posted by: Ann", HeaderKey::none, HeaderKey::postedBy},
    {"POSTED BY:Ann", HeaderKey::none, HeaderKey::postedBy},
    {"Posted on: Tuesday", HeaderKey::none, HeaderKey::none},
    {"Message-ID: <1@x>", HeaderKey::none, HeaderKey::messageId},
    {"MESSAGE-iD:", HeaderKey::none, HeaderKey::messageId},
    {"Message-ID <1@x>", HeaderKey::none, HeaderKey::none},
    {"Message-Id", HeaderKey::none, HeaderKey::none},
    {"Messageid: <1@x>", HeaderKey::none, HeaderKey::none},
    {"Mime-Version: 1.0", HeaderKey::none, HeaderKey::none},
    {"X-Message-ID: <1@x>", HeaderKey::none, HeaderKey::none},
    {"In-Reply-To: <0@x>", HeaderKey::none, HeaderKey::inReplyTo},
    {"in-reply-to:<0@x>", HeaderKey::none, HeaderKey::inReplyTo},
    {"In-Reply-To <0@x>", HeaderKey::none, HeaderKey::none},
    {"References: <0@x>", HeaderKey::none, HeaderKey::references},
    {"REFERENCES:", HeaderKey::none, HeaderKey::references},
    {"Reference: <0@x>", HeaderKey::none, HeaderKey::none},
    {"Received: from x", HeaderKey::none, HeaderKey::none},
    {"To: Widget List", HeaderKey::none, HeaderKey::none},
    {"", HeaderKey::none, HeaderKey::none},
};

TEST(HeaderScan, KeyTest) {
  for (const KeyCase& c : kKeys) {
    EXPECT_EQ(keyOf(c.line, false), c.key) << c.line;
    EXPECT_EQ(keyOf(c.line, true), c.keyWithAllFormats) << c.line;
  }
}

// The same keys for a line of the buffer, whose line end and the bytes
// after it are there to be loaded: the test without the line's length.
TEST(HeaderScan, KeyTestOfALineWithItsEndAfterIt) {
  for (const KeyCase& c : kKeys) {
    for (const char* after : {"\r\nSubject: x", "\nate: x", "\rrom: x", "\r\n"}) {
      std::string bytes = std::string(c.line) + after;
      std::string_view line(bytes.data(), std::strlen(c.line));
      EXPECT_EQ(keyOf(line, false, true), c.key) << c.line << " then " << after;
      EXPECT_EQ(keyOf(line, true, true), c.keyWithAllFormats) << c.line << " then " << after;
    }
  }
}

TEST(HeaderScan, HeaderLinesAreFoundAfterLeadingBlanks) {
  struct {
    const char* line;
    bool header;
  } cases[] = {
      {"Subject: x", true},
      {"   from: x", true},
      {" DATE: x", true},
      {"*****", false},
      {"Posted by: x", false},
      {"\tFrom: x", false},  // only blanks lead
      {"To: x", false},
      {"", false},
      {"Message-ID: <1@x>", true},
      {"  message-id:<1@x>", true},
      {"MESSAGE-ID:", true},
      {"Message-ID <1@x>", false},
      {"X-Message-ID: <1@x>", false},
      {"\tMessage-ID: <1@x>", false},
      {"In-Reply-To: <0@x>", false},
      {"References: <0@x>", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHeaderLine(c.line), c.header) << c.line;
}

TEST(HeaderScan, FoldedLines) {
  struct {
    const char* line;
    bool folded;
  } cases[] = {
      {" more", true}, {"\tmore", true}, {"  \t x", true},  {"more", false},
      {"", false},     {" ", false},     {" \t \t", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isFoldedLine(c.line), c.folded) << "'" << c.line << "'";
}

// The line that may go on a subject, with every format on, where a fold
// lost its leading blank.
TEST(HeaderScan, LinesThatContinueASubject) {
  struct {
    const char* line;
    bool continues;
  } cases[] = {
      {"the residuals", true}, {"word", true},        {"b c: d", true},    {"(x:y)z", false},
      {"To: list", false},     {"X-Mailer:m", false}, {"http://x", false}, {"", false},
      {" indented", false},    {"\tindented", false}, {" ", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(continuesSubject(c.line), c.continues) << "'" << c.line << "'";
  }
}

TEST(HeaderScan, ExtractAddress) {
  struct {
    std::string field;
    std::string address;
  } cases[] = {
      {"Ann Lee <ann.lee>", "ann.lee"},
      {"ann.lee", "ann.lee"},
      {"Ann Lee <ann.lee", "ann.lee"},
      {"Ann <>", ""},
      {"a > b <c> d", "c"},
      {"<<x>>", "<x"},
      {"x <", ""},
      {"", ""},
      {"Ann\n <ann\n.lee>", "ann\n.lee"},  // an unfolded field keeps what it held
  };
  for (const auto& c : cases) EXPECT_EQ(extractAddress(c.field), c.address) << c.field;
}

// startSubMessage over the lines after a division, as the body pass calls
// it: the bytes it writes, without the part's opening, and the lines left.
class SubMessageTest : public FakeDiskTest {
 protected:
  std::string block(const std::vector<std::string>& lines, bool allFormats = false,
                    const std::string& listAddress = "Widget List <widget-list>",
                    bool lineFeedOnly = false) {
    std::string input;
    for (const std::string& line : lines) input += line + "\r\n";
    fake.addFile("/IN.TXT", input);
    fake.erase("/OUT.TXT");
    ConversionState state;
    state.allFormats = allFormats;
    state.listAddress = listAddress;
    TextInput in;
    in.open("IN.TXT");
    TextOutput out;
    out.open("OUT.TXT");
    out.endLinesWithLineFeed(lineFeedOnly);
    startSubMessage(state, in, out);
    rest.clear();
    while (!in.atEnd()) rest.emplace_back(in.readLine());
    out.close();
    std::string written = fake.contents("/OUT.TXT");
    const std::string opening =
        lineFeedOnly ? "--Message-Boundary-5383\n\n" : "--Message-Boundary-5383\r\n\r\n";
    EXPECT_EQ(written.substr(0, opening.size()), opening);
    return written.substr(opening.size());
  }

  // The block of a message with these values, as the conversion writes it.
  static std::string made(const std::string& date, const std::string& subject,
                          const std::string& sender, const std::string& address) {
    std::string out;
    if (!date.empty()) out += "Date: " + date + "\r\n";
    if (subject != "(unknown)") out += "Subject: " + subject + "\r\n";
    if (sender != "?") {
      out += "Reply-To: widget-list\r\nFrom: " + sender + "\r\nCC: " + sender + "\r\n\r\n";
      out += "Reply to Sender: mailto:" + address + "\r\nReply to List: mailto:widget-list\r\n";
    }
    return out + "\r\n";
  }

  std::vector<std::string> rest;
};

// A line that begins with a blank or a tab and holds more than them
// continues the value of the line right before it, or of the fold before
// it, when that line set a value; it is unfolded as mail readers do.
TEST_F(SubMessageTest, FoldRule) {
  struct {
    const char* label;
    std::vector<std::string> lines;
    bool allFormats;
    std::string expected;
  } cases[] = {
      {"a subject on two lines",
       {"Subject: Long", " matters", "", "text"},
       false,
       made("", "Long matters", "?", "")},
      {"a tab stays",
       {"Subject: Long", "\tmatters", ""},
       false,
       made("", "Long\tmatters", "?", "")},
      {"the key test comes first: a folded line with a key is that key's line",
       {"Subject: Long", " subject line", ""},
       false,
       made("", "line", "?", "")},
      {"folds after folds",
       {"Subject: a", " b", "  c", "\td", ""},
       false,
       made("", "a b  c\td", "?", "")},
      {"the address on the folded line",
       {"From: Ann Lee", " <ann.lee>", ""},
       false,
       made("", "(unknown)", "Ann Lee <ann.lee>", "ann.lee")},
      {"a date",
       {"Date: Tue,", " 3 Oct 2000", ""},
       false,
       made("Tue, 3 Oct 2000", "(unknown)", "?", "")},
      {"blanks alone continue nothing",
       {"Subject: a", "   ", " b", ""},
       false,
       made("", "a", "?", "")},
      {"a line without a key ends the value",
       {"Subject: a", "To: list", " b", ""},
       false,
       made("", "a", "?", "")},
      {"after the five stars nothing is continued",
       {"Subject: a", "*****", " b", ""},
       false,
       "From: Widget List <widget-list>\r\nSubject: Subject: a\r\nDate : 31 Dec 2099 00:00:00 "
       "+0000\r\n\r\nSubject: a\r\n*****\r\n\r\n"},
      {"the fold of one value, then another value",
       {"Subject: a", " b", "From: c", " <d>", ""},
       false,
       made("", "a b", "c <d>", "d")},
      {"a Posted by line folds as a From line",
       {"Posted by: Ann", " <ann>", ""},
       true,
       made("", "(unknown)", "Ann <ann>", "ann")},
      {"without every format, Posted by is no key",
       {"Posted by: Ann", " <ann>", ""},
       false,
       made("", "(unknown)", "?", "") + "Posted by: Ann\r\n <ann>\r\n\r\n"},
      {"a field's folds are its own lines, after another value's fold",
       {"Subject: a", " b", "References: <r>", " <s>", "\t<t>", ""},
       true,
       "Subject: a b\r\nReferences: <r>\r\n <s>\r\n\t<t>\r\n\r\n"},
      {"a field's fold ends at a line without a key, and a value's fold at a field",
       {"Message-ID: <m>", "To: x", " <n>", "Subject: a", "In-Reply-To: <i>", " b", ""},
       true,
       "Subject: a\r\nMessage-ID: <m>\r\nIn-Reply-To: <i>\r\n b\r\n\r\n"},
      {"a subject's unindented line, then a field's fold",
       {"Subject: a", "b", "Message-ID:", " <m>", "c", ""},
       true,
       "Subject: a b\r\nMessage-ID:\r\n <m>\r\n\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(block(c.lines, c.allFormats), c.expected) << c.label;
  }
}

// The lines that name the list's address are made once a run, where they
// fit a room of their own: a longer address, and the output's other line
// end, give the same lines as the rest of the block.
TEST_F(SubMessageTest, ListAddressLines) {
  std::vector<std::string> lines = {"Date: d", "From: Ann <ann>", "Subject: s", ""};
  for (size_t length : {1, 26, 40, 41, 42, 52, 53, 54, 80}) {
    std::string address(length, 'l');
    for (bool lineFeedOnly : {false, true}) {
      std::string expected = "Date: d\r\nSubject: s\r\nReply-To: " + address +
                             "\r\nFrom: Ann <ann>\r\nCC: Ann <ann>\r\n\r\n" +
                             "Reply to Sender: mailto:ann\r\nReply to List: mailto:" + address +
                             "\r\n\r\n";
      if (lineFeedOnly) {
        for (size_t at = expected.find('\r'); at != std::string::npos; at = expected.find('\r'))
          expected.erase(at, 1);
      }
      EXPECT_EQ(block(lines, false, "List <" + address + ">", lineFeedOnly), expected)
          << length << (lineFeedOnly ? " LF" : " CR LF");
    }
  }
}

// A field's folds are held within a string's length: the fold that would
// pass it is dropped, and so are the folds after it.
TEST_F(SubMessageTest, FieldWithinAStringsLength) {
  std::string first = "References: <" + std::string(32000, 'r') + ">";
  std::string fits = " <" + std::string(700, 's') + ">";  // 32,717 bytes with the first
  std::string passes = " <" + std::string(800, 's') + ">";
  std::string replies =
      "\r\nReply to Sender: mailto:x\r\nReply to List: mailto:widget-list\r\n\r\n";
  EXPECT_EQ(
      block({first, fits, "From: x", ""}, true),
      "Reply-To: widget-list\r\nFrom: x\r\nCC: x\r\n" + first + "\r\n" + fits + "\r\n" + replies);
  EXPECT_EQ(block({first, passes, " <t>", "From: x", ""}, true),
            "Reply-To: widget-list\r\nFrom: x\r\nCC: x\r\n" + first + "\r\n" + replies);
}

// The values found stay as they were read while the scan reads on through
// many buffers' worth of lines, which move the input's buffer many times.
TEST_F(SubMessageTest, ValuesOutlastTheBufferMovesOfALongHeader) {
  std::vector<std::string> lines = {"Subject: kept", "From: Ann <ann>", "Date: early"};
  for (int i = 0; i < 400; ++i)
    lines.push_back("X-Line-" + std::to_string(i) + ": " + std::string(900, 'x'));
  lines.push_back("");
  lines.push_back("body");
  EXPECT_EQ(block(lines), made("early", "kept", "Ann <ann>", "ann"));
  EXPECT_EQ(rest, std::vector<std::string>{"body"});
}

// With every format on, the threading fields' lines stay as they were read
// too, the key lines and their folds.
TEST_F(SubMessageTest, FieldsOutlastTheBufferMovesOfALongHeader) {
  std::vector<std::string> lines = {"Message-ID: <m>", "From: Ann <ann>", "In-Reply-To: <i>",
                                    "References: <r>", " <s>"};
  for (int i = 0; i < 400; ++i)
    lines.push_back("X-Line-" + std::to_string(i) + ": " + std::string(900, 'x'));
  lines.push_back("");
  EXPECT_EQ(block(lines, true),
            "Reply-To: widget-list\r\nFrom: Ann <ann>\r\nCC: Ann <ann>\r\nMessage-ID: "
            "<m>\r\nIn-Reply-To: <i>\r\nReferences: <r>\r\n <s>\r\n\r\nReply to Sender: "
            "mailto:ann\r\nReply to List: mailto:widget-list\r\n\r\n");
}

// A folded value is unfolded into its store; one that is read early and
// folded late is whole too.
TEST_F(SubMessageTest, FoldedValueOutlastsTheBufferMoves) {
  std::vector<std::string> lines = {"Subject: " + std::string(20000, 's'), " end"};
  for (int i = 0; i < 200; ++i) lines.push_back("Received: " + std::string(1000, 'r'));
  lines.push_back("From: x");
  lines.push_back("");
  EXPECT_EQ(block(lines), made("", std::string(20000, 's') + " end", "x", "x"));
}

// The scan's two forms over the same input: scanHeader, which takes the
// lines that lie whole in the buffer in batches, and scanHeaderLineByLine,
// which reads and takes each line by itself. Each case's lines are scanned
// as one message's header after another (the first line stands for the
// division's), from a file read in 512-byte blocks and from a filter's
// message in either line-end form, whole, in pieces and held, with its
// first line at many places before a block's end, with every format on
// and off, the first scan tentative or not. Each scan must leave the same
// values, the same lines held and the same counts, and the two write the
// same bytes.
class ScanFormsTest : public FakeStreamsTest {
 protected:
  using Scan = void (*)(HeaderScan&, const ConversionState&, TextInput&, TextOutput&);

  struct Input {
    std::string bytes;
    bool filter = false;  // on standard input, else a file
    std::optional<size_t> piece;
    bool held = false;
  };

  static std::string text(std::string_view view) {
    return ::testing::PrintToString(std::string(view));
  }
  static std::string lines(const HeldLines& held) {
    std::string all = held.full ? "full" : "";
    for (size_t i = 0; i < held.count(); ++i) all += " " + text(held.line(i));
    return all;
  }
  // What a scan left, as words.
  static std::string left(const HeaderScan& scan, const TextInput& in) {
    const SubMessageHeader& found = scan.found;
    auto name = [&](const void* at) -> std::string {
      if (at == nullptr) return "none";
      if (at == &found.subject) return "subject";
      if (at == &found.sender) return "sender";
      if (at == &found.date) return "date";
      if (at == &found.messageId) return "message-id";
      if (at == &found.inReplyTo) return "in-reply-to";
      if (at == &found.references) return "references";
      return "elsewhere";
    };
    std::ostringstream out;
    out << "subject " << text(found.subject.view) << ", sender " << text(found.sender.view)
        << ", date " << text(found.date.view);
    for (const HeldField* field : {&found.messageId, &found.inReplyTo, &found.references}) {
      out << ", field " << text(field->keyLine.view) << lines(field->folds);
    }
    out << ", threaded " << found.threaded << ", line " << text(scan.line) << ", before "
        << text(scan.previousLine.view) << ", unfolding " << name(scan.unfolding) << ", continuing "
        << name(scan.continuing) << ", subject takes " << scan.subjectTakesUnindentedLine
        << ", key found " << scan.keyFound << ", read " << scan.linesRead << " of "
        << in.linesRead() << ", header written " << scan.headerWritten << ", LF "
        << scan.valuesMayHoldLineFeed << ", held" << lines(scan.held) << ", tentative "
        << scan.tentative << lines(scan.tentativeText) << ", stars";
    for (size_t star : scan.starLines) out << " " << star;
    return out.str() + "\n";
  }

  // Every scan over the input, one after another from where the last
  // stopped, up to the one that reads no line, and the bytes written.
  std::string scans(Scan scanHeader, const Input& input, bool allFormats, bool tentative) {
    fake.erase("/OUT.TXT");
    TextInput in;
    if (input.filter) {
      streams = FakeStreams();
      streams.input = input.bytes;
      streams.pieceSize = input.piece;
      in.openStandardInput();
      if (input.held) in.hold();
    } else {
      fake.addFile("/IN.TXT", input.bytes);
      in.open("IN.TXT");
    }
    TextOutput out;
    out.open("OUT.TXT");
    ConversionState state;
    state.allFormats = allFormats;
    state.listAddress = "List <list>";
    HeaderScan& scan = state.headerScan;
    std::string log;
    int error = errorOf([&] {
      state.headerLine = in.readLine();
      if (tentative) {
        scan.handover = Handover::headerLine;
        scan.handedText = "Subject: handed over";
      }
      for (int i = 0; i < 100; ++i) {
        scanHeader(scan, state, in, out);
        log += left(scan, in);
        if (scan.linesRead == 0) break;
        state.headerLine = std::string(scan.line);
      }
    });
    out.close();
    return log + "error " + std::to_string(error) + ", written " + text(fake.contents("/OUT.TXT"));
  }
};

TEST_F(ScanFormsTest, BatchesAndLineByLineLeaveTheSame) {
  const std::string lf = "\n";
  struct {
    const char* label;
    std::vector<std::string> lines;
  } cases[] = {
      {"a bench message",
       {"Date: Sun, 1 Nov 2000", "From: \"Ann\" <ann@x>", "To: List <list@x>", "Subject: Re: a b",
        "Message-ID: <0@x>", "", "body", "------------------------------", "", "From: Bo <b@x>",
        "Subject: Topic 1", "", "Text 1."}},
      {"folds",
       {"Subject: a", " b", "\tc", "From: x", "  <y>", "To: z", " not folded", "Date: d", " \t e",
        ""}},
      {"tabs within lines", {"Subject:\ta", "From: a\tb", "Date: x\t", "X-Tab:\t1", "", "b"}},
      {"stars", {"Subject: s", "*****", "From: f", " fold", "", "Before", "*****", "Date: d", ""}},
      {"lines before the first key", {"hello", "world", "Subject: s", "", "text", "more", ""}},
      {"blank lines",
       {"Subject: a", "   ", " b", "", "X: y", "  ", "From: f", " lead", "   ", "Date: d", ""}},
      {"lone CRs", {"Subject: a\rFrom: b\r\rDate: c", "To: d\r", "", "x\ry"}},
      {"an LF within a line", {"Subject: a\nb", "From: c\n", "\nDate: d", "", "b\n"}},
      {"values not after one blank",
       {"Subject:x", "From:  two", "Date:", "DATE:   d", "Subject ", "From: ", "Date:  ", ""}},
      {"a short subject line, a blank in the next line",
       {"Subje", "a bcd", "Subje", "ab cd", "Date:", "a bc", ""}},
      {"keys after blanks", {"  Subject: s", "  from: f", " DATE: d", "  To: t", ""}},
      {"every format's keys",
       {"Posted by: Ann <a>", " <b>", "Message-ID: <m>", " <n>", "In-Reply-To: <i>", "To: x",
        " <o>", "References: <r>", "\t<s>", "posted BY:Bo", ""}},
      {"the subject's unindented line",
       {"Subject: a", "b", "c", "To: x", "Subject: d", "To: y", "e", "Subject: f", " g", "h", ""}},
      {"keys in any case, and twice",
       {"SUBJECT: A", "fRoM: B", "message-ID: <m>", "Subject: b", "Message-ID: <2>", "DATE: x",
        "date: y", ""}},
      {"short lines", {"abc", "Sub", "Date:", "From:", "Date: ", "*****", "****", "a", ""}},
      {"NUL and Ctrl-Z", {"Subject: a" + std::string(1, '\0') + "b", "From: c", "", "Date: \x1a"}},
      {"no empty line at the end", {"Subject: a", "From: b"}},
      {"nothing after the first line", {}},
      {"an empty line first", {"", "Subject: a", ""}},
  };
  std::vector<std::string> longHeader = {"Subject: kept", "From: Ann <ann>", "Message-ID: <m>"};
  for (int i = 0; i < 100; ++i)
    longHeader.push_back("X-" + std::to_string(i) + ": " + std::string(900, 'x'));
  longHeader.insert(longHeader.end(), {"Date: late", " folded", "", "body"});

  auto check = [&](const char* label, const std::vector<std::string>& lines, size_t firstLine,
                   const std::string& lineEnd, bool filter, std::optional<size_t> piece,
                   bool held) {
    Input input{std::string(firstLine, '-') + lineEnd, filter, piece, held};
    for (const std::string& line : lines) input.bytes += line + lineEnd;
    for (bool allFormats : {false, true}) {
      for (bool tentative : {false, true}) {
        ASSERT_EQ(scans(scanHeader, input, allFormats, tentative),
                  scans(scanHeaderLineByLine, input, allFormats, tentative))
            << label << ", first line of " << firstLine << (filter ? ", filter" : ", file")
            << (lineEnd == lf ? " LF" : " CR LF") << ", pieces of " << piece.value_or(0)
            << (held ? ", held" : "") << (allFormats ? ", every format" : "")
            << (tentative ? ", tentative" : "");
      }
    }
  };
  for (const auto& c : cases) {
    // The file's first block ends at each place in the first lines.
    for (size_t firstLine = 400; firstLine < 511; ++firstLine) {
      check(c.label, c.lines, firstLine, "\r\n", false, std::nullopt, false);
    }
    for (const std::string& lineEnd : {lf, std::string("\r\n")}) {
      for (std::optional<size_t> piece :
           {std::optional<size_t>(), std::optional<size_t>(1), std::optional<size_t>(7)}) {
        for (bool held : {false, true}) check(c.label, c.lines, 3, lineEnd, true, piece, held);
      }
    }
  }
  check("a long header", longHeader, 0, "\r\n", false, std::nullopt, false);
  check("a long header", longHeader, 0, lf, true, std::nullopt, false);
}

}  // namespace
