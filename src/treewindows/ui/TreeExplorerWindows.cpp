/*
 * Decides how a tree file is read, opens the window for it, and stands registered in the shared
 * data-open hooks so that the data openers can reach it. OpenTreeFile picks session or Newick
 * reading by the suffix and the first bytes, and shows a form only after its read has succeeded.
 * Install puts this object into the hooks and Uninstall, which the destructor also runs, takes it
 * out, so the hooks keep no pointer to a destroyed object.
 */
#include "treewindows/ui/TreeExplorerWindows.h"

#include "datamodel/InputDistData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/OtuInfo.h"
#include "foundation/ErrorMessages.h"
#include "treewindows/ui/TreeInputForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>

TTreeExplorerWindows::~TTreeExplorerWindows()
{
    Uninstall();
}

TTreeViewForm *TTreeExplorerWindows::OpenTreeFile(const QString &AFileName, QWidget *AParent)
{
    auto *form = new TTreeViewForm(AParent);
    if (AParent)
        form->setWindowFlag(Qt::Window);
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    bool opened = false;
    if (ext == QLatin1String("vts") || ext == QLatin1String("vtsx")) {
        // A session file that is no session at all (no "#VTS") may still be Newick text.
        QFile probe(AFileName);
        // A file with contents that cannot be opened also yields no bytes here, but the size test
        // below sends it on to ImportNewick instead of calling it empty.
        const QByteArray start = probe.open(QIODevice::ReadOnly) ? probe.read(4096) : QByteArray();
        probe.close();
        if (start.isEmpty() && QFileInfo(AFileName).size() == 0) {
            ShowWarningMessage(QStringLiteral("Oh no! The tree session file %1 is empty: it holds "
                                              "no trees, nor anything else, to show.")
                                   .arg(QDir::toNativeSeparators(AFileName)));
        } else if (start.startsWith(QByteArrayLiteral("#VTS"))) {
            opened = form->RetrieveSession(AFileName);
        } else if (start.contains('\0')) {
            // Binary bytes: damage, or another program's file, not a tree to parse.
            ShowWarningMessage(
                QStringLiteral(
                    "Oh no! The file %1 is not a VEXA tree session: it does not begin with "
                    "\"#VTS\", and it holds binary data, so it is no Newick tree "
                    "either.")
                    .arg(QDir::toNativeSeparators(AFileName)));
        } else {
            opened = form->ImportNewick(AFileName, false);
        }
    } else {
        opened = form->ImportNewick(AFileName, false);
    }
    if (!opened) {
        delete form;
        return nullptr;
    }
    form->show();
    form->raise();
    return form;
}

bool TTreeExplorerWindows::OpenTreeFileInExplorer(const QString &AFileName)
{
    return OpenTreeFile(AFileName) != nullptr;
}

bool TTreeExplorerWindows::ShowTopologyEditor()
{
    QStringList names;
    // Sequence data wins when both kinds of data are active; with neither, the editor opens with
    // an empty name list.
    const TAllOtuInfo *otus = D_InputSeqData    ? D_InputSeqData->OtuInfos.get()
                              : D_InputDistData ? D_InputDistData->OtuInfos.get()
                                                : nullptr;
    if (otus) {
        std::vector<TOtuInfo *> used;
        otus->GetUsedOtuInfos(used, false);
        for (const TOtuInfo *otu : used)
            names << otu->Name;
    }
    auto *form = new TTreeInputForm(QApplication::activeWindow());
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowFlag(Qt::Window);
    // Set before the show, because the first show queues the start-up question, which can lead to
    // NewTree, and that reads the mode.
    form->SetTopologyEditorMode(true);
    form->SetActiveDataNames(names);
    form->show();
    form->raise();
    return true;
}

std::function<bool()> &TTreeExplorerWindows::GeneDupWizardFromMainWindow()
{
    static std::function<bool()> opener;
    return opener;
}

bool TTreeExplorerWindows::OpenGeneDupWizard()
{
    // False when no opener has been assigned; calling an empty std::function would throw.
    return GeneDupWizardFromMainWindow() && GeneDupWizardFromMainWindow()();
}

void TTreeExplorerWindows::Install()
{
    // The hooks are copied, changed in one field and set back, so the other hooks survive.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TreeExplorer = this;
    SetDataOpenHooks(hooks);
}

void TTreeExplorerWindows::Uninstall()
{
    TDataOpenHooks hooks = DataOpenHooks();
    // Another object may have registered since, and its entry stays. A second call does nothing.
    if (hooks.TreeExplorer != this)
        return;
    hooks.TreeExplorer = nullptr;
    SetDataOpenHooks(hooks);
}
