#include "alignment/PlacementAlignment.h"
#include "alignment/ui/AlignmentWindows.h"
#include "app/ui/VexaProgram.h"
#include "browser/ui/BrowserSetup.h"
#include "divtime/wizard/ui/DatreeWizardWindows.h"
#include "explorers/editors/ui/EditorForm.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/ui/DistanceMatrixWindows.h"
#include "launch/run/ui/LaunchDialogs.h"
#include "mutation/ui/MutationWindows.h"
#include "program/AlignmentWebImport.h"
#include "program/TraceEditorBlast.h"
#include "results/present/ui/ResultPageWindow.h"
#include "treewindows/genedup/ui/GDWizardForm.h"
#include "treewindows/ui/TreeExplorerWindows.h"

int main(int argc, char **argv)
{
    // Opened data is shown in the data explorers, help in the embedded browser.
    TSeqDataExplorerWindows explorers;
    explorers.Install();
    // Tree sessions and Newick files open in tree explorers.
    TTreeExplorerWindows trees;
    trees.Install();
    // The gene-duplication wizard, from the main window and from tree explorers.
    InstallGeneDupWizardWindows();
    // Finished analyses open in tree explorers and result pages.
    InstallResultPresenterWindows();
    TEmbeddedBrowser browser;
    // What the dispatcher starts for each analysis family.
    InstallAnalysisLaunchers();
    InstallLaunchDialogs();
    InstallDistanceMatrixWindows();
    InstallTextEditor();
    // Alignments and sequencer traces open in the alignment explorer and trace editor.
    InstallAlignmentWindows();
    // Sequence placement aligns its query with the built-in aligner or MUSCLE.
    InstallQueryAligner();
    // The trace editor's BLAST command goes to the main window's BLAST page.
    InstallTraceEditorBlast();
    // So do the alignment explorer's web commands.
    InstallAlignExplorerBrowser();
    // Add To Alignment in the web browser fills the alignment explorer.
    InstallAlignmentWebImport();
    // Diagnose Mutation opens the mutation-diagnosis tool.
    InstallMutationDiagnosisWindows();
    // The main window's divergence-time, rate-correlation, EP and codon-selection actions open the
    // wizard.
    InstallDatreeWizardWindows();
    // The alignment explorer's data-type question lives for the whole run.
    TLastingWindowMakers makers;
    makers.AlignmentDataTypeDlg = CreateAlignmentDataTypeDlg;
    return RunVexaProgram(argc, argv, &browser, makers);
}
