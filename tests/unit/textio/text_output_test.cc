#include "textio/text_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dosrt/streams.h"
#include "fake_disk_test.h"
#include "fake_streams.h"
#include "textio/text_input.h"

namespace {

class TextOutputTest : public FakeDiskTest {
 protected:
  // Writes the lines to a new OUT.CNM and gives back the file's bytes.
  std::string written(const std::vector<std::string>& lines) {
    TextOutput out;
    out.open("OUT.CNM");
    for (const std::string& line : lines) out.writeLine(line);
    out.close();
    return fake.contents("/OUT.CNM");
  }
};

TEST_F(TextOutputTest, LinesEndInCrLf) {
  EXPECT_EQ(written({""}), "\r\n");
  EXPECT_EQ(written({"A", "", "B"}), "A\r\n\r\nB\r\n");
}

TEST_F(TextOutputTest, LongLineIsWrittenWhole) {
  std::string line(1000, 'x');
  EXPECT_EQ(written({line}), line + "\r\n");
}

TEST_F(TextOutputTest, BytesGoOutUnchanged) {
  std::string line = "A\nB\rC\x1a\xe1\x81";
  EXPECT_EQ(written({line}), line + "\r\n");
}

TEST_F(TextOutputTest, WriteTextAndWriteLineMakeOneLine) {
  TextOutput out;
  out.open("OUT.CNM");
  out.writeText("From: ");
  out.writeText("");
  out.writeLine("list@example.org");
  out.close();
  EXPECT_EQ(fake.contents("/OUT.CNM"), "From: list@example.org\r\n");
}

TEST_F(TextOutputTest, EmptyViewsOfNothingWriteNothing) {
  TextOutput out;
  out.open("OUT.CNM");
  out.writeText(std::string_view());
  out.writeLine(std::string_view());
  out.writeLine({std::string_view(), "x", std::string_view()});
  out.close();
  EXPECT_EQ(fake.contents("/OUT.CNM"), "\r\nx\r\n");
}

// Full blocks go kFileBlocksAtOnce at a time, each one write of 512 bytes.
TEST_F(TextOutputTest, WritesInBlocksOf512Bytes) {
  constexpr size_t kAtOnce = TextOutput::kFileBlocksAtOnce;
  TextOutput out;
  out.open("OUT.CNM");
  for (size_t i = 0; i < kAtOnce; ++i) out.writeText(std::string(512, 'a'));
  EXPECT_TRUE(fake.writes.empty()) << "a full buffer waits for the next byte";
  EXPECT_EQ(fake.contents("/OUT.CNM"), "");
  out.writeText("b");
  EXPECT_EQ(fake.writes, std::vector<size_t>(kAtOnce, 512));
  out.writeLine(std::string(700, 'c'));  // 1 + 700 + 2 bytes
  EXPECT_EQ(fake.writes, std::vector<size_t>(kAtOnce, 512));
  out.close();
  std::vector<size_t> all(kAtOnce + 1, 512);
  all.push_back(191);
  EXPECT_EQ(fake.writes, all);
  EXPECT_EQ(fake.contents("/OUT.CNM"),
            std::string(kAtOnce * 512, 'a') + "b" + std::string(700, 'c') + "\r\n");
}

// putShort copies as put does, for every size around its word copies'
// bounds (of both its forms, up to 32 and up to 64 bytes), and writes
// nothing past the piece; putShortTwice makes both of its copies so.
TEST(TextOutputPieces, PutShortCopiesAsPutDoes) {
  std::string source;
  for (int i = 0; i < 100; ++i) source += static_cast<char>('!' + i % 90);
  for (size_t offset : {0, 3}) {
    for (size_t size = 0; size <= 70; ++size) {
      std::string_view piece = std::string_view(source).substr(offset, size);
      std::string byPut(100, '.');
      std::string byPutShort(100, '.');
      char* end = TextOutput::put(byPut.data() + 1, piece);
      EXPECT_EQ(TextOutput::putShort(byPutShort.data() + 1, piece) - byPutShort.data(),
                end - byPut.data())
          << size;
      EXPECT_EQ(byPutShort, byPut) << size;
      std::string byPutShort64(100, '.');
      EXPECT_EQ(TextOutput::putShort<64>(byPutShort64.data() + 1, piece) - byPutShort64.data(),
                end - byPut.data())
          << size;
      EXPECT_EQ(byPutShort64, byPut) << size;
      EXPECT_EQ(byPut.substr(0, size + 2), "." + std::string(piece) + ".") << size;
      for (size_t gap : {0, 2, 5}) {
        std::string twice(2 * size + gap + 3, '.');
        char* again = twice.data() + 1 + size + gap;
        EXPECT_EQ(TextOutput::putShortTwice<64>(twice.data() + 1, again, piece) - twice.data(),
                  end - byPut.data())
            << size;
        std::string both = "." + std::string(piece) + std::string(gap, '.') + std::string(piece);
        EXPECT_EQ(twice, both + std::string(twice.size() - both.size(), '.')) << size << " " << gap;
      }
    }
  }
}

// putAgain copies a piece written before it in the same pieces, however
// near, for every size it takes; what it copies past the piece the next
// piece covers.
template <size_t N>
void expectPutAgainCopies() {
  for (size_t gap : {0, 1, 5, 40}) {
    for (size_t size = 0; size <= N; ++size) {
      std::string piece;
      for (size_t i = 0; i < size; ++i) piece += static_cast<char>('!' + i % 90);
      std::string buffer(3 * N + 64, '.');
      char* to = TextOutput::put(buffer.data(), piece);
      to = TextOutput::put(to, std::string(gap, '-'));
      char* again = TextOutput::putAgain<N>(to, buffer.data(), size);
      EXPECT_EQ(again - to, static_cast<ptrdiff_t>(size)) << size;
      to = TextOutput::put(again, std::string(N, '#'));
      EXPECT_EQ(std::string(buffer.data(), to),
                piece + std::string(gap, '-') + piece + std::string(N, '#'))
          << N << " " << gap << " " << size;
    }
  }
}

TEST(TextOutputPieces, PutAgainCopiesAnEarlierPiece) {
  expectPutAgainCopies<32>();
  expectPutAgainCopies<64>();
}

// A write of pieces goes into the buffer beyond the block it fills; a
// file's full blocks go out kFileBlocksAtOnce at a time, each of 512
// bytes, and a full block still waits for the next byte.
TEST_F(TextOutputTest, PiecesFillBlocksAsSingleWritesDo) {
  constexpr size_t kAtOnce = TextOutput::kFileBlocksAtOnce;
  TextOutput out;
  out.open("OUT.CNM");
  out.writeText(std::string(500, 'a'));
  char* to = out.beginPieces();
  to = TextOutput::put(to, std::string(1000, 'b'));
  to = out.putLineEnd(TextOutput::put(to, ""));
  out.endPieces(to);
  EXPECT_EQ(fake.writes, std::vector<size_t>()) << "two full blocks wait for the others";
  std::string expected = std::string(500, 'a') + std::string(1000, 'b') + "\r\n";
  for (size_t left = kAtOnce * 512 - expected.size(); left > 0;) {  // fills the last block
    size_t size = std::min(left, TextOutput::kRoom);
    out.endPieces(TextOutput::put(out.beginPieces(), std::string(size, 'c')));
    expected += std::string(size, 'c');
    left -= size;
    EXPECT_EQ(fake.writes, std::vector<size_t>()) << "a full buffer waits for the next byte";
  }
  out.writeLine("d");
  EXPECT_EQ(fake.writes, std::vector<size_t>(kAtOnce, 512));
  out.close();
  std::vector<size_t> all(kAtOnce, 512);
  all.push_back(3);
  EXPECT_EQ(fake.writes, all);
  EXPECT_EQ(fake.contents("/OUT.CNM"), expected + "d\r\n");
}

// Many writes of every kind, short and long, pieces and lines, with the
// blocks moving along the buffer between them: the file holds exactly the
// bytes written, in whole blocks but the last.
TEST_F(TextOutputTest, MixedWritesOverManyBlocksKeepTheirOrder) {
  TextOutput out;
  out.open("OUT.CNM");
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    std::string text(1 + i * 37 % 700, static_cast<char>('a' + i % 26));
    switch (i % 50 == 49 ? 3 : i % 3) {
      case 0:
        out.writeText(text);
        expected += text;
        break;
      case 1:
        out.writeLine(text);
        expected += text + "\r\n";
        break;
      case 2: {
        char* to = out.putLineEnd(TextOutput::put(out.beginPieces(), text));
        out.endPieces(TextOutput::put(to, "x"));
        expected += text + "\r\nx";
        break;
      }
      default: {
        std::string longText(TextOutput::kRoom + i, 'L');  // longer than the room
        out.writeLine("k", longText);
        expected += "k" + longText + "\r\n";
      }
    }
  }
  out.close();
  EXPECT_EQ(fake.contents("/OUT.CNM"), expected);
  ASSERT_FALSE(fake.writes.empty());
  size_t last = fake.writes.back();
  fake.writes.pop_back();
  EXPECT_EQ(fake.writes, std::vector<size_t>(fake.writes.size(), 512));
  EXPECT_EQ(fake.writes.size() * 512 + last, expected.size());
}

// Write-back is started after each kWriteBackInterval bytes that went to
// the file, between two whole blocks, and the blocks stay as they are: for
// lines that go through the buffer's room and for lines longer than it.
TEST_F(TextOutputTest, StartsWriteBackAfterEachIntervalOfOutput) {
  for (size_t length : {1000, 10000}) {  // with CR LF
    fake.writes.clear();
    fake.writeBacks.clear();
    // Five lines more than reach the second interval with the blocks that
    // wait in the buffer.
    size_t lines = (2 * kWriteBackInterval + TextOutput::kFileBlocksAtOnce * 512) / length + 5;
    TextOutput out;
    out.open("OUT.CNM");
    for (size_t i = 0; i < lines; ++i) out.writeLine(std::string(length - 2, 'x'));
    EXPECT_EQ(fake.writeBacks, std::vector<size_t>({kWriteBackInterval, 2 * kWriteBackInterval}))
        << length;
    out.close();
    EXPECT_EQ(fake.writeBacks.size(), 2u) << "closing syncs, it starts nothing";
    size_t size = lines * length;
    EXPECT_EQ(fake.contents("/OUT.CNM").size(), size);
    ASSERT_EQ(fake.writes.size(), (size + 511) / 512);
    for (size_t i = 0; i + 1 < fake.writes.size(); ++i) ASSERT_EQ(fake.writes[i], 512u) << i;
  }
}

TEST_F(TextOutputTest, ShortOutputStartsNoWriteBack) {
  written({std::string(kWriteBackInterval - 3, 'x')});  // one byte short of the interval
  EXPECT_TRUE(fake.writeBacks.empty());
  EXPECT_EQ(fake.syncs.size(), 1u);
}

// The old file is replaced, never written into: another name of it keeps
// its bytes.
TEST_F(TextOutputTest, ReplacedFileHoldsExactlyTheNewOutput) {
  fake.addFile("/OUT.CNM", std::string(3000, 'o'));
  fake.link("/OUT.CNM", "/THEIRS.TXT");
  TextOutput out;
  out.open("OUT.CNM");
  out.writeLine("new");
  out.close();
  EXPECT_EQ(fake.contents("/OUT.CNM"), "new\r\n");
  EXPECT_EQ(fake.contents("/THEIRS.TXT"), std::string(3000, 'o'));
}

TEST_F(TextOutputTest, ReplacedFileThatReceivesNothingEndsUpEmpty) {
  fake.addFile("/OUT.CNM", "old contents\r\n");
  TextOutput out;
  out.open("OUT.CNM");
  out.close();
  EXPECT_TRUE(fake.exists("/OUT.CNM"));
  EXPECT_EQ(fake.contents("/OUT.CNM"), "");
  EXPECT_EQ(fake.openHandles(), 0u);
}

// A disk that fills within the first write, or within a later one of the
// blocks that go at once: the file keeps exactly the bytes that fit.
TEST_F(TextOutputTest, DiskFullKeepsAnExactPrefixAndClosesTheFile) {
  constexpr size_t kAtOnce = TextOutput::kFileBlocksAtOnce;
  for (size_t capacity : {size_t{0}, size_t{1000}, kAtOnce * 512 + 700}) {
    fake = FakeDisk();
    fake.capacity = capacity;
    std::string bytes;
    for (int i = 0; bytes.size() < capacity + kAtOnce * 512 + 3000; ++i) {
      bytes += "line " + std::to_string(i) + "\r\n";
    }
    TextOutput out;
    out.open("OUT.CNM");
    int error = errorOf([&] {
      for (char c : bytes) out.writeText(std::string(1, c));
    });
    EXPECT_EQ(error, kDiskFull) << capacity;
    EXPECT_EQ(fake.contents("/OUT.CNM"), bytes.substr(0, capacity)) << capacity;
    EXPECT_EQ(fake.openHandles(), 0u) << capacity;
    EXPECT_EQ(errorOf([&] { out.close(); }), 0) << "the failed file is already closed";
  }
}

TEST_F(TextOutputTest, DiskFullAtClose) {
  fake.capacity = 600;
  TextOutput out;
  out.open("OUT.CNM");
  out.writeText(std::string(800, 'x'));
  EXPECT_EQ(errorOf([&] { out.close(); }), kDiskFull);
  EXPECT_EQ(fake.contents("/OUT.CNM"), std::string(600, 'x'));
  EXPECT_EQ(fake.openHandles(), 0u);
}

// The input is deleted right after the output is closed: closing makes
// the whole output and its directory entry durable first.
TEST_F(TextOutputTest, CloseSyncsTheWholeFileAndItsDirectory) {
  fake.addDirectory("/OUT");
  TextOutput out;
  out.open("OUT\\X.CNM");
  out.writeLine(std::string(700, 'x'));
  EXPECT_TRUE(fake.syncs.empty());
  out.close();
  ASSERT_EQ(fake.syncs.size(), 1u);
  EXPECT_EQ(fake.syncs[0].first, "/OUT");
  EXPECT_EQ(fake.syncs[0].second, std::string(700, 'x') + "\r\n");
}

TEST_F(TextOutputTest, FailedSyncIsAFailedWrite) {
  fake.syncError = kDiskFull;
  TextOutput out;
  out.open("OUT.CNM");
  out.writeLine("line");
  EXPECT_EQ(errorOf([&] { out.close(); }), kDiskFull);
  EXPECT_EQ(fake.openHandles(), 0u);
  EXPECT_EQ(errorOf([&] { out.close(); }), 0) << "the failed file is already closed";
}

class OutputOverInput : public TextOutputTest {
 protected:
  void SetUp() override {
    TextOutputTest::SetUp();
    fake.cwd = "/";
    fake.addDirectory("/OUT");
    fake.addFile("/X.TMP", "digest\r\n");
  }
};

TEST_F(OutputOverInput, SameResolvedNameFails) {
  fake.link("/X.TMP", "/LINK.TMP");
  TextInput in;
  in.open("X.TMP");
  for (const char* name :
       {"X.TMP", "x.tmp", "C:\\X.TMP", "OUT\\..\\X.TMP", ".\\X.TMP", "/x.tmp", "LINK.TMP"}) {
    TextOutput out;
    EXPECT_EQ(errorOf([&] { out.open(name); }), kFileAlreadyOpen) << name;
  }
  EXPECT_EQ(fake.contents("/X.TMP"), "digest\r\n");
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_EQ(fake.files(), std::vector<std::string>({"/LINK.TMP", "/X.TMP"}));
  EXPECT_EQ(fake.openHandles(), 1u);
}

TEST_F(OutputOverInput, AfterTheInputIsClosedTheNameIsFree) {
  TextInput in;
  in.open("X.TMP");
  in.close();
  TextOutput out;
  out.open("x.tmp");
  out.writeLine("replaced");
  out.close();
  EXPECT_EQ(fake.contents("/X.TMP"), "replaced\r\n");
}

TEST_F(TextOutputTest, InputInTheWorkingDirectoryNamedFromTheRoot) {
  fake.addDirectory("/home");
  fake.addDirectory("/home/mail");
  fake.addFile("/home/mail/X.TMP", "digest\r\n");
  fake.cwd = "/home/mail";
  TextInput in;
  in.open("x.tmp");
  TextOutput out;
  EXPECT_EQ(errorOf([&] { out.open("C:\\HOME\\MAIL\\X.TMP"); }), kFileAlreadyOpen);
  EXPECT_EQ(errorOf([&] { out.open("..\\MAIL\\X.TMP"); }), kFileAlreadyOpen);
  EXPECT_EQ(fake.contents("/home/mail/X.TMP"), "digest\r\n");
}

TEST_F(TextOutputTest, ReadOnlyFileIsRefusedAndKept) {
  fake.addFile("/OUT.CNM", "keep me\r\n", /*readOnly=*/true);
  TextOutput out;
  EXPECT_EQ(errorOf([&] { out.open("OUT.CNM"); }), kPathFileAccessError);
  EXPECT_EQ(fake.contents("/OUT.CNM"), "keep me\r\n");
  EXPECT_EQ(fake.openHandles(), 0u);
}

TEST_F(TextOutputTest, OpenFailures) {
  fake.addDirectory("/MAIL");
  struct {
    const char* name;
    int error;
  } cases[] = {
      {"NODIR\\OUT.CNM", kPathNotFound}, {"MAIL", kPathFileAccessError}, {"", kBadFileNameOrNumber},
      {"*.CNM", kBadFileName},           {"CONS:", kDeviceUnavailable},
  };
  for (const auto& c : cases) {
    TextOutput out;
    EXPECT_EQ(errorOf([&] { out.open(c.name); }), c.error) << c.name;
  }
  EXPECT_EQ(fake.files(), std::vector<std::string>());
}

TEST_F(TextOutputTest, NewFileTakesTheNameAsWritten) {
  fake.addDirectory("/pmail");
  fake.addDirectory("/pmail/mail");
  TextOutput out;
  out.open("C:\\PMAIL\\MAIL\\!2424232.cnm");
  out.writeLine("x");
  out.close();
  EXPECT_EQ(fake.files(), std::vector<std::string>({"/pmail/mail/!2424232.cnm"}));
  EXPECT_EQ(fake.contents("/pmail/mail/!2424232.cnm"), "x\r\n");
}

TEST_F(TextOutputTest, ExistingFileIsFoundIgnoringCase) {
  fake.addFile("/out.cnm", "old\r\n");
  TextOutput out;
  out.open("OUT.CNM");
  out.writeLine("new");
  out.close();
  EXPECT_EQ(fake.files(), std::vector<std::string>({"/out.cnm"}));
  EXPECT_EQ(fake.contents("/out.cnm"), "new\r\n");
}

// A filter's output on standard output.
class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override { useStreams(&streams); }
  void TearDown() override { useStreams(nullptr); }
  FakeStreams streams;
};

TEST_F(StandardOutputTest, LinesEndInCrLfOrLf) {
  for (bool lineFeed : {false, true}) {
    streams = FakeStreams();
    TextOutput out;
    out.openStandardOutput();
    out.endLinesWithLineFeed(lineFeed);
    out.writeLine("A");
    out.writeLine("");
    out.writeLine({"From: ", "x"});
    out.writeLine(std::string(20000, 'l'));             // longer than the room left
    out.writeLine({"Key: ", std::string(20000, 'v')});  // in pieces too
    out.writeText("T");
    out.close();
    std::string end = lineFeed ? "\n" : "\r\n";
    EXPECT_TRUE(streams.output == "A" + end + end + "From: x" + end + std::string(20000, 'l') +
                                      end + "Key: " + std::string(20000, 'v') + end + "T")
        << "line feed " << lineFeed;
  }
}

TEST_F(StandardOutputTest, WritesInLargeBlocks) {
  TextOutput out;
  out.openStandardOutput();
  out.writeText(std::string(kStreamBlockSize, 'a'));
  EXPECT_TRUE(streams.writes.empty()) << "a full buffer waits for the next byte";
  out.writeLine("b");
  EXPECT_EQ(streams.writes, std::vector<size_t>({kStreamBlockSize}));
  out.close();
  EXPECT_EQ(streams.writes, std::vector<size_t>({kStreamBlockSize, 3}));
  out.close();  // closing a closed output does nothing
  EXPECT_EQ(streams.writes.size(), 2u);
}

TEST_F(StandardOutputTest, FailedWriteClosesTheOutput) {
  streams.outputRoom = 1000;
  streams.outputError = kDeviceIoError;
  TextOutput out;
  out.openStandardOutput();
  int error = errorOf([&] {
    for (int i = 0; i < 10000; ++i) out.writeLine("line of text");
  });
  EXPECT_EQ(error, kDeviceIoError);
  EXPECT_EQ(streams.output.size(), 1000u);
  EXPECT_EQ(errorOf([&] { out.close(); }), 0) << "the failed output is already closed";
  EXPECT_EQ(streams.writes.size(), 1u);
}

}  // namespace
