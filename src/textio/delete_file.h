// Deleting files by DOS name. This is the whole delete service: "*" and "?"
// may stand in the last part and delete every file that matches, although
// the run itself only ever deletes its one input by its name.
#pragma once

#include <string_view>

#include "dosrt/basic_error.h"

void deleteFile(std::string_view name, Where where = Where::current());

// Whether a host file name matches a DOS name pattern of eight plus three,
// with "?" for any one byte and "*" for the rest of the name or extension.
bool matchesPattern(std::string_view pattern, std::string_view name);
