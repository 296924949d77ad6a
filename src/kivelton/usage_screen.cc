/*
 * Shows the version, the credits and a fixed help text on a cleared 43-row screen, holds them
 * there until a key is pressed, then goes back to 25 rows. On the way it empties the destination
 * directory in the caller's state.
 */
#include "kivelton/usage_screen.h"

#include "conversion/credits.h"
#include "dosrt/console.h"
#include "dosrt/screen.h"
#include "dosrt/strings.h"

namespace {
// Each entry is one printLine call, so an empty string gives a blank row; the last entry prompts
// for the key that waitForKey then takes.
const char* const kUsageText[] = {
    "",
    "You have not specified a destination directory!",
    "",
    "You need to call this program with two arguments :",
    "",
    "eg KIVELTON c:\\pmail\\mail 32424232.tmp",
    "",
    "The first paramater is your new mail directory and should be added onto",
    "the command line of kivelton in your filter rules.  The second is the filename",
    "of the message to convert and is added automatically by Pegasus.",
    "",
    "Version 1.2 cuts down no. of lines scanned for sub-headers so very",
    "short messages aren't joined with the next one / blank lines removed.",
    "Also checks for :on from line to stop picking out normal text with a",
    "from at the beginning of a line and converting that too.",
    "",
    "Version 2.0 now creates true MIME digests for use with Pegasus's",
    "built in MIME digest viewer.",
    "",
    "Version 2.1 comments out existing Content-Type headers put in by some",
    "ISP's or list servers which get picked up instead of the Digest type. It",
    "also adds a second reply Mailto: line to reply to the originating list.",
    "",
    "Version 2.2 now ignores more signatures / instances where a message",
    "contains a line of dashes which is the same as the message seperator.",
    "",
    "Version 2.3 has further message seperators such as line of = signs.",
    "",
    "Press any key to exit",
};
}  // namespace

void showUsage(ConversionState& state) {
  state.destDir = "";
  // Four lines come before the 29 entries of kUsageText, 33 in all, which 25 rows could not show
  // at once.
  setTextRows(43);
  clearScreen();
  printLine(versionLine(state.versionText));
  printLine("");
  printLine(kAuthorCredit);
  printLine(kWebAddressLine);
  for (const char* line : kUsageText) printLine(line);
  waitForKey();
  // Comes after the key, as the text needs the taller screen while it is read.
  setTextRows(25);
}
