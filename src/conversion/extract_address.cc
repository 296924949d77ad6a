#include <cstring>

#include "conversion/header_scan.h"

// The address always stands within the field, so the result is a view of
// it: what midPart would copy out. The two searches are for one byte each:
// the first "<", then the first ">" after it.
std::string_view extractAddress(std::string_view field) {
  if (field.empty()) return field;  // a view of nothing may point at nothing
  const char* begin = field.data();
  const char* end = begin + field.size();
  auto lt = static_cast<const char*>(std::memchr(begin, '<', field.size()));
  if (lt == nullptr) return field;
  auto gt = static_cast<const char*>(std::memchr(lt + 1, '>', end - (lt + 1)));
  return {lt + 1, static_cast<size_t>((gt != nullptr ? gt : end) - (lt + 1))};
}
