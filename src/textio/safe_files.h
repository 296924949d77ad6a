// The checks that keep the run's two files safe from others who may change
// the new-mail directory between two calls: no name is trusted from one
// call to the next. What each file is, is looked at before it is opened and
// again through its handle; a failure is raised at the caller's place.
#pragma once

#include <cstdint>
#include <string>

#include "dosrt/basic_error.h"
#include "textio/disk.h"

// The input: only a regular file is read, also through a link (a FIFO or a
// device would never end), looked at before it is opened, so that nothing
// else is ever opened, and again once it is open, since the name may have
// changed in between. It is read under a shared lock, so that no program
// that locks the file writes it meanwhile. Answers the handle; identity is
// what the handle reaches.
int openInputFile(const std::string& path, FileInfo& identity, const Where& where);

// A filter's message at a host path, opened as it is given; a directory
// fails with error 75.
int openHostInputFile(const std::string& path, FileInfo& identity, const Where& where);

// Removes the input's name, in the host directory directory, while it
// still names the file open on handle: a file put in its place meanwhile
// stays (error 53), a read-only one too (error 75). The name is checked
// against the open file first. Then the host removes the file through its
// handle where it can; elsewhere the entry is renamed, never replacing
// anything, to a name of the run's own, which no mail client picks up, and
// removed only once that name is seen to hold the converted file: a file
// moved onto the input's name in the meantime is never what is removed. A
// file that is not the converted one goes back under its name (error 53).
// Where the host cannot rename without replacing, the name is removed
// right after the check. Answers 0 or the error.
int removeIfStillNamed(const std::string& path, const std::string& directory, int handle);

// Makes way for the new output: what the name holds is removed, never
// opened for writing. The open input under another name (a link to it) is
// refused first; a directory, a read-only file and an entry that is neither
// a file nor a link (a FIFO, a device) are refused without being opened. A
// link is removed as itself, wherever it leads. A file is removed only
// while no other program holds a lock on it.
void makeWay(const std::string& path, const Where& where);

// Creates the output where the name is free and locks it at once; when
// another program took the name or the lock first, the run leaves the name
// to it. The file gets these permission bits and this group (see
// Disk::create). Answers the handle; identity is the new file's.
int createOutputFile(const std::string& path, uint32_t permissions, uint32_t group,
                     FileInfo& identity, const Where& where);

// Whether the name still names the file of this identity, an entry itself,
// a link not followed.
bool stillNames(const std::string& path, const FileInfo& identity);

// Whether the name still names the file open on handle, whole: it holds
// what the run wrote, size bytes, and nothing else.
bool stillHolds(const std::string& path, const FileInfo& identity, int handle, uint64_t size);
