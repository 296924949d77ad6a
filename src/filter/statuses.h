// What a filter run tells the mail program that ran it: its exit status,
// and its lines on standard error.
#pragma once

#include <string_view>

#include "conversion/conversion_state.h"
#include "dosrt/basic_error.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

constexpr std::string_view kFilterName = "kivelton-filter";

// The exit statuses, with the numbers of sysexits.h, which procmail,
// maildrop and sendmail understand (the Windows headers have none).
enum FilterStatus {
  kStatusDone = 0,        // converted, or passed through unchanged
  kStatusUsage = 64,      // a bad option or operand
  kStatusDataError = 65,  // a message that cannot be converted
  kStatusNoInput = 66,    // FILE cannot be opened, or is a directory
  kStatusSoftware = 70,   // anything else
  kStatusIoError = 74,    // a read or write error on the streams
  kStatusTemporary = 75,  // out of memory, or no room for the output
};

// How far a run got: the same error number means another status when
// opening FILE failed than when the conversion did.
enum class FilterStage { options, opening, converting };

// The run's record, which outlives the run itself: the failure that ends
// it is handled after the run has unwound.
struct FilterRun {
  FilterStage stage = FilterStage::options;
  // FILE as the command line gave it, which its failure lines name; null
  // while no FILE is opened.
  const char* path = nullptr;
  bool messageOnStandardInput = false;
  // Whether "/?" asks for the help, as Windows programs take it.
  bool slashAsksHelp = false;
  bool check = false;  // --check: the report lines on standard error
  // The message and standard output, and the conversion's record. The
  // output outlives the input, which tells it its line ends.
  TextOutput output;
  TextInput input;
  ConversionState state;
};

// A failure's status, and its one line on standard error in the Unix way:
// "kivelton-filter: WHAT: REASON" with the host's own words where the host
// refused, else "kivelton-filter: REASON". The report takes no memory, so
// it works when the failure is that memory ran out; a report line of
// --check being written is ended first.
int failureStatus(const FilterRun& run, int number);
void reportFilterFailure(const FilterRun& run, int number);

// Why a message cannot be converted, in the program's own words, for a
// failure that a message causes: "the message is empty", "the message has
// no body", "line N is 32,767 bytes or longer" and the like. Written into
// text (at most size bytes with its NUL), taking no memory; its length, 0
// for any other failure.
size_t messageFault(const FilterRun& run, int number, char* text, size_t size);

// One line of the run's own on standard error: "kivelton-filter: ", the
// text and an LF.
void writeErrorLine(std::string_view text);
