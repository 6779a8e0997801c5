#pragma once

// The program's start-up and its event loop; returns the exit code.
int RunVexaProgram(int argc, char **argv);
