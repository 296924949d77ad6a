// What each host supplies: its start-up, its file services and its console.
// The POSIX and the Windows host each define these in src/host/.
#pragma once

#include <string>
#include <vector>

class Disk;
class Streams;
class Terminal;

// Makes the host ready for a run and starts the text services with the
// program's arguments; call it first thing.
void startHost(int argc, char** argv);

// Makes the host ready for a filter run, which uses no terminal: standard
// input and output carry bytes unchanged, and a reader that went away is a
// failed write, not the end of the program.
void startFilterHost();

// The host's own file services, console and standard streams. disk(),
// terminal() and streams() answer these unless a test put others in their
// place.
Disk& hostDisk();
Terminal& hostTerminal();
Streams& hostStreams();

// What every host does at start-up once its own set-up is done: records the
// arguments, fixes the console's destination and the interactive flag from
// the terminal, and notes the screen.
void startTextServices(std::vector<std::string> arguments);
