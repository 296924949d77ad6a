#include "conversion/sub_message.h"
#include "textio/strings.h"

// The address always stands within the field, so the result is a view of
// it: what midPart would copy out.
std::string_view extractAddress(std::string_view field) {
  int lt = findText(field, "<");
  if (lt == 0) return field;
  int gt = findTextFrom(lt + 1, field, ">");
  if (gt > 0) return field.substr(lt, gt - lt - 1);  // midPart(field, lt + 1, gt - lt - 1)
  return field.substr(lt);                           // midPart(field, lt + 1)
}
