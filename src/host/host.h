// What each host supplies to the programs' main: the process made ready for
// a run, and the host's own file services, console and standard streams,
// which main installs (useDisk, useTerminal, useStreams) before anything
// uses them. The POSIX and the Windows host each define these in src/host/;
// nothing but main calls them.
#pragma once

class Disk;
class Streams;
class Terminal;

// Makes the process ready for a kivelton run; call it first thing, once the
// host's services are installed.
void startHost();

// Makes the process ready for a filter run, which uses no terminal:
// standard input and output carry bytes unchanged, and a reader that went
// away is a failed write, not the end of the program.
void startFilterHost();

// Whether "/?" asks a program for its help, as it does on Windows.
bool helpOnSlashQuestion();

// The host's own file services, console and standard streams, made on the
// first call without taking memory, so that a start-up that has none still
// reports its failure.
Disk& hostDisk();
Terminal& hostTerminal();
Streams& hostStreams();
