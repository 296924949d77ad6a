#include "conversion/sub_message.h"
#include "textio/strings.h"

std::string extractAddress(const std::string& field) {
  int lt = findText(field, "<");
  if (lt == 0) return field;
  int gt = findTextFrom(lt + 1, field, ">");
  if (gt > 0) return midPart(field, lt + 1, gt - lt - 1);
  return midPart(field, lt + 1);
}
