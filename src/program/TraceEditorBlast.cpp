/*
 * Routes web commands of the trace editor and the alignment explorer to the main window's data
 * actions. Each callback looks the window up when it runs, so the links can be set before the
 * window exists, and a command without one is dropped.
 */
#include "program/TraceEditorBlast.h"

#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/TraceEditForm.h"
#include "app/ui/MainDataActions.h"
#include "app/ui/VexaForm.h"

#include <QApplication>

namespace {

TVexaForm *MainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TVexaForm *>(w))
            return form;
    return nullptr;
}

} // namespace

void InstallTraceEditorBlast()
{
    TraceEditorLinks().BlastSearch = [](const QString &AQuery) {
        // The fixed true marks the query as nucleotide; the alignment explorer's callback below
        // passes its own flag instead.
        if (TVexaForm *form = MainWindow())
            form->DataActions().BlastSequence(AQuery, true);
    };
}

void InstallAlignExplorerBrowser()
{
    // A reference, so the assignments change the shared link object and not a copy.
    TAlignExplorerBrowser &browser = AlignExplorerBrowser();
    browser.ShowBrowser = [] {
        if (TVexaForm *form = MainWindow())
            form->DataActions().ShowBrowserActionExecute();
    };
    browser.BlastSequence = [](const QString &ASequence, bool ANucleotide) {
        if (TVexaForm *form = MainWindow())
            form->DataActions().BlastSequence(ASequence, ANucleotide);
    };
    browser.QueryGenBank = [](bool ANucleotide) {
        if (TVexaForm *form = MainWindow())
            form->DataActions().QueryGenBank(ANucleotide);
    };
    browser.ShowGenBankRecord = [](const QString &AAccession, bool ANucleotide) {
        if (TVexaForm *form = MainWindow())
            form->DataActions().ShowGenBankRecord(AAccession, ANucleotide);
    };
}
