// Feeds arbitrary bytes through the whole run as the input message, on a
// disk held in memory, as "kivelton c:\pmail\mail 32424232.tmp /check", with "/all" added for
// half the inputs. Every failure must be one of the numbered errors a message can cause; a crash,
// undefined behaviour, another exception, a leaked handle or an output that breaks the checks
// below is a finding.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/run_conversion.h"
#include "fake_disk.h"
#include "quiet_terminal.h"
#include "textio/basic_error.h"
#include "textio/command_tail.h"
#include "textio/console.h"
#include "textio/open_files.h"
#include "textio/terminal.h"

namespace {

FakeDisk fakeDisk;
QuietTerminal quietTerminal;

constexpr const char* kInputHost = "/pmail/mail/32424232.tmp";
constexpr const char* kOutputHost = "/pmail/mail/!2424232.cnm";
constexpr std::string_view kEnvelope =
    "MIME-Version: 1.0\r\n"
    "Content-type: Multipart/Digest; boundary=Message-Boundary-5383\r\n"
    "\r\n"
    "--Message-Boundary-5383\r\n";
constexpr std::string_view kTrailer = "\r\n--Message-Boundary-5383--\r\n\r\n-- End --\r\n\r\n";
constexpr std::string_view kPartStart = "--Message-Boundary-5383\r\n";
constexpr std::string_view kBoundary = "--Message-Boundary-5383";

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "conversion fuzzer: %s\n", what);
  std::abort();
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

size_t occurrences(std::string_view text, std::string_view what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The most output an input can give. A line of the input reaches the output
// at most four times (a sender goes into the From, CC and reply lines), each
// time with at most one blank before every boundary in it (23 bytes), and
// each line adds at most a part's opening and its made-up header lines,
// which hold the list address, itself at most a line long, twice. The
// envelope and the trailer come once.
size_t outputBound(std::string_view input) {
  size_t lines = 1, longest = 0, length = 0;
  for (char c : input) {
    length = c == '\r' ? 0 : length + 1;
    longest = std::max(longest, length);
    lines += c == '\r';
  }
  return 512 + 4 * (input.size() + input.size() / 23) + lines * (256 + 2 * longest);
}

// The count of the console's closing line, "Found  N  messages.".
long foundCount(const std::string& console) {
  size_t at = console.rfind("\r\nFound ");
  if (at == std::string::npos) finding("no count line on the console");
  return std::strtol(console.c_str() + at + 8, nullptr, 10);
}

// The places after the MIME header where a mail parser sees a boundary: the
// boundary text at the start of a line, or after an LF or CR.
size_t boundaryPlaces(std::string_view output) {
  size_t body = output.find(kEnvelope);
  if (body == std::string_view::npos) return 0;
  body += kEnvelope.size() - kPartStart.size();
  size_t count = 0;
  for (size_t at = output.find(kBoundary, body); at != std::string_view::npos;
       at = output.find(kBoundary, at + 1)) {
    count += at == body || output[at - 1] == '\n' || output[at - 1] == '\r';
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  useDisk(&fakeDisk);
  useTerminal(&quietTerminal);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  fakeDisk = FakeDisk();
  fakeDisk.addDirectory("/pmail");
  fakeDisk.addDirectory("/pmail/mail");
  fakeDisk.addFile(kInputHost, message);
  fakeDisk.cwd = "/pmail/mail";
  quietTerminal = QuietTerminal();
  // A size of 2 or 3 more than a multiple of four turns every digest
  // format on, and an odd size puts the console on the screen: each of the
  // four runs comes round.
  if (size / 2 % 2) {
    setCommandArguments({"c:\\pmail\\mail", "32424232.tmp", "/check", "/all"});
  } else {
    setCommandArguments({"c:\\pmail\\mail", "32424232.tmp", "/check"});
  }
  startConsole(size % 2 ? ConsoleDestination::screen : ConsoleDestination::standardOutput);

  int error = 0;
  try {
    runConversion();
  } catch (const BasicError& failure) {
    error = failure.number;
  }
  if (fakeDisk.openHandles() != 0) finding("a file stayed open on the disk");
  if (findOpenFile("C:\\PMAIL\\MAIL\\32424232.TMP", nullptr) ||
      findOpenFile("C:\\PMAIL\\MAIL\\!2424232.CNM", nullptr)) {
    finding("a file stayed in the list of open files");
  }

  if (error == 0 && fakeDisk.exists(kInputHost)) finding("a converted input was not deleted");
  if (error != 0 && (!fakeDisk.exists(kInputHost) || fakeDisk.contents(kInputHost) != message)) {
    finding("a failed run changed its input");
  }
  if (!fakeDisk.exists(kOutputHost)) finding("no output file");
  const std::string written = fakeDisk.contents(kOutputHost);
  const std::string* output = &written;
  if (output->size() > outputBound(message)) finding("the output is out of all proportion");

  // One boundary opens each part, counted or still being made, and one
  // ends the last: a copied line that a parser takes for one more would
  // forge a part or hide the rest.
  if (boundaryPlaces(*output) > occurrences(quietTerminal.text, "Message about ") + 2) {
    finding("a boundary that opens or ends no part of the conversion's");
  }

  switch (error) {
    case 0:
      if (!endsWith(*output, kTrailer)) finding("the output does not end with the trailer");
      if (output->find(kEnvelope) == std::string::npos) finding("the output has no MIME frame");
      if (occurrences(*output, kPartStart) <
          static_cast<size_t>(foundCount(quietTerminal.text)) + 1) {
        finding("fewer parts than messages");
      }
      if (boundaryPlaces(*output) != static_cast<size_t>(foundCount(quietTerminal.text)) + 2) {
        finding("a boundary that opens or ends no part of the conversion's");
      }
      break;
    case kInputPastEnd:
      // Only the digest header and the first body line are read without a
      // look at the end first.
      if (quietTerminal.text.find("Message about ") != std::string::npos) {
        finding("read past the end after a message began");
      }
      break;
    case kIllegalFunctionCall:  // a line too long to read or to rewrite
      break;
    default:
      std::fprintf(stderr, "conversion fuzzer: error %d (%s)\n", error, errorMessage(error));
      finding("a failure no message can cause");
  }
  return 0;
}
