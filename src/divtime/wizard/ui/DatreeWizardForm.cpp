/*
 * Walks the user through preparing an analysis in a dialog of step panels, lighting up one step at
 * a time. BuildWindow creates the actions, panels and buttons from tables, and the maps keyed by
 * object name tie them together. InitializeView fits the panels and texts to the wizard's mode and
 * picks the starting step in FStep, from which UpdateStepView redraws the form. Step buttons
 * trigger actions whose handlers pass through RunCommand and hand the work to FWizard.
 * SetWizardStep moves the form on to another step, while questions about loaded data go through
 * the callbacks in FMain.
 */
#include "divtime/wizard/ui/DatreeWizardForm.h"

#include "divtime/wizard/DatreeWizard.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ui/MessageDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The highlight for the current step's label; NormalColor marks the labels of the other steps.
const QColor ActiveColor(0x1F, 0x9C, 0x9D);
const QColor NormalColor(0xC4, 0xC4, 0xC4);
const QString Checked = QStringLiteral("\u2611");
const QString Unchecked = QStringLiteral("\u2610");

// QColor::name() yields the #rrggbb form that style sheets accept, so ActiveColor gives "color:
// #1f9c9d; font-weight: bold;".
QString LabelStyle(const QColor &AColor)
{
    return QStringLiteral("color: %1; font-weight: bold;").arg(AColor.name());
}

} // namespace

// AWizard and AMain are used long after construction, from event handlers, so the objects behind
// FWizard and FMain must outlive their use here. ShowMessage is a replaceable callback; its
// default reads windowTitle() when called, so a message box carries the title InitializeView chose
// for the mode.
TDatreeWizardForm::TDatreeWizardForm(TDatreeWizard &AWizard, const TWizardMainWindow &AMain,
                                     QWidget *AParent)
    : QDialog(AParent), FWizard(AWizard), FMain(AMain)
{
    BuildWindow();
    ShowMessage = [this](const QString &AText) {
        QMessageBox::information(this, windowTitle(), AText);
    };
}

// Runs once, from the constructor, before the wizard's mode is consulted. It lays out the full set
// of panels; InitializeView later hides those a mode does not use. The actions must be made before
// the panels, because each panel button looks up its action and copies its text and hint.
void TDatreeWizardForm::BuildWindow()
{
    setWindowTitle(QStringLiteral("VX: Datree Wizard"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    FHeader = new QLabel(QStringLiteral("Datree Wizard"));
    FHeader->setAlignment(Qt::AlignCenter);
    QFont headerFont = FHeader->font();
    headerFont.setBold(true);
    headerFont.setPixelSize(18);
    FHeader->setFont(headerFont);
    FHeader->setMinimumHeight(50);
    layout->addWidget(FHeader);

    // One wizard command. Name becomes both the object name and the key in FActions, so a renamed
    // row must also be renamed in the panel table, in EnableActions and in the handler that looks
    // it up.
    struct TActionRow
    {
        const char *Name, *Caption, *Hint;
        void (TDatreeWizardForm::*Handler)();
    };
    const TActionRow actions[] = {
        {"LoadTreeAction", " B&rowse...", "Load the newick tree file for the phylogeny to be timed",
         &TDatreeWizardForm::LoadTreeActionExecute},
        {"LoadSeqDataAction", "B&rowse...", "Load the sequence data file to be used",
         &TDatreeWizardForm::LoadSeqDataActionExecute},
        {"SpecifyOutgroupTaxaAction", "Specify &Taxa...",
         "Specify the taxa which are in the outgroup",
         &TDatreeWizardForm::SpecifyOutgroupTaxaActionExecute},
        {"SpecifyOutgroupTEAction", "Select &Branch...",
         "Specify an outgroup by selecting a branch using the Tree Explorer window",
         &TDatreeWizardForm::SpecifyOutgroupTEActionExecute},
        {"SpecifyCalibrationsAction", "Add &Constraints...",
         "Specify divergence time calibration points",
         &TDatreeWizardForm::SpecifyCalibrationsActionExecute},
        {"SkipAction", "S&kip This Step", "Skip this step", &TDatreeWizardForm::SkipActionExecute},
        {"AnalysisPreferencesAction", "Set &Options...", "Set analysis settings for the analysis",
         &TDatreeWizardForm::AnalysisPreferencesActionExecute},
        {"LaunchAnalysisAction", "&Execute", "Launch the analysis",
         &TDatreeWizardForm::LaunchAnalysisActionExecute},
        {"QuitAction", "&Quit", "Quit the Datree Wizard", &TDatreeWizardForm::QuitActionExecute},
        {"ResetAction", "Reset", "Reset this form and start over",
         &TDatreeWizardForm::ResetActionExecute},
    };
    for (const TActionRow &row : actions) {
        // trimmed() drops the leading blank of a caption such as " B&rowse..."; the ampersand
        // stays and marks the keyboard mnemonic on the button that later takes this text.
        auto *action = new QAction(QString::fromUtf8(row.Caption).trimmed(), this);
        action->setObjectName(QString::fromLatin1(row.Name));
        action->setToolTip(QString::fromUtf8(row.Hint));
        connect(action, &QAction::triggered, this, row.Handler);
        FActions.insert(action->objectName(), action);
        // Adding the action to the dialog itself is what lets its shortcut work, since there is no
        // menu or toolbar to hold it.
        addAction(action);
    }
    FActions.value(QStringLiteral("QuitAction"))
        ->setShortcut(QKeySequence(QStringLiteral("Alt+F4")));

    // One step panel. Panel and Label are object names that other methods look up, while Caption
    // and Help are shown to the user.
    struct TPanelRow
    {
        const char *Panel, *Label, *Caption, *Help;
        // The action named on the right must exist in the table above, because the loop uses the
        // looked-up pointer without a null check.
        QStringList Buttons; // button name=action name
        // The panel's index in FChecks and FChecked, 0 to 4 in the order of the steps;
        // UpdateStepView relies on these numbers when it ticks a finished step.
        int Check;
    };
    const TPanelRow panels[] = {
        {"LoadSeqDataPanel",
         "LoadSeqDataLabel",
         "LOAD SEQUENCE DATA",
         "The VEXA or Fasta formatted multiple sequence alignment file which was used for "
         "inferring the phylogeny to "
         "be timed.",
         {"LoadSeqDataBtn=LoadSeqDataAction"},
         0},
        {"LoadTreePanel",
         "LoadTreeLabel",
         "LOAD TREE FILE",
         "The Newick formatted file that contains the phylogeny for which divergence times will be "
         "estimated.",
         {"LoadTreeBtn=LoadTreeAction"},
         1},
        {"OutgroupPanel",
         "SpecifyOutgroupLabel",
         "SPECIFY OUTGROUP",
         "The outgroup in the tree can be specified by selecting the taxa comprising the outgroup "
         "from a list or by "
         "selecting the outgroup branch in the Tree Explorer window.",
         {"SpecifyOutgroupTEBtn=SpecifyOutgroupTEAction",
          "SpecifyOutgroupBtn=SpecifyOutgroupTaxaAction"},
         2},
        {"CalibrationsPanel",
         "SpecifyCalibrationsLabel",
         "SPECIFY CALIBRATIONS",
         "Optional divergence time calibration constraints that will be used to convert relative "
         "divergence times to "
         "absolute divergence times.",
         {"SpecifyCalibrationsBtn=SpecifyCalibrationsAction", "SkipBtn=SkipAction"},
         3},
        {"AnalysisSettingsPanel",
         "ChooseSettingsLabel",
         "CHOOSE ANALYSIS SETTINGS",
         "You can set preferences for substitution model to be used, distribution of evolutionary "
         "rates,  treatment of "
         "missing data, etc...",
         {"AnalysisOptionsBtn=AnalysisPreferencesAction"},
         4},
    };
    for (const TPanelRow &row : panels) {
        auto *panel = new QWidget;
        panel->setObjectName(QString::fromLatin1(row.Panel));
        auto *box = new QVBoxLayout(panel);
        box->setContentsMargins(8, 4, 8, 4);
        auto *top = new QHBoxLayout;
        auto *label = new QLabel(QString::fromUtf8(row.Caption));
        label->setObjectName(QString::fromLatin1(row.Label));
        auto *help = new QToolButton;
        help->setText(QStringLiteral("?"));
        help->setAutoRaise(true);
        help->setToolTip(QString::fromUtf8(row.Help));
        // The help button's name is derived from the label's: "LoadSeqDataLabel" becomes
        // "LoadSeqDataHelpBtn". InitializeView finds the buttons by these derived names to change
        // their hints, so a label name has to keep the word "Label".
        help->setObjectName(QString::fromLatin1(row.Label).replace(QStringLiteral("Label"),
                                                                   QStringLiteral("HelpBtn")));
        top->addWidget(label);
        top->addWidget(help);
        top->addStretch();
        auto *check = new QLabel(Unchecked);
        QFont checkFont = check->font();
        checkFont.setPixelSize(20);
        check->setFont(checkFont);
        top->addWidget(check);
        FChecks[row.Check] = check;
        box->addLayout(top);
        auto *buttons = new QHBoxLayout;
        for (const QString &pair : row.Buttons) {
            // Splits a pair at the equals sign: "SkipBtn=SkipAction" gives the button name
            // "SkipBtn" and the action name "SkipAction".
            const QString name = pair.section(QLatin1Char('='), 0, 0);
            const QString actionName = pair.section(QLatin1Char('='), 1, 1);
            QAction *action = FActions.value(actionName);
            // A plain push button copies the action's text once and does not follow its enabled
            // state. That is why ResetView and EnableActions switch buttons and actions
            // separately.
            auto *button = new QPushButton(action->text());
            button->setObjectName(name);
            button->setToolTip(action->toolTip());
            button->setMinimumWidth(name == QLatin1String("SkipBtn") ? 90 : 162);
            // The buttons run the handlers, which do nothing while the action is disabled.
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
            FButtons.insert(name, button);
            buttons->addWidget(button);
        }
        buttons->addStretch();
        box->addLayout(buttons);
        FPanels.insert(panel->objectName(), panel);
        FLabels.insert(label->objectName(), label);
        layout->addWidget(panel);
    }
    auto *launchPanel = new QWidget;
    launchPanel->setObjectName(QStringLiteral("LaunchPanel"));
    auto *launchBox = new QVBoxLayout(launchPanel);
    auto *launch = new QPushButton(FActions.value(QStringLiteral("LaunchAnalysisAction"))->text());
    launch->setObjectName(QStringLiteral("LaunchBtn"));
    launch->setMinimumWidth(162);
    // Clicking goes through the action, as for the panel buttons, so a disabled
    // LaunchAnalysisAction stops the launch even if the button could be pressed.
    connect(launch, &QPushButton::clicked, FActions.value(QStringLiteral("LaunchAnalysisAction")),
            &QAction::trigger);
    FButtons.insert(launch->objectName(), launch);
    auto *launchRow = new QHBoxLayout;
    launchRow->addStretch();
    launchRow->addWidget(launch);
    launchRow->addStretch();
    launchBox->addLayout(launchRow);
    auto *links = new QHBoxLayout;
    const std::pair<const char *, const char *> linkRows[] = {
        {"CancelLabel", "CANCEL"}, {"HelpLabel", "HELP"}, {"ResetLabel", "RESET"}};
    for (const auto &[name, caption] : linkRows) {
        auto *link = new QPushButton(QString::fromLatin1(caption));
        link->setObjectName(QString::fromLatin1(name));
        // Being flat is more than a look: ResetView skips flat buttons when it disables the rest,
        // which keeps CANCEL, HELP and RESET usable at every step.
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(
            QStringLiteral("QPushButton { color: grey; font-weight: bold; border: none; }"
                           "QPushButton:hover { color: %1; }")
                .arg(ActiveColor.name()));
        FButtons.insert(link->objectName(), link);
        links->addWidget(link);
    }
    // CANCEL and RESET call their handlers directly, without going through QuitAction or
    // ResetAction.
    connect(FButtons.value(QStringLiteral("CancelLabel")), &QPushButton::clicked, this,
            &TDatreeWizardForm::QuitActionExecute);
    connect(FButtons.value(QStringLiteral("ResetLabel")), &QPushButton::clicked, this,
            &TDatreeWizardForm::ResetActionExecute);
    // HELP, F1 and Ctrl+H open the wizard's page of the help; a caller may route them elsewhere.
    OnHelp = [](int AContext) { OpenHelpContext(AContext); };
    // Both OnHelp and WizardMode are read when help is asked for, not now, so a callback or mode
    // set after construction still takes effect. An empty OnHelp makes the request do nothing.
    const auto help = [this] {
        if (OnHelp)
            OnHelp(FWizard.WizardMode == 3 ? 2588 : 3093);
    };
    connect(FButtons.value(QStringLiteral("HelpLabel")), &QPushButton::clicked, this, help);
    // This action is not put into FActions, so ResetView never disables it and the help keys work
    // at every step.
    auto *helpKey = new QAction(this);
    helpKey->setObjectName(QStringLiteral("HelpAction"));
    helpKey->setShortcuts(
        {QKeySequence(QKeySequence::HelpContents), QKeySequence(QStringLiteral("Ctrl+H"))});
    addAction(helpKey);
    connect(helpKey, &QAction::triggered, this, help);
    launchBox->addLayout(links);
    FPanels.insert(launchPanel->objectName(), launchPanel);
    layout->addWidget(launchPanel);
    FStatus = new QLabel;
    FStatus->setObjectName(QStringLiteral("StatusBar1"));
    FStatus->setMinimumHeight(28);
    FStatus->setStyleSheet(QStringLiteral("border-top: 1px solid #C4C4C4; padding: 2px;"));
    layout->addWidget(FStatus);
    resize(418, 561);
}

// An index outside 0 to 4 answers false instead of reading past the array, so IsChecked(5) is
// false.
bool TDatreeWizardForm::IsChecked(int AIndex) const
{
    return AIndex >= 0 && AIndex < 5 && FChecked[AIndex];
}

QString TDatreeWizardForm::StatusText() const
{
    return FStatus->text();
}

QString TDatreeWizardForm::HeaderText() const
{
    return FHeader->text();
}

// Keeps the stored flag and the visible mark together; change them through here so that IsChecked
// agrees with the screen. The index is not checked and must be 0 to 4.
void TDatreeWizardForm::SetCheck(int AIndex, bool AChecked)
{
    FChecked[AIndex] = AChecked;
    FChecks[AIndex]->setText(AChecked ? Checked : Unchecked);
}

// The view is set up on the first show and not in the constructor, so the wizard's mode and its
// FromTreeExplorer and IsBLensOnly flags must be set before then. Later shows keep the current
// step and refresh just the visibility of ResetAction.
void TDatreeWizardForm::showEvent(QShowEvent *AEvent)
{
    if (!FInitialized)
        InitializeView();
    FActions.value(QStringLiteral("ResetAction"))->setVisible(!FWizard.FromTreeExplorer);
    QDialog::showEvent(AEvent);
}

// Adapts the general window to the mode and then chooses the first step. Panels are hidden here
// but never shown again, so a second call with another mode would not bring back what the first
// one hid.
void TDatreeWizardForm::InitializeView()
{
    FInitialized = true;
    const int mode = FWizard.WizardMode;
    // A callback that was not supplied counts as no sequence data.
    const bool hasSeq = FMain.HasSequenceData && FMain.HasSequenceData();
    ResetView();
    // With branch lengths alone there is no alignment to load, so that panel goes; in modes 0 and
    // 1 the settings step is also reworded to ask for the maximum rate ratio.
    if (FWizard.IsBLensOnly) {
        Panel(QStringLiteral("LoadSeqDataPanel"))->hide();
        if (mode == 0 || mode == 1) {
            StepLabel(QStringLiteral("ChooseSettingsLabel"))
                ->setText(QStringLiteral("SET MAX RATE RATIO"));
            if (auto *help = findChild<QToolButton *>(QStringLiteral("ChooseSettingsHelpBtn")))
                help->setToolTip(
                    QStringLiteral("Constrains the maximum relative rate ratio among lineages"));
        }
    }
    const QString mode1Data = QStringLiteral("The VEXA or Fasta formatted sequence alignment file "
                                             "which was used to infer the phylogeny to be tested");
    const QString mode1Tree =
        QStringLiteral("The Newick formatted file which contains the phylogeny to be tested");
    // Replaces the hint of a help button found by its derived name; a name that matches nothing is
    // ignored.
    auto hint = [this](const char *AName, const QString &AText) {
        if (auto *help = findChild<QToolButton *>(QString::fromLatin1(AName)))
            help->setToolTip(AText);
    };
    switch (mode) {
    case 1:
    case 2:
        setWindowTitle(mode == 1 ? QStringLiteral("Rate Correlation Test")
                                 : QStringLiteral("Evolutionary Probabilities"));
        FHeader->setText(mode == 1 ? QStringLiteral("Rate Correlation Test Wizard")
                                   : QStringLiteral("EP Calculation Wizard"));
        hint("LoadSeqDataHelpBtn", mode1Data);
        hint("LoadTreeHelpBtn", mode1Tree);
        Panel(QStringLiteral("CalibrationsPanel"))->hide();
        break;
    // Mode 3 keeps just the sequence data, settings and launch panels.
    case 3:
        setWindowTitle(QStringLiteral("Codon-by-Codon Selection (Datamonkey)"));
        FHeader->setText(QStringLiteral("Codon-by-Codon Selection (Datamonkey)"));
        hint("LoadSeqDataHelpBtn", QStringLiteral("The VEXA or Fasta formatted sequence alignment "
                                                  "file to infer dN and dS substitution rates"));
        Panel(QStringLiteral("CalibrationsPanel"))->hide();
        Panel(QStringLiteral("OutgroupPanel"))->hide();
        Panel(QStringLiteral("LoadTreePanel"))->hide();
        break;
    default:
        setWindowTitle(QStringLiteral("VX: Datree Wizard"));
        FHeader->setText(QStringLiteral("Datree Wizard"));
        break;
    }
    // Comes after the panels are hidden, so the dialog shrinks to what is left.
    adjustSize();
    // The order of these tests matters. A start from the tree explorer already has its tree, so it
    // begins at the outgroup, or at the calibrations if the outgroup is defined. IsBLensOnly is
    // tested before the sequence data, or the wizard would start on a panel that is hidden. With
    // sequence data loaded, mode 3 goes to the settings and the other modes to the tree.
    if (FWizard.FromTreeExplorer)
        FStep = FWizard.IsOutgroupDefined() ? dwsCalibrations : dwsOutgroup;
    else if (FWizard.IsBLensOnly)
        FStep = dwsLoadTree;
    else if (!hasSeq)
        FStep = dwsLoadSeqData;
    else
        FStep = mode == 3 ? dwsSettings : dwsLoadTree;
    UpdateStepView();
}

// Turns the form to its idle look: step commands off, labels grey. The check marks are left alone,
// as they record progress across steps. QuitAction and ResetAction stay enabled so the user can
// leave or start over.
void TDatreeWizardForm::ResetView()
{
    for (QAction *a : FActions)
        if (a->objectName() != QLatin1String("QuitAction") &&
            a->objectName() != QLatin1String("ResetAction"))
            a->setEnabled(false);
    for (QLabel *label : FLabels)
        label->setStyleSheet(LabelStyle(NormalColor));
    for (QPushButton *b : FButtons)
        if (!b->isFlat())
            b->setEnabled(false);
}

// Turns on the named actions and their buttons, and never turns one off, so callers run ResetView
// first. Each name must be a key of FActions, because the pointer is used unchecked.
void TDatreeWizardForm::EnableActions(const QStringList &ANames)
{
    // Pairs each step action with its button; an action without an entry here is enabled on its
    // own.
    static const QHash<QString, QString> buttonOf = {
        {"LoadTreeAction", "LoadTreeBtn"},
        {"LoadSeqDataAction", "LoadSeqDataBtn"},
        {"SpecifyOutgroupTaxaAction", "SpecifyOutgroupBtn"},
        {"SpecifyOutgroupTEAction", "SpecifyOutgroupTEBtn"},
        {"SpecifyCalibrationsAction", "SpecifyCalibrationsBtn"},
        {"SkipAction", "SkipBtn"},
        {"AnalysisPreferencesAction", "AnalysisOptionsBtn"},
        {"LaunchAnalysisAction", "LaunchBtn"},
    };
    for (const QString &name : ANames) {
        FActions.value(name)->setEnabled(true);
        if (QPushButton *b = FButtons.value(buttonOf.value(name)))
            b->setEnabled(true);
    }
}

// False in just one case: the wizard came from the tree explorer and the outgroup is already
// defined. Otherwise the later steps keep the outgroup commands on, so the user can go back and
// change it.
bool TDatreeWizardForm::OutgroupActionsAllowed() const
{
    return !(FWizard.FromTreeExplorer && FWizard.IsOutgroupDefined());
}

// Redraws the form from FStep. A step ticks the mark of the one before it, and earlier marks stay
// from earlier calls: dwsOutgroup sets mark 1, the tree, and leaves mark 0 as it was. A jump over
// a step therefore does not tick it.
void TDatreeWizardForm::UpdateStepView()
{
    ResetView();
    const QStringList outgroup = OutgroupActionsAllowed() ? QStringList{"SpecifyOutgroupTaxaAction",
                                                                        "SpecifyOutgroupTEAction"}
                                                          : QStringList{};
    auto active = [this](const char *ALabel) {
        StepLabel(QString::fromLatin1(ALabel))->setStyleSheet(LabelStyle(ActiveColor));
    };
    switch (FStep) {
    case dwsLoadTree:
        SetCheck(0, true);
        active("LoadTreeLabel");
        EnableActions(FWizard.WizardMode == 3 ? QStringList{"LoadTreeAction", "SkipAction"}
                                              : QStringList{"LoadTreeAction"});
        FStatus->setText(QStringLiteral("Ready to load a tree file"));
        break;
    case dwsLoadSeqData:
        // Arriving here means the data is still to be loaded, so its own mark is cleared.
        SetCheck(0, false);
        active("LoadSeqDataLabel");
        EnableActions({"LoadSeqDataAction"});
        FStatus->setText(QStringLiteral("Ready to load a sequence data file"));
        break;
    case dwsOutgroup:
        SetCheck(1, true);
        active("SpecifyOutgroupLabel");
        EnableActions({"SpecifyOutgroupTaxaAction", "SpecifyOutgroupTEAction"});
        FStatus->setText(QStringLiteral("Ready to select the outgroup taxa"));
        break;
    case dwsCalibrations:
        SetCheck(2, true);
        active("SpecifyCalibrationsLabel");
        EnableActions(QStringList{"SpecifyCalibrationsAction", "SkipAction"} + outgroup);
        FStatus->setText(
            QStringLiteral("Ready to specify divergence time calibration constraints"));
        break;
    case dwsSettings:
        // Mode 3 works on codons, so the settings open just for protein-coding data. A missing
        // IsCodingNucleotideData callback is treated as a no.
        if (FWizard.WizardMode == 3 &&
            !(FMain.IsCodingNucleotideData && FMain.IsCodingNucleotideData())) {
            ShowMessage(
                QStringLiteral("Codon selection analysis requires protein-coding sequence data"));
            // The data is closed before the reset because the reset chooses its step from what is
            // still loaded; in mode 3 remaining sequence data would lead straight back to this
            // step.
            if (FMain.CloseData)
                FMain.CloseData();
            ResetActionExecute();
            // The reset has already drawn its own step through SetWizardStep; carrying on would
            // paint the settings step over it.
            return;
        }
        // Modes 1 and 2 have no calibrations panel, so the step just passed is the outgroup, index
        // 2; in mode 0 it is the calibrations, index 3.
        SetCheck(FWizard.WizardMode == 1 || FWizard.WizardMode == 2 ? 2 : 3, true);
        active("ChooseSettingsLabel");
        EnableActions(QStringList{"AnalysisPreferencesAction"} + outgroup);
        FStatus->setText(QStringLiteral("Ready to select analysis settings"));
        break;
    case dwsLaunch:
        // Marks the settings as done. No label is highlighted and the status text of the previous
        // step stays.
        SetCheck(4, true);
        EnableActions(QStringList{"LaunchAnalysisAction"} + outgroup);
        // Brings the form back to the front, since another window may have been covering it when
        // the step was reached.
        raise();
        activateWindow();
        break;
    default:
        break;
    }
}

// The way to move the form to a step from outside. dwsClose is not stored in FStep; it ends the
// wizard as CANCEL does.
void TDatreeWizardForm::SetWizardStep(int AStep)
{
    if (AStep == dwsClose) {
        QuitActionExecute();
        return;
    }
    FStep = AStep;
    UpdateStepView();
}

// Runs a command's body if its action exists and is enabled, so calling a handler directly at the
// wrong step does nothing. Exceptions derived from EVexaError or std::exception end here as a
// message and do not travel on into Qt's event loop. EVexaError is caught first so that its
// message() text is the one shown.
void TDatreeWizardForm::RunCommand(const QString &AAction, const std::function<void()> &ACall)
{
    QAction *action = FActions.value(AAction);
    if (!action || !action->isEnabled())
        return;
    try {
        ACall();
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    } catch (const std::exception &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()));
    }
}

void TDatreeWizardForm::LoadSeqDataActionExecute()
{
    RunCommand(QStringLiteral("LoadSeqDataAction"), [this] {
        // Switched off before the load begins, so a second click while it runs is ignored by
        // RunCommand. The handler does not change FStep; the controls come back when
        // UpdateStepView next enables them.
        FActions.value(QStringLiteral("LoadSeqDataAction"))->setEnabled(false);
        Button(QStringLiteral("LoadSeqDataBtn"))->setEnabled(false);
        StepLabel(QStringLiteral("LoadSeqDataLabel"))->setStyleSheet(LabelStyle(NormalColor));
        FWizard.LoadSequenceData();
    });
}

void TDatreeWizardForm::LoadTreeActionExecute()
{
    RunCommand(QStringLiteral("LoadTreeAction"), [this] {
        FActions.value(QStringLiteral("LoadTreeAction"))->setEnabled(false);
        Button(QStringLiteral("LoadTreeBtn"))->setEnabled(false);
        StepLabel(QStringLiteral("LoadTreeLabel"))->setStyleSheet(LabelStyle(NormalColor));
        FWizard.LoadTree();
    });
}

void TDatreeWizardForm::SpecifyOutgroupTaxaActionExecute()
{
    RunCommand(QStringLiteral("SpecifyOutgroupTaxaAction"), [this] {
        // The two ways of choosing an outgroup exclude each other, so both actions go off
        // together. Their buttons stay as they are, but a click on them then triggers a disabled
        // action and has no effect.
        FActions.value(QStringLiteral("SpecifyOutgroupTaxaAction"))->setEnabled(false);
        FActions.value(QStringLiteral("SpecifyOutgroupTEAction"))->setEnabled(false);
        // Without an alignment, the taxa to choose from have to come from the tree.
        if (FWizard.IsBLensOnly)
            FWizard.SpecifyOutgroupFromTreeTaxa();
        else
            FWizard.SpecifyOutgroup();
    });
}

void TDatreeWizardForm::SpecifyOutgroupTEActionExecute()
{
    RunCommand(QStringLiteral("SpecifyOutgroupTEAction"), [this] {
        FActions.value(QStringLiteral("SpecifyOutgroupTaxaAction"))->setEnabled(false);
        FActions.value(QStringLiteral("SpecifyOutgroupTEAction"))->setEnabled(false);
        FWizard.SelectOutgroupInExplorer();
    });
}

void TDatreeWizardForm::SpecifyCalibrationsActionExecute()
{
    RunCommand(QStringLiteral("SpecifyCalibrationsAction"), [this] {
        // The outgroup commands go off too, so the outgroup cannot be changed from here while
        // calibrations are being specified. SkipAction is left on, so the step can still be
        // skipped.
        for (const char *name :
             {"SpecifyCalibrationsAction", "SpecifyOutgroupTaxaAction", "SpecifyOutgroupTEAction"})
            FActions.value(QString::fromLatin1(name))->setEnabled(false);
        Button(QStringLiteral("SpecifyCalibrationsBtn"))->setEnabled(false);
        FWizard.SpecifyCalibrations();
    });
}

// Moves on without the optional input by setting FStep itself. In mode 3 it leads to the settings;
// elsewhere it leaves the calibrations, going to the launch if the wizard came from the tree
// explorer and IsDeveloper is off, and to the settings otherwise.
void TDatreeWizardForm::SkipActionExecute()
{
    RunCommand(QStringLiteral("SkipAction"), [this] {
        if (FWizard.WizardMode == 3) {
            FStep = dwsSettings;
        } else {
            // Released before the step changes, so the calibration host is not kept once
            // calibrations are skipped.
            FWizard.ReleaseCalibrationHost();
            FStep = FWizard.FromTreeExplorer && !IsDeveloper ? dwsLaunch : dwsSettings;
        }
        UpdateStepView();
    });
}

void TDatreeWizardForm::AnalysisPreferencesActionExecute()
{
    RunCommand(QStringLiteral("AnalysisPreferencesAction"), [this] {
        FActions.value(QStringLiteral("AnalysisPreferencesAction"))->setEnabled(false);
        Button(QStringLiteral("AnalysisOptionsBtn"))->setEnabled(false);
        FWizard.ChooseAnalysisSettings();
    });
}

void TDatreeWizardForm::LaunchAnalysisActionExecute()
{
    RunCommand(QStringLiteral("LaunchAnalysisAction"), [this] {
        // For a wizard started from the tree explorer the owner does the launch through
        // OnLaunchAnalysis; the return leaves just this lambda, and the form is neither hidden nor
        // finished here.
        if (FWizard.FromTreeExplorer) {
            if (OnLaunchAnalysis)
                OnLaunchAnalysis();
            return;
        }
        FActions.value(QStringLiteral("LaunchAnalysisAction"))->setEnabled(false);
        hide();
        // Set ahead of the launch so that code running during LaunchAnalysis already reads
        // Accepted from result(); done() afterwards ends the dialog and emits its signals.
        setResult(QDialog::Accepted);
        FWizard.LaunchAnalysis();
        done(QDialog::Accepted);
    });
}

// Does not pass through RunCommand, so it works whatever the state of QuitAction. The calibration
// host is released before OnQuitWizard tells the owner, and done() comes last.
void TDatreeWizardForm::QuitActionExecute()
{
    try {
        FWizard.ReleaseCalibrationHost();
        if (FWizard.FromTreeExplorer && OnQuitWizard)
            OnQuitWizard();
        done(QDialog::Rejected);
    } catch (const EVexaError &E) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + E.message());
    }
}

// Starts over at the earliest step that still needs input. Data may be closed first, so the
// questions about loaded data come after the prompt: in mode 0, if data remains active the wizard
// restarts at the tree, otherwise at the sequence data.
void TDatreeWizardForm::ResetActionExecute()
{
    if (!FWizard.IsBLensOnly && FMain.PromptCloseActiveData)
        FMain.PromptCloseActiveData();
    const bool hasSeq = FMain.HasSequenceData && FMain.HasSequenceData();
    const bool hasData = FMain.HasActiveData && FMain.HasActiveData();
    int step = dwsLoadSeqData;
    if (hasSeq && FWizard.WizardMode == 3)
        step = dwsSettings;
    else if (hasData || FWizard.IsBLensOnly)
        step = dwsLoadTree;
    // Comes before SetWizardStep, because redrawing a step asks FWizard about its state, such as
    // whether an outgroup is defined. Mode 3 skips this reset.
    if (FWizard.WizardMode != 3)
        FWizard.Reset();
    SetWizardStep(step);
    // Has to follow SetWizardStep, which may tick a mark while drawing: restarting at dwsLoadTree
    // sets mark 0, and this loop clears it again.
    for (int i = 0; i < 5; ++i)
        SetCheck(i, false);
}

// Closing the window by its frame does not run QuitActionExecute, so the host is released and the
// owner told here as well.
void TDatreeWizardForm::closeEvent(QCloseEvent *AEvent)
{
    FWizard.ReleaseCalibrationHost();
    if (FWizard.FromTreeExplorer && OnQuitWizard)
        OnQuitWizard();
    QDialog::closeEvent(AEvent);
}
