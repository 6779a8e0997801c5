#include "app/ui/MVexaProgram.h"
#include "browser/ui/MBrowserSetup.h"
#include "explorers/ui/SeqDataExplorerWindows.h"

int main(int argc, char **argv)
{
    // Opened data is shown in the data explorers, help in the embedded browser.
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    TEmbeddedBrowser browser;
    return RunVexaProgram(argc, argv, &browser);
}
