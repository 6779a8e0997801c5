#include "treewindows/ui/TreeExplorerWindows.h"

#include "treewindows/ui/MTreeViewForm.h"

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
        const bool isSession = probe.open(QIODevice::ReadOnly) && probe.read(4) == QByteArrayLiteral("#VTS");
        probe.close();
        opened = isSession ? form->RetrieveSession(AFileName) : form->ImportNewick(AFileName, false);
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

void TTreeExplorerWindows::Install()
{
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TreeExplorer = this;
    SetDataOpenHooks(hooks);
}

void TTreeExplorerWindows::Uninstall()
{
    TDataOpenHooks hooks = DataOpenHooks();
    if (hooks.TreeExplorer != this)
        return;
    hooks.TreeExplorer = nullptr;
    SetDataOpenHooks(hooks);
}
