// The fixture of the tests of the rules against other users of the
// new-mail directory: each runs on a POSIX-like tree and on a tree with
// drive letters, with IN.TMP holding a small digest and an empty OUT
// directory.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "fake_disk_test.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

struct Host {
  const char* label;
  char separator;
  std::string root;  // of drive C:, the working directory
};

inline std::ostream& operator<<(std::ostream& out, const Host& host) { return out << host.label; }

const Host kHosts[] = {{"POSIX", '/', "/"}, {"drive letters", '\\', "C:\\"}};

class SafeFilesTest : public FakeDiskTest, public ::testing::WithParamInterface<Host> {
 protected:
  void SetUp() override {
    FakeDiskTest::SetUp();
    const Host& host = GetParam();
    fake = FakeDisk();
    fake.separatorChar = host.separator;
    fake.drives = {{'C', host.root}};
    fake.cwd = host.root;
    if (host.root != "/") fake.addDirectory(host.root);
    fake.addDirectory(at("OUT"));
    fake.addFile(at("IN.TMP"), kDigest);
  }

  // The host path of a name below the root.
  std::string at(const std::string& name) const {
    std::string path = GetParam().root + name;
    for (char& c : path) {
      if (c == '/' && GetParam().separator == '\\') c = '\\';
    }
    return path;
  }

  // Opens the input and then the output, as the run does; the error of the
  // output's opening, 0 when it opened. Writes a line and closes it then.
  int openOutput(TextInput& in) {
    in.open("IN.TMP");
    TextOutput out;
    int error = errorOf([&] { out.open("OUT\\OUT.CNM", in.identity()); });
    if (error == 0) {
      out.writeLine("converted");
      out.close();
    }
    return error;
  }

  bool everOpened(const std::string& path) const {
    for (const std::string& opened : fake.opened) {
      if (opened == path) return true;
    }
    return false;
  }

  const std::string kDigest = "Subject: digest\r\n\r\nbody\r\n";
};
