// The DOS program's run: command line, output name, banner, the
// conversion, the count line and the deletion of the input.
#pragma once

// The program's run, from the command line to the deletion of the input, or
// the usage screen. A failure is raised to the caller.
void runConversion();
