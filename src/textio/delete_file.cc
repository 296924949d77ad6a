/*
 * Resolves a DOS name to a host directory, gathers the entries it stands for, then removes them
 * one by one. A wildcard name is held against the directory listing through matchesPattern, which
 * compares upper-cased names as fixed fields of eight and three; a plain name gives at most one
 * entry. An error raised midway leaves the files already removed gone.
 */
#include "textio/delete_file.h"

#include <string>
#include <vector>

#include "dosrt/strings.h"
#include "textio/disk.h"
#include "textio/dos_names.h"
#include "textio/host_names.h"
#include "textio/open_files.h"

namespace {

// A name or extension spread over its fixed width, "*" turned into "?".
bool spread(std::string_view text, size_t width, std::string& out) {
  out.clear();
  for (char c : text) {
    if (c == '*') {
      out.resize(width, '?');
      return true;
    }
    out += c;
  }
  if (out.size() > width) return false;
  out.resize(width, ' ');
  return true;
}

void split(std::string_view name, std::string_view& base, std::string_view& extension) {
  auto dot = name.find('.');
  base = name.substr(0, dot);
  extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  std::string upperPattern = upperCase(pattern), upperName = upperCase(name);
  std::string_view patternBase, patternExtension, nameBase, nameExtension;
  split(upperPattern, patternBase, patternExtension);
  split(upperName, nameBase, nameExtension);
  // split cuts at the first dot, so a name with two, such as A.B.C, fits no pattern.
  if (nameExtension.find('.') != std::string_view::npos) return false;
  std::string wanted, have;
  for (int field = 0; field < 2; ++field) {
    size_t width = field == 0 ? 8 : 3;
    if (!spread(field == 0 ? patternBase : patternExtension, width, wanted)) return false;
    if (!spread(field == 0 ? nameBase : nameExtension, width, have)) return false;
    for (size_t i = 0; i < width; ++i) {
      // The blanks that pad a short name match "?" too, so "A?.TXT" takes A.TXT as well as AB.TXT.
      if (wanted[i] != '?' && wanted[i] != have[i]) return false;
    }
  }
  return true;
}

void deleteFile(std::string_view name, Where where) {
  ResolvedName resolved = resolveName(name, NameUse::remove, where);
  HostName host;
  if (resolved.parts.empty() || findHostName(resolved, host) != 0) raise(kFileNotFound, where);
  std::vector<std::string> matches;
  if (resolved.wildcard) {
    std::vector<std::string> names;
    if (disk().listDirectory(host.directory, names) == 0) {
      for (const std::string& entry : names) {
        if (matchesPattern(resolved.parts.back().upper, entry)) matches.push_back(entry);
      }
    }
  } else if (host.exists) {
    matches.push_back(host.path.substr(host.path.find_last_of(disk().separator()) + 1));
  }
  int deleted = 0;
  for (const std::string& entry : matches) {
    std::string path = joinHostPath(host.directory, entry);
    FileInfo info;
    // stat follows links, so a link to a regular file passes, and remove then takes the link
    // itself.
    if (disk().stat(path, info) != 0 || info.kind != FileKind::regular)
      continue;  // only normal files
    if (findOpenFile(resolved.wildcard ? "" : resolved.full(), &info))
      raise(kFileAlreadyOpen, where);
    if (info.readOnly) raise(kPathFileAccessError, where);
    if (int error = disk().remove(path)) raise(error, where);
    ++deleted;
  }
  // Also reached when every match was skipped or the directory could not be listed.
  if (deleted == 0) raise(kFileNotFound, where);
}
