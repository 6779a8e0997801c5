#pragma once

// Lets the main window open alignments and traces: installs the alignment
// explorer and the trace editor as the data-opening hooks' alignment windows.
void InstallAlignmentWindows();
