#pragma once

#include "app/ui/LastingWindowMakers.h"

#include <QStringList>

class IEmbeddedBrowser;
class QWidget;

// The program's start-up and its event loop; returns the exit code. ABrowser
// (not owned) is set up around the application object; when it fails the
// program runs without it. AMakers make the lasting windows of the libraries
// above the main window.
int RunVexaProgram(int argc, char **argv, IEmbeddedBrowser *ABrowser = nullptr,
                   const TLastingWindowMakers &AMakers = {});

// What the program's parts find at start-up before any window: the private
// files, the calibration validator, and a summary in every analysis record.
void RegisterProgramServices();

// The font pass over a window: "Open Sans" when AFamilies (the installed
// fonts) hold it, else the window's own family; size 9 and the text colour
// $333333. The menus become bold, size 10.
void ApplyFontPass(QWidget &AWindow, const QStringList &AFamilies);
