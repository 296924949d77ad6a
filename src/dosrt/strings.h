// Byte strings and the operations the conversion logic uses on them.
// Positions count from 1; 0 means "not found". A string holds at most
// kMaxStringLength bytes. Operations that can fail take the caller's place.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "dosrt/basic_error.h"

constexpr int kMaxStringLength = 32767;

int findText(std::string_view s, std::string_view t);

std::string leftPart(std::string_view s, int n, Where where = Where::current());
std::string rightPart(std::string_view s, int n, Where where = Where::current());
std::string midPart(std::string_view s, int start, Where where = Where::current());
std::string midPart(std::string_view s, int start, int count, Where where = Where::current());

// Replaces bytes of target from start on by the first bytes of source;
// the length of target never changes.
void overwriteAt(std::string& target, int start, int count, std::string_view source,
                 Where where = Where::current());

// Sets target to text, which is not a view of target itself; target keeps
// its storage, so a string that is set again and again is allocated once.
void copyText(std::string& target, std::string_view text);

// The letters A to Z and a to z change case; every other byte stays.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether leftPart(s, length of key), its letters in lower case, is key.
inline bool startsWithKey(std::string_view s, std::string_view key) {
  if (s.size() < key.size()) return false;
  for (size_t i = 0; i < key.size(); ++i) {
    if (lowerAscii(s[i]) != key[i]) return false;
  }
  return true;
}
std::string upperCase(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);

// count copies of the first byte of s.
std::string repeatChar(int count, std::string_view s, Where where = Where::current());

// The bytes of each part, one after another.
std::string join(std::initializer_list<std::string_view> parts, Where where = Where::current());
