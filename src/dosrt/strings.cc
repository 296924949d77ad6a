/*
 * Implements the byte-string operations on 1-based int positions. Arguments are tested first, and
 * a bad one raises kIllegalFunctionCall at the caller's place. The part functions, repeatChar and
 * join then build their results inside made, which turns a failed allocation into
 * kOutOfStringSpace; upperCase, the trims and copyText let std::bad_alloc through.
 */
#include "dosrt/strings.h"

#include <algorithm>
#include <new>

namespace {

// A string that cannot be allocated is a full string store.
template <typename Make>
std::string made(const Where& where, Make make) {
  try {
    return make();
  } catch (const std::bad_alloc&) {
    raise(kOutOfStringSpace, where);
  }
}

int length(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

// An empty s is decided before an empty t: both empty gives 0, while an empty t in any other s
// gives 1.
int findText(std::string_view s, std::string_view t) {
  if (s.empty()) return 0;
  if (t.empty()) return 1;
  auto p = s.find(t);
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::string leftPart(std::string_view s, int n, Where where) {
  if (n < 0) raise(kIllegalFunctionCall, where);
  return made(where, [&] { return std::string(s.substr(0, n)); });
}

std::string rightPart(std::string_view s, int n, Where where) {
  if (n < 0) raise(kIllegalFunctionCall, where);
  // Without this case an n above the length would make the unsigned s.size() - n wrap round, and
  // substr would throw std::out_of_range.
  if (n >= length(s)) return made(where, [&] { return std::string(s); });
  return made(where, [&] { return std::string(s.substr(s.size() - n)); });
}

std::string midPart(std::string_view s, int start, Where where) {
  return midPart(s, start, kMaxStringLength, where);
}

std::string midPart(std::string_view s, int start, int count, Where where) {
  if (count < 0 || start < 1) raise(kIllegalFunctionCall, where);
  // substr itself would throw for a start more than one past the end.
  if (start > length(s)) return std::string();
  return made(where, [&] { return std::string(s.substr(start - 1, count)); });
}

void overwriteAt(std::string& target, int start, int count, std::string_view source, Where where) {
  if (start < 1 || count < 0 || start > length(target)) raise(kIllegalFunctionCall, where);
  // With target "ABCDE", start 4, count 5 and source "xyz", k is min(5, 3, 2) = 2, which gives
  // "ABCxy".
  int k = std::min({count, length(source), length(target) - start + 1});
  target.replace(start - 1, k, source.substr(0, k));
}

void copyText(std::string& target, std::string_view text) {
  target.clear();
  target.append(text);
}

std::string upperCase(std::string_view s) {
  std::string result(s);
  for (char& c : result) c = upperAscii(c);
  return result;
}

std::string trimLeft(std::string_view s) {
  auto first = s.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(s.substr(first));
}

std::string trimRight(std::string_view s) {
  auto last = s.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string() : std::string(s.substr(0, last + 1));
}

std::string repeatChar(int count, std::string_view s, Where where) {
  if (s.empty() || count < 0) raise(kIllegalFunctionCall, where);
  return made(where, [&] { return std::string(count, s[0]); });
}

std::string join(std::initializer_list<std::string_view> parts, Where where) {
  int total = 0;
  for (auto part : parts) {
    total += length(part);
    // Tested after each part, so a result that is too long is refused before anything is
    // allocated.
    if (total > kMaxStringLength) raise(kIllegalFunctionCall, where);
  }
  return made(where, [&] {
    std::string result;
    result.reserve(total);
    for (auto part : parts) result.append(part);
    return result;
  });
}
