// kivelton's run on a fake disk, where the rules against other users of
// the new-mail directory meet: the output stays locked while the input is
// deleted, and the input goes only while the output name holds the whole
// output.
#include "kivelton/run_conversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dosrt/command_tail.h"
#include "dosrt/console.h"
#include "dosrt/terminal.h"
#include "fake_disk_test.h"
#include "quiet_terminal.h"
#include "safe_files_fixture.h"

namespace {

// The whole run, as kivelton makes it: while the input is being deleted,
// another program that honours locks cannot take the output, and the
// output name must still hold the run's whole output before the input goes.
class RunTest : public SafeFilesTest {
 protected:
  void SetUp() override {
    SafeFilesTest::SetUp();
    useTerminal(&terminal);
    startConsole(ConsoleDestination::standardOutput);
    setCommandArguments({"OUT", "IN.TMP"});
  }
  void TearDown() override {
    useTerminal(nullptr);
    SafeFilesTest::TearDown();
  }
  // Whether another program could lock the output to replace it.
  bool outputFree() {
    int handle;
    if (fake.openEntry(at("OUT/!N.cnm"), handle) != 0) return true;
    bool free = fake.lock(handle, /*exclusive=*/true) == 0;
    fake.close(handle);
    return free;
  }
  QuietTerminal terminal;
};

INSTANTIATE_TEST_SUITE_P(Hosts, RunTest, ::testing::ValuesIn(kHosts));

TEST_P(RunTest, OutputStaysLockedUntilTheInputIsGone) {
  std::vector<std::string> seen;
  fake.before = [&](const std::string& call, const std::string& path) {
    if (call == "renameNoReplace" || call == "removeOpened" || call == "remove" ||
        call == "syncDirectory") {
      seen.push_back(call);
      EXPECT_FALSE(outputFree()) << call << " " << path;
    }
  };
  runConversion();
  fake.before = nullptr;
  EXPECT_FALSE(fake.exists(at("IN.TMP")));
  EXPECT_TRUE(outputFree()) << "given up at the end";
  EXPECT_NE(fake.contents(at("OUT/!N.cnm")).find("body\r\n"), std::string::npos);
  EXPECT_EQ(seen.back(), "syncDirectory");
  EXPECT_GE(seen.size(), 2u);
}

TEST_P(RunTest, InputStaysUnlessTheOutputNameHoldsTheWholeOutput) {
  struct {
    const char* label;
    std::function<void(const std::string& output)> meanwhile;
  } cases[] = {
      {"moved away", [&](const std::string& output) { fake.rename(output, at("OUT/MOVED")); }},
      {"replaced",
       [&](const std::string& output) {
         fake.erase(output);
         fake.addFile(output, "theirs\r\n");
       }},
      {"cut short", [&](const std::string& output) { fake.entry(output).bytes.resize(10); }},
  };
  for (const auto& c : cases) {
    SetUp();
    // Once the output is durable, and before the input is looked at.
    enum { writing, durable, changed } stage = writing;
    std::string output;
    fake.before = [&](const std::string& call, const std::string& path) {
      if (stage == writing && call == "sync") {
        stage = durable;
        output = path;
      } else if (stage == durable && call == "entryInfo") {
        stage = changed;
        c.meanwhile(output);
      }
    };
    EXPECT_EQ(errorOf([&] { runConversion(); }), kPermissionDenied) << c.label;
    fake.before = nullptr;
    EXPECT_EQ(fake.contents(at("IN.TMP")), kDigest) << c.label;
    EXPECT_TRUE(outputFree()) << c.label;
  }
}

}  // namespace
