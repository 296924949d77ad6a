/*
 * Turns a name as written into a drive, that drive's root and a list of parts. The drive is
 * settled first, then a relative name starts from that drive's current directory. The rest runs
 * byte by byte through one PartBuilder, and each finished part is pushed, skipped or, for "..",
 * takes the last one off. Errors leave through raise with the caller's position.
 */
#include "textio/dos_names.h"

#include <cstring>

#include "dosrt/strings.h"
#include "textio/disk.h"

namespace {

bool namesDevice(std::string_view name) {
  static const char* const kDevices[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                         "LPT1", "LPT2", "LPT3", "PIPE"};
  // The colon must be the fifth byte, and anything may follow: "com1:9600" names a device, plain
  // "COM1" does not.
  if (name.size() < 5 || name[4] != ':') return false;
  std::string head = upperCase(name.substr(0, 4));
  for (const char* device : kDevices) {
    if (head == device) return true;
  }
  return false;
}

// The control test comes first, since strchr would also match a NUL. "*" and "?" pass here;
// resolveName deals with them.
bool refusedByte(unsigned char c) { return c < 32 || std::strchr("\"+,:;<=>[]|", c) != nullptr; }

// Builds one part byte by byte, fitting it to eight plus three.
class PartBuilder {
 public:
  explicit PartBuilder(const Where& where) : where_(&where) {}

  void add(char c) {
    if (c == '.') {
      if (part_.written == ".") {  // the part ".."
        append(c);
        return;
      }
      if (dotSeen_) raise(kBadFileName, *where_);
      dotSeen_ = true;
      append(c);
      return;
    }
    // A ninth byte without a dot starts the extension by itself: "longfilename" becomes
    // "longfile.nam", its last "e" dropped. A dot written after that counts as a second one and is
    // refused.
    if (!dotSeen_ && nameBytes_ == 8) {
      dotSeen_ = true;
      append('.');
    }
    if (!dotSeen_) {
      ++nameBytes_;
    } else if (extensionBytes_++ >= 3) {
      return;
    }
    append(c);
  }

  // The part as it stands at a "\", "/" or the end of the name.
  NamePart finish() {
    NamePart done = part_;
    bool dots = done.written == "." || done.written == "..";
    // ".TXT" has no name before its dot and is refused, as is "..A"; only "." and ".." may begin
    // with a dot.
    if (!dots && !done.written.empty() && done.written[0] == '.') raise(kBadFileName, *where_);
    if (!dots && extensionBytes_ == 0 && dotSeen_) {  // "NAME." is the name without extension
      done.written.pop_back();
      done.upper.pop_back();
    }
    *this = PartBuilder(*where_);
    return done;
  }

 private:
  void append(char c) {
    part_.written += c;
    part_.upper += upperAscii(c);
  }

  // A pointer, not a reference, so that finish can assign a fresh builder to *this.
  const Where* where_;
  NamePart part_;
  bool dotSeen_ = false;
  int nameBytes_ = 0;
  int extensionBytes_ = 0;
};

void addPart(std::vector<NamePart>& parts, const NamePart& part, const Where& where) {
  // Doubled and trailing separators give empty parts, which add nothing.
  if (part.written.empty() || part.written == ".") return;
  if (part.written == "..") {
    // ".." may climb out of the current directory's parts, but not above the drive's root.
    if (parts.empty()) raise(kBadFileName, where);
    parts.pop_back();
    return;
  }
  parts.push_back(part);
}

// The parts of a drive's current directory below its root, each taken as
// it is.
std::vector<NamePart> currentDirectoryParts(char drive, const std::string& root,
                                            const Where& where) {
  std::string path;
  if (int error = disk().driveDirectory(drive, path)) raise(error, where);
  if (path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
  std::vector<NamePart> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(disk().separator(), start);
    if (end == std::string::npos) end = path.size();
    if (end > start) {
      NamePart part;
      part.upper = part.written = path.substr(start, end - start);
      part.host = true;
      parts.push_back(part);
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::string ResolvedName::full() const {
  std::string name = {drive, ':'};
  for (const NamePart& part : parts) name += "\\" + part.upper;
  return parts.empty() ? name + "\\" : name;
}

ResolvedName resolveName(std::string_view name, NameUse use, Where where) {
  if (use == NameUse::open) {
    if (name.empty()) raise(kBadFileNameOrNumber, where);
    if (namesDevice(name)) raise(kDeviceUnavailable, where);
  }
  std::string_view rest = name;
  ResolvedName resolved;
  resolved.drive = disk().currentDrive();
  // The drive is taken off before the byte check, which refuses any colon left.
  if (rest.size() >= 2 && rest[1] == ':') {
    resolved.drive = upperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  if (int error = disk().driveRoot(resolved.drive, resolved.root)) raise(error, where);
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    resolved.parts = currentDirectoryParts(resolved.drive, resolved.root, where);
  }
  PartBuilder builder(where);
  for (char c : rest) {
    if (refusedByte(static_cast<unsigned char>(c))) raise(kBadFileName, where);
    if (c == '\\' || c == '/') {
      addPart(resolved.parts, builder.finish(), where);
      continue;
    }
    builder.add(c);
  }
  // The last part has no separator to finish it.
  addPart(resolved.parts, builder.finish(), where);

  // Starts at 2 for "C:"; each part adds its backslash and bytes, so "C:\AB\C.TXT" counts 2 + 3 +
  // 6 = 11.
  int length = 2;
  for (const NamePart& part : resolved.parts) {
    if (!part.host) length += 1 + static_cast<int>(part.upper.size());
  }
  if (length > kMaxResolvedLength) raise(kBadFileName, where);
  // The last part of the resolved name, whatever separators followed it.
  const NamePart* lastPart = resolved.parts.empty() ? nullptr : &resolved.parts.back();
  resolved.wildcard =
      lastPart && !lastPart->host && lastPart->upper.find_first_of("*?") != std::string::npos;
  // For a remove, the pattern is left to the caller, flagged in wildcard.
  if (use == NameUse::open && resolved.wildcard) raise(kBadFileName, where);
  return resolved;
}
