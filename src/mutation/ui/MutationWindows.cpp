/*
 * Connects the mutation-diagnosis tool to the main window through callbacks. The main window is
 * searched for at each call and not captured, so installing works before any window exists, and an
 * analysis requested without one does nothing.
 */
#include "mutation/ui/MutationWindows.h"

#include "app/MainAnalysisActions.h"
#include "app/ui/VexaForm.h"
#include "mutation/ui/MdWelcomeForm.h"
#include "mutation/ui/MutationDetailViewForm.h"
#include "mutation/ui/MutationExplorerForm.h"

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
    hooks.DetailSite = [] {
        TMutationExplorerForm *explorer = MutationExplorerForm();
        // Either window may be absent; the site is then reported as 0.
        TMutationDetailViewForm *view = explorer ? explorer->DetailView() : nullptr;
        return view ? view->AaPosition() : 0;
    };
    SetMutationDiagnosisHooks(hooks);
    TMutationDetailViewForm::SetAnalysisRunner([](const QString &AAction, const QString &ACaption) {
        if (TVexaForm *form = MainForm())
            form->AnalysisActions().Execute(AAction, ACaption);
    });
}
