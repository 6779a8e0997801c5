/*
 * Connects the mutation-diagnosis tool to the rest of the program: the installed hooks open the
 * entry dialog and report the current site, and the detail view is given a runner that passes its
 * analyses to the main window.
 */
#include "mutation/ui/MMutationWindows.h"

#include "app/MainAnalysisActions.h"
#include "app/ui/VexaForm.h"
#include "mutation/ui/MMdWelcomeForm.h"
#include "mutation/ui/MMutationDetailView.h"
#include "mutation/ui/MMutationExplorer.h"

#include <QApplication>
#include <QPointer>

namespace {

TVexaForm *MainForm()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TVexaForm *>(widget))
            return form;
    return nullptr;
}

} // namespace

void InstallMutationDiagnosisWindows()
{
    TMutationDiagnosisHooks hooks;
    hooks.ShowEntryForm = [] {
        TMdWelcomeForm form(MainForm());
        form.exec();
    };
    // Gives the amino-acid position of the record in the detail view: 0 when there is no explorer
    // or view, -1 when the view has not shown a record yet.
    hooks.DetailSite = [] {
        TMutationExplorerForm *explorer = MutationExplorerForm();
        TMutationDetailViewForm *view = explorer ? explorer->DetailView() : nullptr;
        return view ? view->AaPosition() : 0;
    };
    SetMutationDiagnosisHooks(hooks);
    TMutationDetailViewForm::SetAnalysisRunner([](const QString &AAction, const QString &ACaption) {
        if (TVexaForm *form = MainForm())
            form->AnalysisActions().Execute(AAction, ACaption);
    });
}
