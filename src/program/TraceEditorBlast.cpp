#include "program/TraceEditorBlast.h"

#include "alignment/ui/MTraceEditorForm.h"
#include "app/ui/MMainDataActions.h"
#include "app/ui/vexa_main.h"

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
        if (TVexaForm *form = MainWindow())
            form->DataActions().BlastSequence(AQuery, true);
    };
}
