#include "conversion/sub_message.h"

// The address always stands within the field, so the result is a view of
// it: what midPart would copy out. The searches are those of findText and
// findTextFrom, for one byte each.
std::string_view extractAddress(std::string_view field) {
  size_t lt = field.find('<');
  if (lt == std::string_view::npos) return field;
  size_t gt = field.find('>', lt + 1);
  if (gt != std::string_view::npos) return field.substr(lt + 1, gt - lt - 1);
  return field.substr(lt + 1);
}
