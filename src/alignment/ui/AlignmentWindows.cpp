#include "alignment/ui/AlignmentWindows.h"

#include "alignment/AlignGrid.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AlignmentDataTypeDlg.h"
#include "alignment/ui/ApplinkOptionsManager.h"
#include "alignment/ui/TraceEditForm.h"
#include "datafiles/DataOpenHooks.h"
#include "foundation/ErrorMessages.h"
#include "foundation/HtmlOptionsPages.h"

namespace {

bool Shown(QWidget *AWindow)
{
    if (!AWindow)
        return false;
    AWindow->show();
    AWindow->raise();
    AWindow->activateWindow();
    return true;
}

class TAlignmentWindows : public IAlignmentWindows
{
public:
    bool OpenAlignmentFile(const QString &AFileName) override
    {
        // Without a session reader the explorer cannot read a session, which
        // the caller then opens as data instead.
        if (IsAlignmentSessionFile(AFileName) && !GetAlignEditMainForm(false)->SessionReader)
            return false;
        // The explorer reports a file it cannot read itself.
        Shown(::OpenAlignmentFile(AFileName));
        return true;
    }
    bool OpenTraceFile(const QString &AFileName) override
    {
        // The trace editor reports a file it cannot read itself.
        Shown(::OpenTraceFile(AFileName));
        return true;
    }
    bool BuildAlignment() override
    {
        // With the browser the start page asks first and answers later.
        if (HtmlOptionsPages())
            return GetAlignEditMainForm(false)->ShowWelcomeOptionsDialog();
        return Shown(NewAlignment());
    }
    bool OpenAlignmentSession() override
    {
        const bool existed = ExistingAlignEditMainForm() != nullptr;
        TAlignEditMainForm *form = GetAlignEditMainForm(false);
        form->ActionOpenFileExecute(form->OpenAlignmentSessionItem);
        // A cancelled dialog leaves no hidden explorer behind.
        if (!form->isVisible()) {
            if (!existed)
                delete form;
            return false;
        }
        return Shown(form);
    }
    bool EditSequencerFiles() override { return Shown(NewTraceEditor()); }
    bool TestAlignmentSession(const QString &ADataFile, const QString &ASessionFile) override
    {
        const auto fail = [](const QString &AWhat) {
            throw EVexaError(QStringLiteral("session test failed - the alignment session ") +
                             AWhat);
        };
        TAlignEditMainForm *form = GetAlignEditMainForm(false);
        if (!form->LoadNativeDataFile(ADataFile, true) || form->DnaGrid().IsEmpty())
            fail(QStringLiteral("data could not be read"));
        const int sequences = form->DnaGrid().NoOfSeqs();
        if (!form->SaveSession(ASessionFile))
            fail(QStringLiteral("could not be written"));
        if (!::OpenAlignmentFile(ASessionFile) || form->DnaGrid().NoOfSeqs() != sequences)
            fail(QStringLiteral("could not be read back"));
        return true;
    }
    bool SaveAlignerOptions(bool AMuscle, TSnTokenCode AType) override
    {
        // One manager serves the main window's actions for the whole run.
        static TApplinkOptionsManager manager;
        if (AMuscle)
            manager.SaveMuscleAnalysisOptions(AType);
        else
            manager.SaveClustalAnalysisOptions(AType);
        return true;
    }
};

} // namespace

void InstallAlignmentWindows()
{
    static TAlignmentWindows windows;
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.Alignment = &windows;
    SetDataOpenHooks(hooks);
}

QWidget *CreateAlignmentDataTypeDlg(QWidget *AOwner)
{
    auto *dialog = new TAlignmentDataTypeDlg(AOwner);
    SetAlignmentDataTypeDlg(dialog);
    return dialog;
}
