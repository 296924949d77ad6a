// DOS file names: a name as the logic wrote it, resolved to a full path with
// its drive letter, upper-cased and fitted to eight plus three.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dosrt/basic_error.h"

struct NamePart {
  std::string upper;    // as resolved: upper-cased and fitted
  std::string written;  // fitted, in the letter case the logic wrote
  bool host = false;    // a part of the working directory, taken as it is
};

struct ResolvedName {
  char drive = 'C';             // upper case
  std::string root = "/";       // the host path of the drive's root
  std::vector<NamePart> parts;  // below the root
  bool wildcard = false;        // the last part holds "*" or "?"

  // The full name, "C:\PART\PART"; two names of one file compare equal.
  std::string full() const;
};

enum class NameUse { open, remove };

// The longest resolved name; the working directory's own bytes do not count.
constexpr int kMaxResolvedLength = 129;

ResolvedName resolveName(std::string_view name, NameUse use, Where where);
