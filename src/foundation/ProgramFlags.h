#pragma once

// Program-wide modes. The main window sets the first three at start-up and
// when the user switches modes; code below it only reads them.
extern bool IsDeveloper;
extern bool IsPrototyper;
extern bool IsSessionTest;
// Set by the analysis dispatcher on the first sequence-placement request and
// never cleared for the rest of the run.
extern bool IsSarvikMode;
