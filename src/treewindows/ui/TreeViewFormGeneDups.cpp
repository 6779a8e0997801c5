/*
 * Connects the tree window to the gene duplication search and lets the same form serve as a window
 * for choosing a root. The wizard is reached through a shared opener and gets its data as a fresh
 * analysis info built from the tree shown. For rooting, EnterRootingMode prepares the form,
 * ExecRootingWindow then waits in an event loop, and the buttons end the wait through
 * FinishRootingWindow, which stores the result. In rooting mode 1 the rooted tree goes back to the
 * caller through RootingTreeList.
 */
#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/ui/JumpToGeneDupForm.h"

#include <QAction>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QToolBar>

void TTreeViewForm::CreateGeneDupActions()
{
    QAction *launch = Action(QStringLiteral("ActionLaunchGeneDupsSearch"));
    launch->setText(QStringLiteral("&Find Gene Duplications"));
    launch->setToolTip(QStringLiteral("Search for gene duplication events in the tree"));
    connect(launch, &QAction::triggered, this, [this] { ActionLaunchGeneDupsSearchExecute(); });
    QAction *events = Action(QStringLiteral("ActionSearchGeneDups"));
    events->setText(QStringLiteral("&Gene Duplication/Speciation Events"));
    events->setToolTip(QStringLiteral("Jump to gene duplication / speciation events"));
    connect(events, &QAction::triggered, this, [this] { ActionSearchGeneDupsExecute(); });
}

// One opener shared by all tree windows, returned by reference so that it can be set from outside.
// While it is empty, launching the search only shows a message.
std::function<void(TTreeViewForm &)> &TTreeViewForm::GeneDupWizardOpener()
{
    static std::function<void(TTreeViewForm &)> opener;
    return opener;
}

void TTreeViewForm::SetGeneDupWizard(QWidget *AWizard)
{
    FGeneDupWizard = AWizard;
}

void TTreeViewForm::GeneDupWizardClosed()
{
    FModel->RootingMode = false;
    FGeneDupWizard = nullptr;
    TreeActionListUpdate(true);
}

// The caller owns the result. It starts from the window's own analysis info, if there is one, and
// then gets a new tree list. If that list holds trees, they are replaced by the one shown; an
// empty list stays empty but still gets the names and the rooted flag.
std::unique_ptr<TAnalysisInfo> TTreeViewForm::GeneDupAnalysisInfo() const
{
    auto info = std::make_unique<TAnalysisInfo>();
    if (const TAnalysisInfo *mine = FModel->AnalysisInfo())
        info->Assign(*mine);
    const TTreeBox &T = FModel->OriTree();
    auto list = std::make_unique<TTreeList>();
    T.GetTreeList(*list);
    // The tree as shown (its root and taxon order), alone.
    if (list->NoOfTrees() > 0) {
        auto shown = std::make_unique<TTreeData>(T.NoOfOTUs(), false, false, false);
        T.GetTreeData(*shown);
        list->DeleteAll();
        list->Add(std::move(shown));
    }
    list->OTUNames = T.CreateOTUNameList();
    if (T.HasSpeciesNames())
        list->SetSpeciesNames(T.CreateSpeciesNameList());
    list->isRooted = T.isRooted;
    info->SetMyOriTreeList(std::move(list));
    return info;
}

void TTreeViewForm::ActionLaunchGeneDupsSearchExecute()
{
    // In rooting mode 1 this action means "done" and starts no wizard. The shown tree replaces the
    // contents of RootingTreeList, and result 1 is set last, because it ends the caller's wait and
    // the list must be complete by then. An error gives 3.
    if (FRootingWindowMode == 1) {
        try {
            TTreeBox *T = FModel->Tree();
            if (!T || !RootingTreeList)
                throw EVexaError(QStringLiteral("The rooting window has no tree to hand back."));
            auto rooted = std::make_unique<TTreeData>(T->NoOfOTUs(), false, false, false);
            T->GetTreeData(*rooted);
            RootingTreeList->DeleteAll();
            RootingTreeList->Add(std::move(rooted));
            RootingTreeList->OTUNames = T->CreateOTUNameList();
            if (T->HasSpeciesNames())
                RootingTreeList->SetSpeciesNames(T->CreateSpeciesNameList());
            RootingTreeList->isRooted = true;
            FinishRootingWindow(1);
        } catch (const EVexaError &e) {
            ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message());
            FinishRootingWindow(3);
        } catch (const std::exception &e) {
            ShowError(QStringLiteral("Oh no! An error has occurred: ") +
                      QString::fromUtf8(e.what()));
            FinishRootingWindow(3);
        }
        return;
    }
    // One wizard per window: a second use brings it to the front.
    if (FGeneDupWizard) {
        FGeneDupWizard->show();
        FGeneDupWizard->raise();
        FGeneDupWizard->activateWindow();
        return;
    }
    if (!GeneDupWizardOpener()) {
        ShowError(
            QStringLiteral("The gene-duplication wizard is not part of this version of VEXA yet."));
        return;
    }
    FModel->RootingMode = true;
    GeneDupWizardOpener()(*this);
    // The opener is expected to register its wizard through SetGeneDupWizard. If none is
    // registered, GeneDupWizardClosed will not come to clear the rooting mode, so it is cleared
    // here.
    if (!FGeneDupWizard)
        FModel->RootingMode = false;
    TreeActionListUpdate(true);
}

void TTreeViewForm::ActionSearchGeneDupsExecute()
{
    if (!FJumpToGeneDupForm) {
        FJumpToGeneDupForm = new TJumpToGeneDupForm(this);
        FJumpToGeneDupForm->setWindowFlag(Qt::Tool);
    }
    FJumpToGeneDupForm->Tree = FModel->Tree();
    FJumpToGeneDupForm->OnJump = [this](int ANode) {
        // Asks for the tree at the time of the jump, not when the form was opened, and ignores a
        // node number outside 1 to the node count.
        TTreeBox *T = FModel->Tree();
        if (T && ANode >= 1 && ANode <= T->GetNoOfNodes())
            GoToNode(ANode);
    };
    FJumpToGeneDupForm->show();
    FJumpToGeneDupForm->raise();
}

void TTreeViewForm::SetTreeSpeciesNames(const QStringList &ALines)
{
    FModel->OriTree().AssignSpeciesNames(ALines);
    FModel->HasSpeciesInfo = FModel->OriTree().HasSpeciesNames();
    RefreshCurrentTree();
}

// Changes the form for good: nothing here restores the hidden menus or the tool bar, so the window
// should be used only for rooting afterwards. Deletion on close is turned off so that the form
// still exists when ExecRootingWindow reads the result.
void TTreeViewForm::EnterRootingMode(int AMode)
{
    FRootingWindowMode = AMode;
    FRootingResult = 0;
    AskToSaveOnClose = false;
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Done and cancel, with the hint, above the tree.
    auto *bar = new QToolBar(QStringLiteral("Rooting"), this);
    bar->setObjectName(QStringLiteral("RootingToolBar"));
    bar->setMovable(false);
    auto *panel = new QWidget(bar);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(6, 2, 6, 2);
    auto *hint = new QLabel(QString::fromUtf8(RootingHintText), panel);
    hint->setObjectName(QStringLiteral("RootingHint"));
    row->addWidget(hint, 1);
    auto *done = new QPushButton(QStringLiteral("Done"), panel);
    done->setObjectName(QStringLiteral("RootingDoneButton"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    cancel->setObjectName(QStringLiteral("RootingCancelButton"));
    row->addWidget(done);
    row->addWidget(cancel);
    bar->addWidget(panel);
    addToolBarBreak();
    addToolBar(Qt::TopToolBarArea, bar);
    FRootingButtons = panel;
    connect(done, &QPushButton::clicked, this, [this] {
        if (FRootingWindowMode == 1) {
            ActionLaunchGeneDupsSearchExecute();
            return;
        }
        QMessageBox box(QMessageBox::Question, QStringLiteral("Please Confirm"),
                        QString::fromUtf8(RootingConfirmText),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        const int answer = box.exec();
        const int result =
            RootingFinishedResult(answer == QMessageBox::Yes  ? TRootingAnswer::Yes
                                  : answer == QMessageBox::No ? TRootingAnswer::No
                                                              : TRootingAnswer::Cancel);
        // Zero means that the question did not settle the matter, so the window stays open for
        // further work.
        if (result != 0)
            FinishRootingWindow(result);
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Without a running loop nobody waits for a result, so the window is simply closed.
        if (FRootingLoop)
            FinishRootingWindow(2);
        else
            close();
    });
    for (QMenu *menu : menuBar()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        if (menu->objectName() == QLatin1String("AncestorsMenu") ||
            menu->objectName() == QLatin1String("ComputeMenu"))
            menu->menuAction()->setVisible(false);
    if (QAction *draw = Action(QStringLiteral("SubtreeDrawingOptionsItem")))
        draw->setVisible(false);
    QAction *balanced = Action(QStringLiteral("ActionBalancedTree"));
    // Triggering a checkable action toggles it, so it is done only when the balanced view is off.
    if (balanced && !balanced->isChecked())
        balanced->trigger();
    FModel->RootingMode = true;
    FTools.KeepOutgroupUnmarked = AMode == 1;
    if (TTreeBox *T = FModel->Tree()) {
        T->SetIsRooted(false);
        T->SetShowBLen(false);
        T->SetShowTopologyOnly(true);
    }
    ChooseTool(TTreeTool::RootOnBranch);
    RefreshCurrentTree();
    TreeActionListUpdate(true);
}

// Returns 3 if EnterRootingMode has not set a mode, otherwise the result given to
// FinishRootingWindow. A loop that ends without one counts as 2, the same as Cancel.
int TTreeViewForm::ExecRootingWindow()
{
    if (FRootingWindowMode < 0)
        return 3;
    FRootingResult = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    FRootingLoop = &loop;
    // A result set before the loop starts cannot stop it, since quit works only on a running loop.
    // Starting it then would leave the caller waiting.
    if (FRootingResult == 0)
        loop.exec();
    FRootingLoop = nullptr;
    hide();
    return FRootingResult == 0 ? 2 : FRootingResult;
}

// Stores the result before stopping the loop, as ExecRootingWindow reads it once the loop has
// ended.
void TTreeViewForm::FinishRootingWindow(int AResult)
{
    FRootingResult = AResult;
    if (FRootingLoop)
        FRootingLoop->quit();
}
