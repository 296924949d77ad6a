// Feeds arbitrary bytes through the whole run as the input message, on a
// disk held in memory, as "kivelton c:\pmail\mail 32424232.tmp /check", with "/all" added for
// half the inputs. Every failure must be one of the numbered errors a message can cause; a crash,
// undefined behaviour, another exception, a leaked handle or an output that breaks the checks
// below is a finding.
//
// The same bytes then go through kivelton-filter --check, with --all where kivelton had "/all" and
// --classic where it had not, on streams held in memory. A message that declares a multipart type
// must come out unchanged, and so must one whose conversion comes to no contained message before
// it ends or fails (an empty one fails). Any other must give what kivelton gives: the same output
// bytes (of a failed run, only the blocks written before the failure), the same failure at the
// same place, the same count. When its first line end is a lone LF, the filter reads every LF
// without a CR before it as CR LF, so it must give what kivelton gives for the message with those
// LFs made CR LF, each CR LF of that output written as LF.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/conversion_state.h"
#include "conversion/convert_digest.h"
#include "dosrt/basic_error.h"
#include "dosrt/command_tail.h"
#include "dosrt/console.h"
#include "dosrt/run_end.h"
#include "dosrt/streams.h"
#include "dosrt/strings.h"
#include "dosrt/terminal.h"
#include "fake_disk.h"
#include "fake_streams.h"
#include "filter/drain.h"
#include "filter/filter_run.h"
#include "filter/statuses.h"
#include "kivelton/run_conversion.h"
#include "quiet_terminal.h"
#include "textio/block_size.h"
#include "textio/open_files.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

FakeDisk fakeDisk;
QuietTerminal quietTerminal;
FakeStreams fakeStreams;

constexpr const char* kInputHost = "/pmail/mail/32424232.tmp";
constexpr const char* kOutputHost = "/pmail/mail/!2424232.cnm";
// The MIME header and the first part's boundary line; a decoded body's
// MIME header says 8bit too.
constexpr std::string_view kEnvelope =
    "MIME-Version: 1.0\r\n"
    "Content-type: Multipart/Digest; boundary=Message-Boundary-5383\r\n"
    "\r\n"
    "--Message-Boundary-5383\r\n";
constexpr std::string_view kDecodedEnvelope =
    "MIME-Version: 1.0\r\n"
    "Content-type: Multipart/Digest; boundary=Message-Boundary-5383\r\n"
    "Content-Transfer-Encoding: 8bit\r\n"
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
// envelope and the trailer come once. A decoded body may end a line at any
// byte, and its lines are no longer than the input's.
size_t outputBound(std::string_view input) {
  size_t lines = 1, longest = 0, length = 0;
  for (char c : input) {
    length = c == '\r' ? 0 : length + 1;
    longest = std::max(longest, length);
    lines += c == '\r';
  }
  std::string lower(input);
  for (char& c : lower) c = lowerAscii(c);
  if (lower.find("content-transfer-encoding:") != std::string::npos) lines = input.size() + 1;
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
// Where the first part's boundary line begins, or npos without a frame.
size_t firstPart(std::string_view output) {
  size_t at = output.find(kEnvelope);
  if (at != std::string_view::npos) return at + kEnvelope.size() - kPartStart.size();
  at = output.find(kDecodedEnvelope);
  if (at != std::string_view::npos) return at + kDecodedEnvelope.size() - kPartStart.size();
  return std::string_view::npos;
}

size_t boundaryPlaces(std::string_view output) {
  size_t body = firstPart(output);
  if (body == std::string_view::npos) return 0;
  size_t count = 0;
  for (size_t at = output.find(kBoundary, body); at != std::string_view::npos;
       at = output.find(kBoundary, at + 1)) {
    count += at == body || output[at - 1] == '\n' || output[at - 1] == '\r';
  }
  return count;
}

// What a kivelton run gave: its failure, if any, the output file and the
// count of its closing line.
struct KiveltonRun {
  int error = 0;
  Location location;
  std::string output;
  long count = -1;
};

// kivelton over the message, with every digest format on or not and the
// console on the screen or on standard output, with the checks every run
// must pass.
KiveltonRun runKivelton(const std::string& message, bool allFormats, bool onScreen) {
  fakeDisk = FakeDisk();
  fakeDisk.addDirectory("/pmail");
  fakeDisk.addDirectory("/pmail/mail");
  fakeDisk.addFile(kInputHost, message);
  fakeDisk.cwd = "/pmail/mail";
  quietTerminal = QuietTerminal();
  if (allFormats) {
    setCommandArguments({"c:\\pmail\\mail", "32424232.tmp", "/check", "/all"});
  } else {
    setCommandArguments({"c:\\pmail\\mail", "32424232.tmp", "/check"});
  }
  startConsole(onScreen ? ConsoleDestination::screen : ConsoleDestination::standardOutput);

  KiveltonRun run;
  try {
    runConversion();
  } catch (const BasicError& failure) {
    run.error = failure.number;
    run.location = failure.location;
  }
  int error = run.error;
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
  run.output = fakeDisk.contents(kOutputHost);
  const std::string* output = &run.output;
  if (output->size() > outputBound(message)) finding("the output is out of all proportion");

  // One boundary opens each part, counted or still being made, and one
  // ends the last: a copied line that a parser takes for one more would
  // forge a part or hide the rest.
  if (boundaryPlaces(*output) > occurrences(quietTerminal.text, "Message about ") + 2) {
    finding("a boundary that opens or ends no part of the conversion's");
  }

  switch (error) {
    case 0:
      run.count = foundCount(quietTerminal.text);
      if (!endsWith(*output, kTrailer)) finding("the output does not end with the trailer");
      if (firstPart(*output) == std::string::npos) finding("the output has no MIME frame");
      if (occurrences(*output, kPartStart) < static_cast<size_t>(run.count) + 1) {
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
  return run;
}

// Whether the first of CR, LF and Ctrl-Z is an LF: the filter's LF mode.
bool readsLineFeedEnds(std::string_view message) {
  size_t at = message.find_first_of(std::string_view("\r\n\x1a", 3));
  return at != std::string_view::npos && message[at] == '\n';
}

// Every LF without a CR right before it as CR LF.
std::string withCrLf(std::string_view message) {
  std::string out;
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) out += '\r';
    out += message[i];
  }
  return out;
}

// Every CR LF as LF.
std::string withLf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

bool startsLowerCased(std::string_view text, std::string_view key) {
  if (text.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != key[i]) return false;
  }
  return true;
}

std::string_view afterBlanksAndTabs(std::string_view text) {
  while (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.remove_prefix(1);
  return text;
}

// Whether a header line of the message, read as kivelton reads the lines
// of a file, declares a multipart type: "content-type:" and a value that
// begins "multipart/", after blanks and tabs or on the folded line after.
bool declaresMultipart(const std::string& message) {
  fakeDisk = FakeDisk();
  fakeDisk.addFile("/HEADER.TXT", message);
  std::vector<std::string> lines;
  try {
    TextInput input;
    input.open("HEADER.TXT");
    while (!input.atEnd()) {
      std::string line(input.readLine());
      if (line.find_first_not_of(' ') == std::string::npos) break;
      lines.push_back(line);
    }
  } catch (const BasicError&) {  // a line too long to read ends the header
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!startsLowerCased(lines[i], "content-type:")) continue;
    std::string_view value = afterBlanksAndTabs(std::string_view(lines[i]).substr(13));
    if (value.empty() && i + 1 < lines.size() && !lines[i + 1].empty() &&
        (lines[i + 1][0] == ' ' || lines[i + 1][0] == '\t')) {
      value = afterBlanksAndTabs(lines[i + 1]);
    }
    if (startsLowerCased(value, "multipart/")) return true;
  }
  return false;
}

// Whether kivelton's conversion of the message comes to a contained
// message: a part whose header names a subject, a sender or a date, before
// the conversion ends or fails. Only such a message does the filter
// convert.
bool holdsContainedMessage(const std::string& message, bool allFormats) {
  fakeDisk = FakeDisk();
  fakeDisk.addFile("/DIGEST.TXT", message);
  ConversionState state;
  state.versionText = "2.4";
  state.allFormats = allFormats;
  try {
    TextInput input;
    TextOutput output;
    input.open("DIGEST.TXT");
    output.open("OUT.TXT");
    convertDigest(state, input, output);
  } catch (const BasicError&) {
  }
  return state.messageContained;
}

// The last line of standard error, without its LF; empty when it does not
// end in one.
std::string_view lastLine(std::string_view lines) {
  if (!endsWith(lines, "\n")) return {};
  lines.remove_suffix(1);
  size_t start = lines.rfind('\n');
  return lines.substr(start == std::string_view::npos ? 0 : start + 1);
}

void checkFilter(const std::string& message, const KiveltonRun& kivelton, bool allFormats,
                 bool onScreen) {
  bool lineFeeds = readsLineFeedEnds(message);
  std::string asKiveltonReadsIt = lineFeeds ? withCrLf(message) : message;
  bool multipart = declaresMultipart(asKiveltonReadsIt);
  bool converts = !multipart && holdsContainedMessage(asKiveltonReadsIt, allFormats);
  KiveltonRun expected = kivelton;
  if (lineFeeds && !multipart) expected = runKivelton(asKiveltonReadsIt, allFormats, onScreen);

  fakeDisk = FakeDisk();
  fakeStreams = FakeStreams();
  fakeStreams.input = message;
  fakeStreams.pieceSize = 1 + message.size() % 700;
  char name[] = "kivelton-filter";
  char check[] = "--check";
  char all[] = "--all";
  char classic[] = "--classic";
  char* argv[] = {name, check, allFormats ? all : classic, nullptr};
  FilterRun run;
  int status;
  int error = 0;
  Location location;
  try {
    status = runFilter(run, 3, argv);
  } catch (const BasicError& failure) {
    error = failure.number;
    location = failure.location;
    status = endFailedFilter(run, failure.number);
  }
  finishFilter(run);
  if (fakeStreams.position != message.size()) finding("the filter left input unread");
  if (fakeDisk.openHandles() != 0) finding("the filter left a file open");

  if (multipart) {
    if (status != 0 || error != 0) finding("a MIME message failed in the filter");
    if (fakeStreams.output != message) finding("a MIME message was changed");
    if (fakeStreams.error != "kivelton-filter: already MIME, passed through unchanged\n") {
      finding("no pass-through line for a MIME message");
    }
    return;
  }
  const std::string& lines = fakeStreams.error;
  std::string output = lineFeeds ? withLf(expected.output) : expected.output;
  // The filter holds back its output until the first contained message,
  // and passes the message through when its conversion would pass what may
  // be held first: kivelton's output shows that.
  bool heldTooMuch = lastLine(lines) ==
                         "kivelton-filter: no digest in the first 1 MiB, passed "
                         "through unchanged" &&
                     output.size() > kHeldOutputLimit;
  if (message.empty()) {
    if (status != kStatusDataError || !fakeStreams.output.empty() ||
        lines != "kivelton-filter: the message is empty\n") {
      finding("an empty message not failed as empty");
    }
    return;
  }
  if (!converts || heldTooMuch) {
    // Ordinary mail, or a message that fails before its first contained
    // message: as it came, with status 0.
    if (status != 0) finding("a message passed through with a status");
    if (fakeStreams.output != message) finding("a message passed through was changed");
    std::string_view last = lastLine(lines);
    if (last.substr(0, 17) != "kivelton-filter: " ||
        !endsWith(last, ", passed through unchanged")) {
      finding("no pass-through line");
    }
    return;
  }
  if (expected.error == 0 && fakeStreams.output != output) {
    finding("the filter wrote other bytes than kivelton");
  }
  // A failed run writes only the blocks of its output that went out before
  // the failure.
  if (expected.error != 0 &&
      (output.compare(0, fakeStreams.output.size(), fakeStreams.output) != 0 ||
       fakeStreams.output.size() % kStreamBlockSize != 0)) {
    finding("a failed filter run wrote more than the blocks before its failure");
  }
  if (error != expected.error || location.segment != expected.location.segment ||
      location.offset != expected.location.offset) {
    finding("the filter failed otherwise than kivelton");
  }
  if (error == 0) {
    if (status != 0) finding("a conversion with a status");
    std::string count = "Found  " + std::to_string(expected.count) + "  messages.\n";
    if (!endsWith(lines, count)) finding("the filter's count differs from kivelton's");
  } else {
    if (status != kStatusDataError) finding("a message that cannot be converted with status 65");
    // The failure's line ends standard error, on a line of its own, in
    // the Unix way: no module, no address.
    std::string_view last = lastLine(lines);
    if (last.substr(0, 17) != "kivelton-filter: " ||
        last.find(" in module ") != std::string_view::npos) {
      finding("no failure line on standard error");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  useDisk(&fakeDisk);
  useTerminal(&quietTerminal);
  useStreams(&fakeStreams);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  // A size of 2 or 3 more than a multiple of four turns every digest
  // format on, and an odd size puts the console on the screen: each of the
  // four runs comes round.
  bool allFormats = size / 2 % 2, onScreen = size % 2;
  KiveltonRun kivelton = runKivelton(message, allFormats, onScreen);
  checkFilter(message, kivelton, allFormats, onScreen);
  return 0;
}
