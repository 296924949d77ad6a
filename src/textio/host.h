// What each host supplies: its start-up, its file services and its console.
// The POSIX and the Windows host each define these in src/host/.
#pragma once

#include <string>
#include <vector>

class Disk;
class Terminal;

// Makes the host ready for a run and starts the text services with the
// program's arguments; call it first thing.
void startHost(int argc, char** argv);

// The host's own file services and console. disk() and terminal() answer
// these unless a test put others in their place.
Disk& hostDisk();
Terminal& hostTerminal();

// What every host does at start-up once its own set-up is done: records the
// arguments, fixes the console's destination and the interactive flag from
// the terminal, and notes the screen.
void startTextServices(std::vector<std::string> arguments);
