/*
 * Runs the gene duplication analysis as a column of step panels, of which the current one can be
 * used. FWizard holds the current step; a button's handler hands the work of its step to FWizard,
 * and UpdateView then reads the step back and recolours and enables the panels to match. During a
 * step the wizard asks for files, mappings and roots through the ports, whose window versions open
 * the dialogs and pass names and flags on to a tree explorer if one is set. The functions at the
 * end open the form from the main window or an explorer and register both ways.
 */
#include "treewindows/genedup/ui/GDWizardForm.h"

#include "datafiles/DataOpenHooks.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ui/MessageDialogs.h"
#include "results/present/ui/TreeResultWindows.h"
#include "treewindows/genedup/ui/SpeciesMapDlg.h"
#include "treewindows/ui/TreeExplorerWindows.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The fixed texts of one panel. An ampersand in a button caption marks its keyboard mnemonic, and
// the constructor converts the texts with fromLatin1, so they must stay within Latin-1.
struct TStepText
{
    // Also the index into FLabels, FButtons and FSkips, which have six places each, so no two rows
    // may share a step.
    TGDWizardStep Step;
    const char *Label;
    const char *Button;
    const char *Hint;
    // True gives the panel a Skip button; for the other steps the entry in FSkips stays null.
    bool Skippable;
};

// In the order shown.
const TStepText Steps[] = {
    {gdsLoadGeneTree, "LOAD GENE TREE FILE", "Load &Gene Tree...",
     "The gene tree is the phylogeny for which duplication/ speciation events will be analyzed. "
     "The tree file should "
     "be in the newick format.",
     false},
    {gdsMapSpeciesNames, "MAP SPECIES NAMES TO TAXA", "&Map species names...",
     "For this analysis, the species name of each taxon in the gene tree must be known. You can "
     "enter the names "
     "manually or load a text file that gives each mapping in the form 'taxon=species'.",
     false},
    {gdsLoadSpeciesTree, "LOAD SPECIES TREE (OPTIONAL)", "Load &Species Tree...",
     "If a species tree is given, the published speciation/duplication inference algorithm cited "
     "in the result caption "
     "is used to identify all gene duplication and speciation events. Otherwise, only gene "
     "duplications where the same "
     "species exists in both descendent lineages of a node are inferred.",
     true},
    {gdsRootGeneTree, "ROOT THE GENE TREE (OPTIONAL)", "Set Ge&ne Tree Root...",
     "The analysis requires a rooted gene tree. If the root is unknown, all possible rootings will "
     "be analyzed and the "
     "one(s) producing the fewest number of duplication events will be retained.",
     true},
    {gdsRootSpeciesTree, "ROOT THE SPECIES TREE", "Set S&pecies Tree Root...",
     "If a trusted species tree is used, then the analysis requires that the root of the tree is "
     "known. ",
     true},
    {gdsLaunch, "", "&Launch Analysis", "Launch the gene duplication inferrence calculation",
     false},
};

// Remembers the wizard opened from the main window, so that the next opening can replace it. The
// form deletes itself on closing, and the QPointer turns null then instead of dangling.
QPointer<TGDWizardForm> &MainWindowWizard()
{
    static QPointer<TGDWizardForm> wizard;
    return wizard;
}

} // namespace

// Without ports from the caller the form makes its own, with itself as the owner of their dialogs.
// FPorts is declared before FWizard, so the ports are built first and destroyed last, around the
// wizard that uses them.
TGDWizardForm::TGDWizardForm(QWidget *AParent, std::unique_ptr<IGeneDupWizardPorts> APorts)
    : QWidget(AParent, Qt::Window),
      FPorts(APorts ? std::move(APorts) : std::make_unique<TGeneDupWizardWindowPorts>(this))
{
    setObjectName(QStringLiteral("GDWizardForm"));
    // close() also deletes the form, so it has to be created with new, and a pointer kept beyond
    // the closing should be a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("VEXA"));
    FWizard = std::make_unique<TGeneDuplicationsWizard>(*FPorts);
    // The finished record is moved on to an explorer window, so nothing of it depends on this
    // form, which closes after a successful launch.
    FWizard->Present = [](TAnalysisRecordPtr AInfo) {
        ShowGeneDupTreesInExplorer(std::move(AInfo));
    };
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Gene Duplication Wizard"), this);
    QFont big = header->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    header->setFont(big);
    layout->addWidget(header);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, InactiveColor);
    // Fills the arrays that the rest of the class indexes by step. ResetView goes through all six
    // labels and buttons without a null test, so every step needs its row in Steps.
    for (const TStepText &s : Steps) {
        auto *panel = new QFrame(this);
        panel->setFrameShape(QFrame::StyledPanel);
        auto *row = new QHBoxLayout(panel);
        // The launch panel gets a label too, but an empty one: it keeps the button aligned with
        // the others and FLabels without gaps.
        auto *label =
            new QLabel(s.Step == gdsLaunch ? QString() : QString::fromLatin1(s.Label), panel);
        label->setToolTip(QString::fromLatin1(s.Hint));
        label->setMinimumWidth(260);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        row->addWidget(label, 1);
        auto *button = new QPushButton(QString::fromLatin1(s.Button), panel);
        button->setObjectName(QStringLiteral("StepButton%1").arg(int(s.Step)));
        button->setToolTip(QString::fromLatin1(s.Hint));
        row->addWidget(button);
        FLabels[s.Step] = label;
        FButtons[s.Step] = button;
        if (s.Skippable) {
            auto *skip = new QPushButton(QStringLiteral("Skip"), panel);
            skip->setObjectName(QStringLiteral("SkipButton%1").arg(int(s.Step)));
            row->addWidget(skip);
            FSkips[s.Step] = skip;
        }
        layout->addWidget(panel);
    }
    // Replaces the long hint on these five buttons with a short one; their labels keep the long
    // text, and the launch button keeps its hint.
    FButtons[gdsLoadGeneTree]->setToolTip(QStringLiteral("Load a gene tree file"));
    FButtons[gdsLoadSpeciesTree]->setToolTip(QStringLiteral("Load a species tree file"));
    FButtons[gdsMapSpeciesNames]->setToolTip(QStringLiteral("Display the species map dialog"));
    FButtons[gdsRootGeneTree]->setToolTip(
        QStringLiteral("Root the gene tree using the Tree Viewer"));
    FButtons[gdsRootSpeciesTree]->setToolTip(QStringLiteral("Set the root for the species tree"));
    connect(FButtons[gdsLoadGeneTree], &QPushButton::clicked, this,
            [this] { LoadGeneTreeExecute(); });
    connect(FButtons[gdsMapSpeciesNames], &QPushButton::clicked, this,
            [this] { MapSpeciesExecute(); });
    connect(FButtons[gdsLoadSpeciesTree], &QPushButton::clicked, this,
            [this] { LoadSpeciesTreeExecute(); });
    connect(FButtons[gdsRootGeneTree], &QPushButton::clicked, this,
            [this] { RootGeneTreeExecute(); });
    connect(FButtons[gdsRootSpeciesTree], &QPushButton::clicked, this,
            [this] { RootSpeciesTreeExecute(); });
    connect(FButtons[gdsLaunch], &QPushButton::clicked, this, [this] { InferGeneDupsExecute(); });
    // These three entries exist because their rows in Steps are marked skippable. Clearing that
    // mark for one of them would leave a null sender here.
    connect(FSkips[gdsLoadSpeciesTree], &QPushButton::clicked, this,
            [this] { SkipSpeciesTreeClick(); });
    connect(FSkips[gdsRootGeneTree], &QPushButton::clicked, this,
            [this] { SkipRootGeneTreeClick(); });
    connect(FSkips[gdsRootSpeciesTree], &QPushButton::clicked, this,
            [this] { SkipRootSpeciesTreeClick(); });
    auto *links = new QHBoxLayout;
    links->addStretch(1);
    auto *help = new QPushButton(QStringLiteral("HELP"), this);
    help->setObjectName(QStringLiteral("HelpLink"));
    help->setFlat(true);
    help->setToolTip(QStringLiteral("Show the help page of the gene duplication wizard"));
    links->addWidget(help);
    connect(help, &QPushButton::clicked, this, [this] { HelpExecute(); });
    // A shortcut works only on an action that belongs to a widget, so the help key gets an
    // invisible action on the window itself.
    auto *helpKey = new QAction(this);
    helpKey->setShortcut(QKeySequence::HelpContents);
    helpKey->setShortcutContext(Qt::WindowShortcut);
    addAction(helpKey);
    connect(helpKey, &QAction::triggered, this, [this] { HelpExecute(); });
    auto *cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QStringLiteral("CancelLink"));
    cancel->setFlat(true);
    cancel->setToolTip(QStringLiteral("Quit the gene duplication wizard"));
    links->addWidget(cancel);
    layout->addLayout(links);
    connect(cancel, &QPushButton::clicked, this, [this] { CancelExecute(); });
    // Needs the filled arrays, so it comes last; it brings the panels in line with the wizard's
    // starting step.
    UpdateView();
}

TGDWizardForm::~TGDWizardForm() = default;

// OpenHelpContext tells whether the topic could be shown. If not, the text goes to the ShowMessage
// hook when one is set, otherwise to a warning box.
void TGDWizardForm::HelpExecute()
{
    if (OpenHelpContext(HelpContext))
        return;
    const QString text = QStringLiteral("Oh no! An error occurred: the help window of VEXA is not "
                                        "open.");
    if (ShowMessage)
        ShowMessage(text);
    else
        ShowWarningMessage(text);
}

QPushButton *TGDWizardForm::StepButton(TGDWizardStep AStep) const
{
    return FButtons[AStep];
}
// Null for a step that has no Skip button, so callers must test the result.
QPushButton *TGDWizardForm::SkipButton(TGDWizardStep AStep) const
{
    return FSkips[AStep];
}
QLabel *TGDWizardForm::StepLabel(TGDWizardStep AStep) const
{
    return FLabels[AStep];
}

// Reads the state back from the label's colour rather than from the wizard. UpdateView never
// colours the launch label, so the answer for gdsLaunch is false even when it is the current step.
bool TGDWizardForm::StepActive(TGDWizardStep AStep) const
{
    return FLabels[AStep]->palette().color(QPalette::WindowText) == ActiveColor;
}

// Puts all panels into the inactive state, so that UpdateView has to switch on just one of them
// and no earlier step stays enabled.
void TGDWizardForm::ResetView()
{
    for (int i = 0; i < 6; ++i) {
        QPalette p = FLabels[i]->palette();
        p.setColor(QPalette::WindowText, InactiveColor);
        FLabels[i]->setPalette(p);
        FButtons[i]->setEnabled(false);
        if (FSkips[i])
            FSkips[i]->setEnabled(false);
    }
}

// Must follow whatever may have moved the wizard's step. While FRunning is set the current buttons
// stay disabled, so a refresh in the middle of a step cannot let the user start it twice.
void TGDWizardForm::UpdateView()
{
    ResetView();
    const TGDWizardStep step = FWizard->Step();
    if (step != gdsLaunch) {
        QPalette p = FLabels[step]->palette();
        p.setColor(QPalette::WindowText, ActiveColor);
        FLabels[step]->setPalette(p);
    }
    FButtons[step]->setEnabled(!FRunning);
    if (FSkips[step])
        FSkips[step]->setEnabled(!FRunning);
    update();
}

void TGDWizardForm::SetStep(TGDWizardStep AStep)
{
    FWizard->SetStep(AStep);
    UpdateView();
}

// The wizard takes over the record and learns whether an explorer is behind it. The record may put
// the wizard on another step, hence the refresh.
void TGDWizardForm::SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo, TTreeViewForm *AExplorer)
{
    FExplorer = AExplorer;
    FWizard->SetAnalysisInfo(std::move(AInfo), AExplorer != nullptr);
    UpdateView();
}

// Common path of the five steps before the launch. The result of AOperation is not looked at: the
// wizard moves its own step, and UpdateView reads it. If the step did not move, the same button is
// simply enabled again for another try.
void TGDWizardForm::RunStep(TGDWizardStep AStep, const std::function<bool()> &AOperation)
{
    // The buttons of a step that is not current do nothing.
    if (FWizard->Step() != AStep || FRunning || !FButtons[AStep]->isEnabled())
        return;
    // The operation may open modal windows, which run their own event loop, so clicks can still
    // arrive here. The flag turns them away until the operation returns.
    FRunning = true;
    FButtons[AStep]->setEnabled(false);
    AOperation();
    FRunning = false;
    UpdateView();
}

void TGDWizardForm::LoadGeneTreeExecute()
{
    RunStep(gdsLoadGeneTree, [this] { return FWizard->LoadGeneTree(); });
}
void TGDWizardForm::MapSpeciesExecute()
{
    RunStep(gdsMapSpeciesNames, [this] { return FWizard->MapSpeciesNames(); });
}
void TGDWizardForm::LoadSpeciesTreeExecute()
{
    RunStep(gdsLoadSpeciesTree, [this] { return FWizard->LoadSpeciesTree(); });
}
void TGDWizardForm::RootGeneTreeExecute()
{
    // True roots the gene tree; the species tree handler passes false to the same method.
    RunStep(gdsRootGeneTree, [this] { return FWizard->RootTree(true); });
}
void TGDWizardForm::RootSpeciesTreeExecute()
{
    RunStep(gdsRootSpeciesTree, [this] { return FWizard->RootTree(false); });
}

// Does not use RunStep, because success ends the form instead of leading to another step. The
// window is hidden during the launch and comes back, still usable, if LaunchSearch returns false.
void TGDWizardForm::InferGeneDupsExecute()
{
    if (FWizard->Step() != gdsLaunch || FRunning || !FButtons[gdsLaunch]->isEnabled())
        return;
    hide();
    if (FWizard->LaunchSearch()) {
        // Closing deletes the form, so nothing may touch its members from here on.
        close();
        return;
    }
    show();
    UpdateView();
}

// The skip handlers can also be called directly, so they test the step and FRunning themselves and
// do not rely on the button being disabled.
void TGDWizardForm::SkipSpeciesTreeClick()
{
    if (FWizard->Step() != gdsLoadSpeciesTree || FRunning)
        return;
    FWizard->SkipSpeciesTree();
    UpdateView();
}

void TGDWizardForm::SkipRootGeneTreeClick()
{
    if (FWizard->Step() != gdsRootGeneTree || FRunning)
        return;
    FWizard->SkipRootGeneTree();
    UpdateView();
}

void TGDWizardForm::SkipRootSpeciesTreeClick()
{
    if (FWizard->Step() != gdsRootSpeciesTree || FRunning)
        return;
    FWizard->SkipRootSpeciesTree();
    UpdateView();
}

// A set hook takes over completely: the form then stays open unless the hook closes it, as the
// ones set by both openers below do.
void TGDWizardForm::CancelExecute()
{
    if (OnCancelNotify)
        OnCancelNotify();
    else
        close();
}

// ---- The ports with windows ----------------------------------------------------------------

QString TGeneDupWizardWindowPorts::AskTreeFile(const QString &ATitle)
{
    // A cancelled dialog gives an empty name. It starts in the process's current folder, which a
    // successful import in the mapping window also changes.
    return QFileDialog::getOpenFileName(
        FOwner, ATitle, QDir::currentPath(),
        QStringLiteral("Newick Files (*.nwk *.tre);;All Files (*)"));
}

// No value means that the user cancelled, which the caller can thus tell apart from a map.
std::optional<QStringList> TGeneDupWizardWindowPorts::RunSpeciesMap(const QStringList &ATaxa)
{
    TSpeciesMapDlg dialog(FOwner);
    dialog.SetTaxaNames(ATaxa);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.GetSpeciesMap();
}

// Lets the user root the trees in a modal viewer and returns the viewer's result, or 3 when the
// trees could not be displayed.
int TGeneDupWizardWindowPorts::RunRootingWindow(TTreeList &AList, const QStringList &ASpecies,
                                                bool AGeneTree)
{
    auto window = std::make_unique<TTreeViewForm>(FOwner);
    window->setWindowFlag(Qt::Window);
    window->AskToSaveOnClose = false;
    // The viewer takes ownership of the list it displays, so it gets a copy and the caller keeps
    // AList.
    auto shown = std::make_unique<TTreeList>();
    shown->Assign(AList);
    // Names already in the list win over those handed in.
    if (!ASpecies.isEmpty() && !shown->HasSpeciesNames())
        shown->SetSpeciesNames(ASpecies);
    if (!window->DisplayTreeList(std::move(shown), AGeneTree ? QStringLiteral("Gene Tree")
                                                             : QStringLiteral("Species Tree")))
        return 3;
    window->setWindowTitle(AGeneTree ? QStringLiteral("Set the gene tree root")
                                     : QStringLiteral("Set the species tree root"));
    window->EnterRootingMode(1);
    // The viewer also gets the caller's own list by address. AList must therefore live until
    // ExecRootingWindow returns.
    window->RootingTreeList = &AList;
    if (Explorer)
        Explorer->hide();
    const int result = window->ExecRootingWindow();
    // Tested again because the explorer may have been deleted while the viewer was open; the
    // QPointer is null then.
    if (Explorer)
        Explorer->show();
    return result;
}

void TGeneDupWizardWindowPorts::ShowMessage(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}

// Empty when no main window has been registered.
QString TGeneDupWizardWindowPorts::ActiveDataFileName()
{
    IDataOpenMainWindow *main = DataOpenHooks().MainWindow;
    return main ? main->GetActiveDataFileName() : QString();
}

// Does nothing for a wizard opened from the main window, which has no explorer.
void TGeneDupWizardWindowPorts::SetExplorerSpeciesNames(const QStringList &ALines)
{
    if (Explorer)
        Explorer->SetTreeSpeciesNames(ALines);
}

// Copies the three flags into the explorer, but only when both sides have a record to take them
// from and put them in.
void TGeneDupWizardWindowPorts::FlagsChanged(const TAnalysisInfo &AInfo)
{
    if (!Explorer || !AInfo.GeneDupsInfo() || !Explorer->Model().AnalysisInfo())
        return;
    Explorer->SetGeneTreeRooted(AInfo.GeneDupsInfo()->GeneTreeRooted);
    Explorer->SetSpeciesTreeRooted(AInfo.GeneDupsInfo()->SpeciesTreeRooted);
    Explorer->SetUsedSpeciesTree(AInfo.GeneDupsInfo()->UsedSpeciesTree);
}

// ---- Opening ---------------------------------------------------------------------------------

bool OpenGeneDupWizardFromMainWindow(QWidget *AParent)
{
    try {
        if (QPointer<TGDWizardForm> &old = MainWindowWizard())
            delete old.data();
        auto *form = new TGDWizardForm(AParent);
        form->OnCancelNotify = [form] { form->close(); };
        MainWindowWizard() = form;
        form->show();
        form->raise();
        return true;
    } catch (const EVexaError &e) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message(), 0);
    } catch (const std::exception &e) {
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(e.what()), 0);
    }
    return true;
}

TGDWizardForm *OpenGeneDupWizardFromExplorer(TTreeViewForm &AExplorer)
{
    // Ports are made here rather than by the form because they need the explorer, both as dialog
    // owner and as receiver of names and flags.
    auto ports = std::make_unique<TGeneDupWizardWindowPorts>(&AExplorer);
    ports->Explorer = &AExplorer;
    auto *form = new TGDWizardForm(&AExplorer, std::move(ports));
    form->OnCancelNotify = [form] { form->close(); };
    QPointer<TTreeViewForm> explorer = &AExplorer;
    // The form is a child of the explorer, so it can also be destroyed because the explorer is
    // going away. The QPointer is null in that case, and the call is left out.
    QObject::connect(form, &QObject::destroyed, &AExplorer, [explorer] {
        if (explorer)
            explorer->GeneDupWizardClosed();
    });
    AExplorer.SetGeneDupWizard(form);
    // Comes after the form is registered with the explorer and before it is shown, so the window
    // first appears on the right step.
    form->SetAnalysisInfo(AExplorer.GeneDupAnalysisInfo(), &AExplorer);
    form->show();
    form->raise();
    return form;
}

// Sets the hooks through which the tree windows open the wizard, which saves them from depending
// on this form. It has to run before either hook is used.
void InstallGeneDupWizardWindows()
{
    TTreeViewForm::GeneDupWizardOpener() = [](TTreeViewForm &AExplorer) {
        OpenGeneDupWizardFromExplorer(AExplorer);
    };
    TTreeExplorerWindows::GeneDupWizardFromMainWindow() = [] {
        return OpenGeneDupWizardFromMainWindow();
    };
}
