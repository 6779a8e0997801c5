#include "app/ui/MVexaProgram.h"
#include "explorers/ui/SeqDataExplorerWindows.h"

int main(int argc, char **argv)
{
    // Opened data is shown in the data explorers.
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    return RunVexaProgram(argc, argv);
}
