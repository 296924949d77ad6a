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

// Removes the input's name while it still names the file open on handle:
// a file put in its place meanwhile stays (error 53), a read-only one too
// (error 75). The check comes right before the removal; what another
// program does in that moment is not seen. Answers 0 or the error.
int removeIfStillNamed(const std::string& path, int handle);

// Makes way for the new output: what the name holds is removed, never
// opened for writing. The open input under another name (a link to it) is
// refused first; a directory, a read-only file and an entry that is neither
// a file nor a link (a FIFO, a device) are refused without being opened. A
// link is removed as itself, wherever it leads. A file is removed only
// while no other program holds a lock on it.
void makeWay(const std::string& path, const Where& where);

// Creates the output where the name is free and locks it at once; when
// another program took the name or the lock first, the run leaves the name
// to it. Answers the handle; identity is the new file's.
int createOutputFile(const std::string& path, uint32_t permissions, FileInfo& identity,
                     const Where& where);

// Whether the name still names the file of this identity, an entry itself,
// a link not followed.
bool stillNames(const std::string& path, const FileInfo& identity);
