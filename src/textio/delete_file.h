// Deleting files by DOS name; "*" and "?" may stand in the last part.
#pragma once

#include <string_view>

#include "textio/basic_error.h"

void deleteFile(std::string_view name, Where where = Where::current());

// Whether a host file name matches a DOS name pattern of eight plus three,
// with "?" for any one byte and "*" for the rest of the name or extension.
bool matchesPattern(std::string_view pattern, std::string_view name);
