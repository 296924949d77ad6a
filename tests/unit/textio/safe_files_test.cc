// The rules that keep the run's files safe from other users of the new-mail
// directory, on a fake disk: what stands at the output name is replaced and
// never written through, what cannot be replaced is refused unopened, locks
// of other programs are honoured, the input must be a file and is deleted
// only while its name still names it. Each runs on a POSIX-like tree and on
// a tree with drive letters, as the Windows host has (where links are
// reparse points, locks are LockFileEx and share modes, and identities are
// file IDs). A hook of the fake changes the disk between two calls of the
// run, as another program would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fake_disk_test.h"
#include "safe_files_fixture.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

using Lock = FakeDisk::Lock;

INSTANTIATE_TEST_SUITE_P(Hosts, SafeFilesTest, ::testing::ValuesIn(kHosts));

struct PlantCase {
  const char* label;
  // Puts something at the output name.
  std::function<void(FakeDisk&, const std::function<std::string(const std::string&)>&)> plant;
  int error;  // of opening the output; 0: replaced by a new file
};

TEST_P(SafeFilesTest, WhatStandsAtTheOutputName) {
  using At = std::function<std::string(const std::string&)>;
  const PlantCase cases[] = {
      {"nothing", [](FakeDisk&, const At&) {}, 0},
      {"a file", [](FakeDisk& d, const At& at) { d.addFile(at("OUT/OUT.CNM"), "old\r\n"); }, 0},
      {"a link to another file",
       [](FakeDisk& d, const At& at) { d.addLink(at("OUT/OUT.CNM"), at("VICTIM")); }, 0},
      {"a link to nothing",
       [](FakeDisk& d, const At& at) { d.addLink(at("OUT/OUT.CNM"), at("NOWHERE")); }, 0},
      {"a link to a directory",
       [](FakeDisk& d, const At& at) { d.addLink(at("OUT/OUT.CNM"), at("OUT")); }, 0},
      {"a hard link of another file",
       [](FakeDisk& d, const At& at) { d.link(at("VICTIM"), at("OUT/OUT.CNM")); }, 0},
      {"a link to the input",
       [](FakeDisk& d, const At& at) { d.addLink(at("OUT/OUT.CNM"), at("IN.TMP")); },
       kFileAlreadyOpen},
      {"a link to a link to the input",
       [](FakeDisk& d, const At& at) {
         d.addLink(at("HOP"), at("IN.TMP"));
         d.addLink(at("OUT/OUT.CNM"), at("HOP"));
       },
       kFileAlreadyOpen},
      {"a hard link of the input",
       [](FakeDisk& d, const At& at) { d.link(at("IN.TMP"), at("OUT/OUT.CNM")); },
       kFileAlreadyOpen},
      {"a directory", [](FakeDisk& d, const At& at) { d.addDirectory(at("OUT/OUT.CNM")); },
       kPathFileAccessError},
      {"a FIFO or a device", [](FakeDisk& d, const At& at) { d.addOther(at("OUT/OUT.CNM")); },
       kPathFileAccessError},
      {"a read-only file",
       [](FakeDisk& d, const At& at) { d.addFile(at("OUT/OUT.CNM"), "old\r\n", true); },
       kPathFileAccessError},
      {"a file another program reads under a lock",
       [](FakeDisk& d, const At& at) {
         d.addFile(at("OUT/OUT.CNM"), "old\r\n");
         d.entry(at("OUT/OUT.CNM")).otherLock = Lock::shared;
       },
       kPermissionDenied},
      {"a file another program writes under a lock",
       [](FakeDisk& d, const At& at) {
         d.addFile(at("OUT/OUT.CNM"), "old\r\n");
         d.entry(at("OUT/OUT.CNM")).otherLock = Lock::exclusive;
       },
       kPermissionDenied},
  };
  At at = [this](const std::string& name) { return this->at(name); };
  for (const PlantCase& c : cases) {
    SetUp();
    fake.addFile(at("VICTIM"), "the owner's own\r\n");
    fake.link(at("VICTIM"), at("VICTIM2"));  // another name that keeps its bytes
    c.plant(fake, at);
    bool planted = fake.exists(at("OUT/OUT.CNM"));
    FakeDisk::Node before = planted ? fake.entry(at("OUT/OUT.CNM")) : FakeDisk::Node();
    TextInput in;
    EXPECT_EQ(openOutput(in), c.error) << c.label;
    in.close();
    EXPECT_EQ(fake.contents(at("VICTIM2")), "the owner's own\r\n") << c.label;
    EXPECT_EQ(fake.contents(at("IN.TMP")), kDigest) << c.label;
    EXPECT_FALSE(fake.exists(at("NOWHERE"))) << c.label;
    EXPECT_EQ(fake.openHandles(), 0u) << c.label;
    if (c.error == 0) {
      const FakeDisk::Node& now = fake.entry(at("OUT/OUT.CNM"));
      EXPECT_EQ(now.kind, FileKind::regular) << c.label;
      EXPECT_NE(now.inode, before.inode) << c.label << ": a new file";
      EXPECT_EQ(now.bytes, "converted\r\n") << c.label;
    } else {
      ASSERT_TRUE(planted);
      EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).inode, before.inode) << c.label << ": left alone";
      EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).bytes, before.bytes) << c.label;
      EXPECT_FALSE(before.kind == FileKind::other && everOpened(at("OUT/OUT.CNM")))
          << c.label << ": never opened";
    }
  }
}

// At every call of the output's opening that names the output, in turn,
// another program swaps a link to the input in just before the call. The
// input is never written, whatever the opening then does.
TEST_P(SafeFilesTest, LinkSwappedInBeforeAnyCall) {
  for (bool hard : {false, true}) {
    for (int swapAt = 1;; ++swapAt) {
      SetUp();
      fake.addFile(at("OUT/OUT.CNM"), "old\r\n");
      TextInput in;
      in.open("IN.TMP");
      int calls = 0;
      fake.before = [&](const std::string&, const std::string& path) {
        if (path != at("OUT/OUT.CNM") || ++calls != swapAt) return;
        fake.erase(path);
        if (hard) {
          fake.link(at("IN.TMP"), path);
        } else {
          fake.addLink(path, at("IN.TMP"));
        }
      };
      TextOutput out;
      int error = errorOf([&] { out.open("OUT\\OUT.CNM"); });
      fake.before = nullptr;
      if (error == 0) {
        out.writeLine("converted");
        out.close();
      }
      EXPECT_EQ(fake.contents(at("IN.TMP")), kDigest) << "swap at call " << swapAt;
      EXPECT_TRUE(error == 0 || error == kPermissionDenied || error == kFileAlreadyOpen)
          << "swap at call " << swapAt << ": error " << error;
      if (error == 0) {
        EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).kind, FileKind::regular);
        EXPECT_EQ(fake.contents(at("OUT/OUT.CNM")), "converted\r\n");
      }
      if (calls < swapAt) break;  // the opening is over before that call
    }
  }
}

// Another program puts its own file at the name while the output is being
// made: before the old file is locked, before the new one is created, or
// before the new one is locked. The run leaves the name, and that file, to
// it.
TEST_P(SafeFilesTest, NameTakenWhileTheOutputIsMade) {
  struct {
    const char* call;
    int occurrence;
  } cases[] = {{"lock", 1}, {"remove", 1}, {"create", 1}, {"lock", 2}};
  for (const auto& c : cases) {
    SetUp();
    fake.addFile(at("OUT/OUT.CNM"), "old\r\n");
    int seen = 0;
    fake.before = [&](const std::string& call, const std::string& path) {
      if (call == c.call && path == at("OUT/OUT.CNM") && ++seen == c.occurrence) {
        fake.erase(path);
        fake.addFile(path, "theirs\r\n");
      }
    };
    TextOutput out;
    int error = errorOf([&] { out.open("OUT\\OUT.CNM"); });
    fake.before = nullptr;
    if (std::string(c.call) == "remove") {
      // Removed in the moment between the last look and the removal: that
      // moment is not seen, and the file is replaced as the old one was.
      EXPECT_EQ(error, 0);
      out.close();
      continue;
    }
    EXPECT_EQ(error, kPermissionDenied) << c.call << " " << c.occurrence;
    EXPECT_EQ(fake.contents(at("OUT/OUT.CNM")), "theirs\r\n") << c.call << " " << c.occurrence;
    EXPECT_EQ(fake.openHandles(), 0u);
  }
}

// A run that took the name after this one created its output (one that did
// not wait for the lock) has the last word: this run's closing fails, so
// that it keeps its input.
TEST_P(SafeFilesTest, OutputTakenOverWhileItIsWritten) {
  TextInput in;
  in.open("IN.TMP");
  TextOutput out;
  out.open("OUT\\OUT.CNM");
  out.writeText(std::string(700, 'a'));
  fake.erase(at("OUT/OUT.CNM"));
  fake.addFile(at("OUT/OUT.CNM"), "theirs\r\n");
  out.writeLine("b");
  EXPECT_EQ(errorOf([&] { out.close(); }), kPermissionDenied);
  EXPECT_EQ(fake.contents(at("OUT/OUT.CNM")), "theirs\r\n");
  EXPECT_EQ(fake.openHandles(), 1u) << "only the input is open";
}

TEST_P(SafeFilesTest, NewOutputTakesTheInputsPermissions) {
  struct {
    uint32_t input, umask, output;
  } cases[] = {{0600, 022, 0600},
               {0640, 077, 0600},
               {0644, 0, 0644},
               {0604, 0, 0604},
               // The owner may always replace the output the next time.
               {0444, 022, 0644},
               {0440, 027, 0640},
               {0400, 0, 0600}};
  for (const auto& c : cases) {
    SetUp();
    fake.entry(at("IN.TMP")).permissions = c.input;
    fake.umask = c.umask;
    fake.addFile(at("OUT/OUT.CNM"), "planted\r\n");
    fake.entry(at("OUT/OUT.CNM")).permissions = 0666;
    TextInput in;
    EXPECT_EQ(openOutput(in), 0);
    EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).permissions, c.output) << std::oct << c.input;
  }
}

TEST_P(SafeFilesTest, WhatTheInputMayBe) {
  bool swapped = false;
  struct {
    const char* label;
    std::function<void()> plant;
    int error;
    bool opened;  // whether anything was opened
  } cases[] = {
      {"a file", [] {}, 0, true},
      {"a link to a file",
       [&] {
         fake.rename(at("IN.TMP"), at("REAL.TMP"));
         fake.addLink(at("IN.TMP"), at("REAL.TMP"));
       },
       0, true},
      {"a FIFO or a device",
       [&] {
         fake.erase(at("IN.TMP"));
         fake.addOther(at("IN.TMP"));
       },
       kPathFileAccessError, false},
      {"a link to a device",
       [&] {
         fake.addOther(at("ZERO"));
         fake.erase(at("IN.TMP"));
         fake.addLink(at("IN.TMP"), at("ZERO"));
       },
       kPathFileAccessError, false},
      {"a link to nothing",
       [&] {
         fake.erase(at("IN.TMP"));
         fake.addLink(at("IN.TMP"), at("NOWHERE"));
       },
       kFileNotFound, false},
      {"a directory",
       [&] {
         fake.erase(at("IN.TMP"));
         fake.addDirectory(at("IN.TMP"));
       },
       kPathFileAccessError, false},
      {"a file another program reads under a lock",
       [&] { fake.entry(at("IN.TMP")).otherLock = Lock::shared; }, 0, true},
      {"a file another program writes under a lock",
       [&] { fake.entry(at("IN.TMP")).otherLock = Lock::exclusive; }, kPermissionDenied, true},
      // Opened without waiting, and refused once it shows what it is.
      {"a FIFO swapped in after the look at the name",
       [&] {
         fake.before = [&](const std::string& call, const std::string& path) {
           if (call == "openToConsume" && !swapped) {
             fake.erase(path);
             fake.addOther(path);
             swapped = true;
           }
         };
       },
       kPathFileAccessError, true},
  };
  for (const auto& c : cases) {
    SetUp();
    c.plant();
    TextInput in;
    EXPECT_EQ(errorOf([&] { in.open("IN.TMP"); }), c.error) << c.label;
    fake.before = nullptr;
    in.close();
    EXPECT_EQ(fake.openHandles(), 0u) << c.label;
    EXPECT_EQ(!fake.opened.empty(), c.opened) << c.label;
  }
}

TEST_P(SafeFilesTest, InputIsDeletedOnlyWhileItsNameNamesIt) {
  struct {
    const char* label;
    std::function<void()> meanwhile;
    int error;
    const char* left;  // what the input's name holds afterwards; null: nothing
  } cases[] = {
      {"nothing happened", [] {}, 0, nullptr},
      {"another file moved onto the name",
       [&] {
         fake.addFile(at("NEWER.TMP"), "newer\r\n");
         fake.rename(at("NEWER.TMP"), at("IN.TMP"));
       },
       kFileNotFound, "newer\r\n"},
      {"the name deleted", [&] { fake.erase(at("IN.TMP")); }, kFileNotFound, nullptr},
      {"made read-only", [&] { fake.entry(at("IN.TMP")).readOnly = true; }, kPathFileAccessError,
       "Subject: digest\r\n\r\nbody\r\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    TextInput in;
    in.open("IN.TMP");
    c.meanwhile();
    EXPECT_EQ(errorOf([&] { in.deleteAndClose(); }), c.error) << c.label;
    EXPECT_EQ(fake.openHandles(), 0u) << c.label;
    EXPECT_EQ(fake.exists(at("IN.TMP")), c.left != nullptr) << c.label;
    if (c.left) {
      EXPECT_EQ(fake.contents(at("IN.TMP")), c.left) << c.label;
    }
  }
}

TEST_P(SafeFilesTest, LinkGivenAsTheInputIsDeletedAsTheLink) {
  fake.rename(at("IN.TMP"), at("REAL.TMP"));
  fake.addLink(at("IN.TMP"), at("REAL.TMP"));
  TextInput in;
  in.open("IN.TMP");
  in.deleteAndClose();
  EXPECT_FALSE(fake.exists(at("IN.TMP")));
  EXPECT_EQ(fake.contents(at("REAL.TMP")), kDigest);
}

// The output's group is the input's where the run may give it; where it
// may not (the directory's own group, say, of a shared setgid directory),
// the group gets no permission bits, so its members read nothing they
// could not read before.
TEST_P(SafeFilesTest, NewOutputIsNeverOpenToAWiderGroup) {
  struct {
    const char* label;
    uint32_t inputGroup;
    uint32_t group, permissions;  // of the output
  } cases[] = {
      {"the input's group is the directory's", 300, 300, 0640},
      {"the run may give the input's group", 200, 200, 0640},
      {"the run may not give the input's group", 400, 300, 0600},
  };
  for (const auto& c : cases) {
    SetUp();
    fake.newFileGroup = 300;
    fake.ownGroups = {200, 300};
    fake.umask = 0;
    fake.entry(at("IN.TMP")).permissions = 0640;
    fake.entry(at("IN.TMP")).group = c.inputGroup;
    TextInput in;
    EXPECT_EQ(openOutput(in), 0);
    EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).group, c.group) << c.label;
    EXPECT_EQ(fake.entry(at("OUT/OUT.CNM")).permissions, c.permissions) << c.label;
  }
}

// A file moved onto a name while the input is being deleted: onto the
// input's own name after it was renamed aside (or, on a host that deletes
// through the handle, right before that), or onto the name it was renamed
// to, before that is checked. The converted file is the only one removed;
// a file that is not it goes back under the input's name.
TEST_P(SafeFilesTest, FileMovedInWhileTheInputIsDeleted) {
  bool throughHandle = GetParam().separator == '\\';
  struct {
    const char* label;
    const char* call;  // before which the file is moved in
    bool ontoAside;    // onto the name the input was renamed to
    int error;
  } cases[] = {
      {"onto the input's name, after the rename", "stat", false, 0},
      {"onto the renamed input", "stat", true, kFileNotFound},
      {"onto the input's name, before removal by the handle", "removeOpened", false, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    bool byHandle = std::string(c.call) == "removeOpened";
    if (byHandle != throughHandle) continue;
    fake.addFile(at("NEWER.TMP"), "newer\r\n");
    TextInput in;
    in.open("IN.TMP");
    std::string aside;
    fake.before = [&](const std::string& call, const std::string& path) {
      bool asideName = path.find(".kivelton-") != std::string::npos;
      if (call != c.call || (!byHandle && !asideName) || !aside.empty()) return;
      aside = path;
      fake.rename(at("NEWER.TMP"), c.ontoAside ? path : at("IN.TMP"));
    };
    EXPECT_EQ(errorOf([&] { in.deleteAndClose(); }), c.error) << c.label;
    fake.before = nullptr;
    EXPECT_FALSE(aside.empty()) << c.label << ": the file was moved in";
    EXPECT_EQ(fake.contents(at("IN.TMP")), "newer\r\n") << c.label;
    EXPECT_EQ(fake.files(), std::vector<std::string>{at("IN.TMP")}) << c.label;
    EXPECT_EQ(fake.openHandles(), 0u) << c.label;
  }
}

// On a host that renames without replacing, the input goes by way of a
// name of the run's own; where it cannot, and on a host that deletes
// through the handle, it goes at once. Either way the removal is synced.
TEST_P(SafeFilesTest, InputGoesByWayOfANameOfItsOwn) {
  for (bool renames : {true, false}) {
    SetUp();
    fake.renamesWithoutReplacing = renames;
    TextInput in;
    in.open("IN.TMP");
    // The first name tried is taken by another program: the next one is used.
    auto aside = [&](uint64_t n) {
      return at(".kivelton-" + std::to_string(1000000 + n).substr(1) + ".del");
    };
    uint64_t inode = in.identity().inode;
    fake.addFile(aside(inode), "a name another program holds\r\n");
    std::vector<std::string> calls;
    fake.before = [&](const std::string& call, const std::string& path) {
      if (call == "renameNoReplace" || call == "remove" || call == "removeOpened") {
        calls.push_back(call + " " + path);
      }
    };
    in.deleteAndClose();
    fake.before = nullptr;
    EXPECT_FALSE(fake.exists(at("IN.TMP")));
    EXPECT_EQ(fake.contents(aside(inode)), "a name another program holds\r\n");
    EXPECT_EQ(fake.directorySyncs, std::vector<std::string>{GetParam().root});
    std::vector<std::string> expected;
    if (GetParam().separator == '\\') {
      expected = {"removeOpened " + at("IN.TMP")};
    } else if (renames) {
      expected = {"removeOpened " + at("IN.TMP"), "renameNoReplace " + at("IN.TMP"),
                  "renameNoReplace " + at("IN.TMP"), "remove " + aside(inode + 1)};
    } else {
      expected = {"removeOpened " + at("IN.TMP"), "renameNoReplace " + at("IN.TMP"),
                  "remove " + at("IN.TMP")};
    }
    EXPECT_EQ(calls, expected) << (renames ? "renames" : "does not rename");
  }
}

}  // namespace
