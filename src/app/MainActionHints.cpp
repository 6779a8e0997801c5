/*
 * Looks up the one-line hint of a main-window action by its internal name, scanning a fixed table
 * in order and giving an empty text for a name that has no row.
 */
#include "app/MainActionHints.h"

#include <utility>

// The name must match a row exactly, upper and lower case included: "BLASTAction" gives "Perform a
// BLAST search.", while "DataExitAction" has no row and gives an empty string. A caller therefore
// has to treat empty as "no hint" and not as an error.
QString MainActionHint(const QString &AActionName)
{
    // The pairs hold pointers to string literals, so the table owns nothing and is set up once.
    // Both columns are read as Latin-1 below, so a hint with characters outside that set would
    // need another conversion.
    static const std::pair<const char *, const char *> hints[] = {
        {"OpenFileAction", "Open a file or session."},
        {"DataOpenAFileAction", "Open a data or session file for analysis"},
        {"OpenTreeSessionAction", "Open a tree session."},
        {"SaveDataAction", "Save this data session to a file."},
        {"CloseDataAction", "Close the currently active data"},
        {"ExportDataAction", "Export the data."},
        {"ExploreDataAction", "Explore active data."},
        {"SelectGeneticCodeAction", "Select a genetic code table."},
        {"DataSelectGeneticCodeAction", "Select genetic code table"},
        {"SelectGeneDomainAction", "Select specific genes and domains."},
        {"SelectTaxaGroupAction", "Select specific taxa and groups."},
        {"ConvertToVexaFormatAction", "Convert an alignment file to the VEXA format"},
        {"ConcatenateFilesAction",
         "Concatenate a set of sequence alignments into one super-alignment"},
        {"DisplayNewickTreeAction", "Display the Newick trees."},
        {"EditTreeAction", "Edit or draw a tree manually."},
        {"OpenTextEditorAction", "Open the integrated text editor"},
        {"DataPrinterSetupAction", "Open the printer setup wizard"},
        {"BuildAlignmentAction", "Edit or build a multiple sequence alignment."},
        {"EditSequencerAction", "Edit or view a sequencer file."},
        {"OpenAlignmentAction", "Open a previously saved session."},
        {"ShowBrowserAction", "Open a web browser."},
        {"QueryDatabankAction", "Query the databanks."},
        {"BLASTAction", "Perform a BLAST search."},
        {"AlignDnaMuscleAction", "Align dna sequence data using MUSCLE"},
        {"AlignCodonsMuscleAction", "Align by codons using MUSCLE"},
        {"AlignProteinMuscleAction", "Align protein data using MUSCLE"},
        {"AlignDnaClustalAction", "Align dna using ClustalW"},
        {"AlignCodonsClustalAction", "Align by codons using ClustalW"},
        {"AlignProteinClustalAction", "Align protein data using ClustalW"},
        {"DisplayHelpContentsAction", "Open the help manual"},
        {"AboutWindowAction", "Display the about window"},
        {"FirstTimeUserAction", "Help with getting started using VEXA"},
        {"TutorialAction", "A brief tutorial of common tasks in VEXA"},
        {"ExampleFilesAction", "Open an example file"},
        {"VEXAWebsiteAction", "Go to the VEXA webpage."},
        {"DatreeWebsiteAction", "Go to the Datree webpage."},
        {"OnlineManualAction", "Open the online manual."},
        {"VexaCCOnlineManualAction", "View the online documentation for VEXA-CC and VEXA-Proto"},
    };
    // The scan stops at the first match, so if a name were entered twice the later row would have
    // no effect.
    for (const auto &[name, hint] : hints)
        if (AActionName == QLatin1String(name))
            return QLatin1String(hint);
    // A default-constructed QString is null as well as empty, so isEmpty() is the simple test for
    // it.
    return QString();
}
