/*
 * Checks how a name as a program gives it becomes a full DOS name, and how that name is then found
 * on the host's disk. The tests set up the disk through fake, then compare one string that holds
 * either the result or "error N", so successes and failures share the same checks. resolved()
 * covers the first step alone, and hostPathOf() feeds the result of that step into findHostName. A
 * table drives the plain cases. The later tests change the working directory, the listing error or
 * the drives before they ask.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_disk_test.h"
#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

using NamesTest = FakeDiskTest;

// The full name, or "error N".
std::string resolved(std::string_view name, NameUse use) {
  try {
    // The working directory is read afresh on each call, so a test may change fake.cwd between two
    // calls.
    return resolveName(name, use, Where::current()).full();
  } catch (const BasicError& e) {
    return "error " + std::to_string(e.number);
  }
}

struct NameCase {
  // A std::string and not a C string, because one case has a zero byte inside the name.
  std::string name;
  std::string expected;  // the full name, or "error N"
};

std::ostream& operator<<(std::ostream& out, const NameCase& c) {
  return out << '"' << c.name << '"';
}

// Nine parts of twelve bytes: "C:" and 9 * 13 bytes make 119.
const std::string kDeep = [] {
  std::string path;
  for (int i = 0; i < 9; ++i) path += "\\ABCDEFGH.IJK";
  return path;
}();

// All cases resolve for opening, from the working directory the fixture starts with. The zero byte
// case passes its length of 3, since the constructor would otherwise stop at "A". The two length
// cases sit on either side of the limit: 119 bytes plus the 10 of "\ABCDE.IJK" make 129, which
// passes, and one letter more makes 130, which is error 64. A ninth letter without a dot moves
// into the extension, but is refused if an extension is already there.
const NameCase kOpenNames[] = {
    {"x.tmp", "C:\\X.TMP"},
    {"c:\\pmail\\mail\\32424232.tmp", "C:\\PMAIL\\MAIL\\32424232.TMP"},
    {"c:x.tmp", "C:\\X.TMP"},
    {"/a/b.c", "C:\\A\\B.C"},
    {"\\A/B\\C", "C:\\A\\B\\C"},
    {"abc\\d\x84\x81.txt", "C:\\ABC\\D\x84\x81.TXT"},
    // Devices, drives, the empty name.
    {"", "error 52"},
    {"CONS:", "error 68"},
    {"lpt1:x", "error 68"},
    {"Pipe:", "error 68"},
    {"com2:", "error 68"},
    {"CONS", "C:\\CONS"},
    {"D:X", "error 68"},
    {"d:\\x", "error 68"},
    // Bytes a name may not hold.
    {std::string("A\0B", 3), "error 64"},
    {"A\x01", "error 64"},
    {"A\x1f", "error 64"},
    {"A\tB", "error 64"},
    {"A\"B", "error 64"},
    {"A+B", "error 64"},
    {"A,B", "error 64"},
    {"AB:C", "error 64"},
    {"A;B", "error 64"},
    {"A<B", "error 64"},
    {"A=B", "error 64"},
    {"A>B", "error 64"},
    {"A[B", "error 64"},
    {"A]B", "error 64"},
    {"A|B", "error 64"},
    {"A+\\X", "error 64"},
    {"!-_$~#.@'%", "C:\\!-_$~#.@'%"},
    // "." and "..".
    {".\\X", "C:\\X"},
    {"\\A\\.\\B", "C:\\A\\B"},
    {"\\A\\..\\B", "C:\\B"},
    {"\\A\\B\\..\\..\\C", "C:\\C"},
    {"\\..", "error 64"},
    {"..", "error 64"},
    {"\\A\\..\\..\\B", "error 64"},
    // Dots inside a part.
    {"A.B.C", "error 64"},
    {".PROFILE", "error 64"},
    {"\\A\\.X\\B", "error 64"},
    {"...", "error 64"},
    // Fitting to eight plus three.
    {"ABCDEFGHI", "C:\\ABCDEFGH.I"},
    {"ABCDEFGHIJKLM", "C:\\ABCDEFGH.IJK"},
    {"ABCDEFGHI.TXT", "error 64"},
    {"LONGDIRECTORY\\X", "C:\\LONGDIRE.CTO\\X"},
    {"32424232.TMP ", "C:\\32424232.TMP"},
    {"A.TMPX", "C:\\A.TMP"},
    // Length.
    {kDeep + "\\ABCDE.IJK", "C:" + kDeep + "\\ABCDE.IJK"},
    {kDeep + "\\ABCDEF.IJK", "error 64"},
    // Wildcards.
    {"*.TMP", "error 64"},
    {"A?.TMP", "error 64"},
    {"\\MAIL\\*", "error 64"},
};

class OpenNames : public NamesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OpenNames, Resolve) {
  EXPECT_EQ(resolved(GetParam().name, NameUse::open), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, OpenNames, ::testing::ValuesIn(kOpenNames));

TEST_F(NamesTest, DeletionAcceptsWildcardsAndDeviceLikeNames) {
  EXPECT_EQ(resolved("*.tmp", NameUse::remove), "C:\\*.TMP");
  EXPECT_EQ(resolved("\\MAIL\\A?.*", NameUse::remove), "C:\\MAIL\\A?.*");
  // Opening this name gives error 68 for a device. For deletion it is no device, so its colon
  // counts as a forbidden byte.
  EXPECT_EQ(resolved("CONS:", NameUse::remove), "error 64");
  EXPECT_EQ(resolved("A+B", NameUse::remove), "error 64");
}

TEST_F(NamesTest, RelativeNamesStartAtTheWorkingDirectory) {
  fake.cwd = "/home/mail";
  std::string here = resolved("x.tmp", NameUse::open);
  // Only the last six characters, "\X.TMP", are fixed here. The checks below compare whole names
  // with this one.
  EXPECT_EQ(here.substr(here.size() - 6), "\\X.TMP");
  EXPECT_EQ(resolved(".\\X.TMP", NameUse::open), here);
  EXPECT_EQ(resolved("SUB\\..\\x.tmp", NameUse::open), here);
  EXPECT_EQ(resolved("\\x.tmp", NameUse::open), "C:\\X.TMP");
  // Two steps up from /home/mail reach the root, and a third would leave it.
  EXPECT_EQ(resolved("..\\..\\x.tmp", NameUse::open), "C:\\X.TMP");
  EXPECT_EQ(resolved("..\\..\\..\\x.tmp", NameUse::open), "error 64");
}

TEST_F(NamesTest, WorkingDirectoryBytesDoNotCountTowardsTheLimit) {
  fake.cwd = "/" + std::string(200, 'd');
  // The directory alone is longer than the 129 bytes a name may have, yet the short name still
  // passes.
  EXPECT_NE(resolved("X.TMP", NameUse::open), "error 64");
  // Without its leading backslash the name is relative and has 116 + 11 bytes. With "C:\" that
  // makes 130, one too many even when the directory is left out.
  EXPECT_EQ(resolved(kDeep.substr(1) + "\\ABCDEF.IJK", NameUse::open), "error 64");
}

// The host path that a DOS name finds, "absent <path>" for a missing last
// part, or "error N".
std::string hostPathOf(std::string_view name) {
  HostName host;
  // A missing last part is no error here: the call returns 0 and still fills in the path. A
  // BasicError from resolveName is not caught, so the tests pass only names that resolve.
  if (int error = findHostName(resolveName(name, NameUse::open, Where::current()), host)) {
    return "error " + std::to_string(error);
  }
  return (host.exists ? "" : "absent ") + host.path;
}

TEST_F(NamesTest, HostLookupPrefersTheExactName) {
  fake.addFile("/x.Tmp", "1");
  fake.addFile("/X.TMP", "2");
  fake.addFile("/x.tmp", "3");
  // The exact name is the upper-case one, even when the name was typed in lower case and a
  // lower-case file exists.
  EXPECT_EQ(hostPathOf("x.tmp"), "/X.TMP");
  EXPECT_EQ(hostPathOf("X.TMP"), "/X.TMP");
}

TEST_F(NamesTest, HostLookupElseTakesTheFirstCaseInsensitiveMatch) {
  fake.addFile("/x.tmp", "3");
  fake.addFile("/x.Tmp", "1");
  fake.addFile("/xy.tmp", "4");
  // x.Tmp wins although it was added second. In byte order "T" (0x54) comes before "t" (0x74).
  EXPECT_EQ(hostPathOf("X.TMP"), "/x.Tmp");
  TextInput in;
  in.open("X.TMP");
  EXPECT_EQ(in.readLine(), "1");
}

TEST_F(NamesTest, HostLookupOfDirectories) {
  fake.addDirectory("/pmail");
  fake.addDirectory("/pmail/Mail");
  fake.addFile("/pmail/Mail/in.txt", "");
  fake.addFile("/NOTADIR", "");
  EXPECT_EQ(hostPathOf("C:\\PMAIL\\MAIL\\IN.TXT"), "/pmail/Mail/in.txt");
  // A name not found keeps the case it was typed in, while its directories take the host's
  // spelling.
  EXPECT_EQ(hostPathOf("\\pmail\\mail\\New.cnm"), "absent /pmail/Mail/New.cnm");
  EXPECT_EQ(hostPathOf("\\pmail\\nodir\\IN.TXT"), "error 76");
  EXPECT_EQ(hostPathOf("\\NOTADIR\\IN.TXT"), "error 76");
  EXPECT_EQ(hostPathOf("\\nodir\\deeper\\IN.TXT"), "error 76");
}

// A directory that cannot be listed (no handle free, no permission) is
// that failure, not a missing file: only the exact name can be found.
TEST_F(NamesTest, HostLookupKeepsTheErrorOfAFailedListing) {
  fake.addDirectory("/pmail");
  fake.addFile("/pmail/in.txt", "");
  fake.addFile("/pmail/IN.TXT.BAK", "");
  fake.listError = kTooManyFiles;
  // No /PMAIL exists yet, so the root must be listed to find /pmail, and that listing fails.
  EXPECT_EQ(hostPathOf("\\pmail\\in.txt"), "error 67");
  EXPECT_EQ(hostPathOf("\\PMAIL\\IN.TXT"), "error 67");
  EXPECT_EQ(errorOf([] {
              TextOutput out;
              out.open("\\PMAIL\\NEW.CNM");
            }),
            kTooManyFiles);
  fake.addDirectory("/PMAIL");
  fake.addFile("/PMAIL/IN.TXT", "");
  // Both parts now exist under their exact names, so the failing listing does no harm.
  EXPECT_EQ(hostPathOf("\\PMAIL\\IN.TXT"), "/PMAIL/IN.TXT");
  fake.listError = kPathFileAccessError;
  // /PMAIL is found exactly, but OTHER.TXT is not, so the listing is needed and its error comes
  // back.
  EXPECT_EQ(hostPathOf("\\pmail\\other.txt"), "error 75");
}

TEST_F(NamesTest, WorkingDirectoryIsTakenAsItIs) {
  fake.addDirectory("/Home");
  fake.addFile("/Home/x.tmp", "");
  fake.cwd = "/Home";
  // /Home is used as spelled, with no /HOME needed. Only the part after it is matched without
  // regard to case.
  EXPECT_EQ(hostPathOf("X.TMP"), "/Home/x.tmp");
}

// A host with drive letters: "\" divides host paths, each drive has a root.
class DriveLetterHost : public NamesTest {
 protected:
  void SetUp() override {
    NamesTest::SetUp();
    fake.separatorChar = '\\';
    fake.drives = {{'C', "C:\\"}, {'D', "D:\\"}};
    // Drive D has a working directory of its own, while that of C comes from fake.cwd.
    fake.driveDirectories['D'] = "D:\\WORK";
    fake.cwd = "C:\\MAIL";
    for (const char* dir : {"C:\\", "C:\\MAIL", "D:\\", "D:\\WORK"}) fake.addDirectory(dir);
    fake.addFile("C:\\MAIL\\X.TMP", "digest\r\n");
    fake.addFile("D:\\WORK\\y.tmp", "other\r\n");
  }
};

TEST_F(DriveLetterHost, NamesResolveOnTheirDrive) {
  EXPECT_EQ(resolved("x.tmp", NameUse::open), "C:\\MAIL\\X.TMP");
  // A drive without a backslash starts at that drive's working directory; with one, as in the next
  // check, it starts at the root.
  EXPECT_EQ(resolved("d:y.tmp", NameUse::open), "D:\\WORK\\Y.TMP");
  EXPECT_EQ(resolved("D:\\y.tmp", NameUse::open), "D:\\Y.TMP");
  EXPECT_EQ(resolved("E:X", NameUse::open), "error 68");
  EXPECT_EQ(hostPathOf("x.tmp"), "C:\\MAIL\\X.TMP");
  EXPECT_EQ(hostPathOf("D:Y.TMP"), "D:\\WORK\\y.tmp");
  EXPECT_EQ(hostPathOf("D:\\WORK\\New.cnm"), "absent D:\\WORK\\New.cnm");
  EXPECT_EQ(hostPathOf("D:\\NODIR\\X"), "error 76");
}

}  // namespace
