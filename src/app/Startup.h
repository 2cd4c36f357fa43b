#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "Options.h"

namespace orvik {

// The start-up both programs share, the desktop one and the headless one.

// Parses argv (after the program name); errors, --help and --version end the
// program here.
Options readCommandLine(int argc, char** argv);

// Process-wide settings made before the application object: the limit of open
// files, the application's name and version.
void prepareProcess(const char* applicationName);

// Opens every device and the API, prints the ready lines and runs the event
// loop of the QCoreApplication that must exist; returns the exit status.
int runHeadless(const Options& options);

void printLines(const std::vector<std::string>& lines, FILE* stream);

}  // namespace orvik
