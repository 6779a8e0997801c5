/*
 * Adapts the alignment editor window to the web import interface, so imported sequences land in
 * its DNA grid. The adapter holds no state: each call fetches the window again, and each added
 * sequence is handed on to the grid with its ownership. Saved result lines take the same route
 * through the shared options dialog.
 */
#include "program/AlignmentWebImport.h"

#include "alignment/AlignGrid.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "browser/WebSequenceImport.h"
#include "browser/ui/BrowserImportController.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "datamodel/Sequences.h"

#include <QTabWidget>

namespace {

class TAlignmentWebImport : public IWebImportTarget
{
public:
    bool IsAligning() const override { return Form().AlignmentRunning; }
    void ShowSequencePage() override { Form().PageControl1->setCurrentIndex(0); }
    bool IsEmpty() const override { return Form().DnaGrid().IsEmpty(); }
    bool IsDNA() const override { return Form().DnaGrid().IsDNA(); }
    void SetIsDNA(bool AValue) override { Form().DnaGrid().SetIsDNA(AValue); }
    void AddSequence(std::unique_ptr<TSequence> ASeq) override
    {
        Form().DnaGrid().AddSequence(std::move(ASeq));
    }
    void ShowWithData() override
    {
        TAlignEditMainForm &form = Form();
        form.show();
        form.raise();
        form.ShowDataPages();
    }

private:
    // Made on first use, as the explorer's other openers do.
    static TAlignEditMainForm &Form() { return *GetAlignEditMainForm(false); }
};

} // namespace

void InstallAlignmentWebImport()
{
    // Static because only its address is registered; a local object would leave the import with a
    // dangling pointer once this function returns.
    static TAlignmentWebImport target;
    SetWebImportTarget(&target);
    // Saved search results opened in the explorer go through the same import.
    SetSequenceLinesImport([](const QStringList &ALines) {
        ImportSequencesFromLines(SharedHtmlOptionsDialog(), ALines);
    });
}
