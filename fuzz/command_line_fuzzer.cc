// Feeds arbitrary bytes as the program's arguments (a NUL byte divides two
// arguments, as no argument can hold one) through the command line, the
// output name and the resolution of DOS names, and opens the files they
// name on a disk held in memory. Failures must be numbered errors the
// program knows; the names that do resolve are checked for their form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_state.h"
#include "dosrt/basic_error.h"
#include "dosrt/command_tail.h"
#include "dosrt/strings.h"
#include "fake_disk.h"
#include "kivelton/command_line.h"
#include "quiet_terminal.h"
#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/open_files.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

FakeDisk fakeDisk;
QuietTerminal quietTerminal;

[[noreturn]] void finding(const char* what, std::string_view subject) {
  std::fprintf(stderr, "command line fuzzer: %s: \"%.*s\"\n", what,
               static_cast<int>(subject.size()), subject.data());
  std::abort();
}

void knownError(const BasicError& failure, std::string_view subject) {
  if (std::strcmp(errorMessage(failure.number), "Unprintable error") == 0) {
    finding("an error without a message", subject);
  }
}

bool hasLowerCase(std::string_view text) {
  for (char c : text) {
    if (upperAscii(c) != c) return true;
  }
  return false;
}

bool refused(unsigned char c) { return c < 32 || std::strchr("\"+,:;<=>[]|\\/", c) != nullptr; }

// A part the logic wrote, fitted: a name of one to eight bytes, then
// perhaps a dot and up to three more; never "." or "..".
void checkPart(const NamePart& part, std::string_view name) {
  if (part.written.empty()) finding("an empty part", name);
  if (part.upper.size() != part.written.size()) finding("a part changed length", name);
  if (hasLowerCase(part.upper)) finding("a part not upper-cased", name);
  size_t dot = part.written.find('.');
  size_t base = dot == std::string::npos ? part.written.size() : dot;
  if (base < 1 || base > 8) finding("a part with a bad name length", name);
  if (dot != std::string::npos) {
    std::string_view extension = std::string_view(part.written).substr(dot + 1);
    if (extension.empty() || extension.size() > 3) finding("a bad extension", name);
    if (extension.find('.') != std::string_view::npos) finding("two dots in a part", name);
  }
  for (char c : part.written) {
    if (refused(static_cast<unsigned char>(c))) finding("a refused byte in a part", name);
  }
}

// Resolves the name both ways and checks the result; the full name, written
// again, must resolve to itself.
void resolveAndCheck(std::string_view name) {
  for (NameUse use : {NameUse::open, NameUse::remove}) {
    ResolvedName resolved;
    try {
      resolved = resolveName(name, use, Where::current());
    } catch (const BasicError& failure) {
      knownError(failure, name);
      continue;
    }
    if (resolved.drive != 'C' && resolved.drive != 'D') finding("a drive that is not there", name);
    if (use == NameUse::open && resolved.wildcard) finding("a wildcard to open", name);
    int length = 2;
    int hostLength = 0;
    for (const NamePart& part : resolved.parts) {
      if (part.host) {
        hostLength += 1 + static_cast<int>(part.upper.size());
        continue;
      }
      checkPart(part, name);
      length += 1 + static_cast<int>(part.upper.size());
    }
    if (length > kMaxResolvedLength) finding("a name too long", name);
    const std::string full = resolved.full();
    if (full.size() < 3 || full[1] != ':' || full[2] != '\\') finding("a full name's form", name);

    HostName host;
    if (int error = findHostName(resolved, host)) {
      if (error != kPathNotFound) finding("a lookup that fails oddly", name);
    }

    if (length + hostLength > kMaxResolvedLength) continue;
    ResolvedName again;
    try {
      // A trailing "\" is not part of the full name, so a wildcard it kept
      // out of the last part may come back into it: resolve as for a delete.
      again = resolveName(full, NameUse::remove, Where::current());
    } catch (const BasicError& failure) {
      std::fprintf(stderr, "error %d (%s)\n", failure.number, errorMessage(failure.number));
      finding("a full name that does not resolve", full);
    }
    if (again.full() != upperCase(full)) finding("a full name that resolves elsewhere", full);
  }
}

// Opens the input and the output as a run does, then closes them.
void openBoth(const ConversionState& state) {
  {
    TextInput input;
    TextOutput output;
    try {
      input.open(state.inputPath);
      output.open(state.outputPath);
      output.writeLine("x");
      output.close();
      input.close();
    } catch (const BasicError& failure) {
      knownError(failure, state.outputPath);
    }
  }
  if (fakeDisk.openHandles() != 0) finding("a file stayed open on the disk", state.inputPath);
}

void setUpDisk() {
  fakeDisk = FakeDisk();
  for (const char* directory :
       {"/pmail", "/pmail/mail", "/pmail/mail/sub", "/Mixed", "/d", "/d/mail", "/d/mail/Tmp"}) {
    fakeDisk.addDirectory(directory);
  }
  fakeDisk.addFile("/pmail/mail/32424232.tmp", "From: a\r\n\r\nbody\r\n");
  fakeDisk.addFile("/pmail/mail/readonly.txt", "x", true);
  fakeDisk.addFile("/pmail/a.b", "x");
  fakeDisk.addFile("/d/mail/1234.tmp", "x");
  fakeDisk.addFile("/d/mail/!234.cnm", "old");
  fakeDisk.cwd = "/pmail/mail";
  fakeDisk.drives['D'] = "/d";
  fakeDisk.driveDirectories['D'] = "/d/mail";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  useDisk(&fakeDisk);
  useTerminal(&quietTerminal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (size_t start = 0;;) {
    size_t end = bytes.find('\0', start);
    arguments.emplace_back(bytes.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  setUpDisk();
  setCommandArguments(arguments);

  const std::string tail = commandTail();
  if (!tail.empty() && tail[0] == ' ') finding("a leading blank in the tail", tail);
  if (hasLowerCase(tail)) finding("a lower-case letter in the tail", tail);
  if (tail.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
    finding("CR or NUL in the tail", tail);
  }

  ConversionState state;
  bool argumentsGiven = false;
  try {
    argumentsGiven = parseCommandLine(state);
  } catch (const BasicError&) {
    finding("the command line failed", tail);
  }
  if (state.reportMode != (tail.find("/CHECK") != std::string::npos)) {
    finding("report mode differs from the switch", tail);
  }
  if (state.allFormats != (tail.find("/ALL") != std::string::npos)) {
    finding("the formats differ from the switch", tail);
  }
  if (!argumentsGiven) {
    if (!state.destDir.empty()) finding("a directory without arguments", tail);
  } else {
    if (!state.destDir.empty() && state.destDir.back() != '\\') finding("a directory", tail);
    if (state.destDir.find_first_of("/") != std::string::npos ||
        state.inputPath.find_first_of("/") != std::string::npos) {
      finding("a slash kept in the arguments", tail);
    }
    if (state.destDir.size() + state.inputPath.size() + 1 > tail.size() + 1) {
      finding("arguments longer than the tail", tail);
    }
    try {
      state.outputPath = buildOutputPath(state.destDir, state.inputPath);
      const std::string& out = state.outputPath;
      if (out.size() < state.destDir.size() + 5 ||
          out.compare(0, state.destDir.size(), state.destDir) != 0 ||
          out[state.destDir.size()] != '!' || out.substr(out.size() - 4) != ".cnm") {
        finding("an output name's form", out);
      }
    } catch (const BasicError& failure) {
      if (failure.number != kIllegalFunctionCall) finding("an output name fails oddly", tail);
    }
  }

  resolveAndCheck(bytes.substr(0, bytes.find('\0')));
  resolveAndCheck(state.inputPath);
  resolveAndCheck(state.destDir);
  if (!state.outputPath.empty()) {
    resolveAndCheck(state.outputPath);
    openBoth(state);
  }
  return 0;
}
