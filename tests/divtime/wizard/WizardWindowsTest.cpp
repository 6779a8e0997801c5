// The wizard's window, calibration editor and outgroup dialog driven as a
// user would, over the headless wizard and test answers for the program.
#include "TestFiles.h"
#include "WizardTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/CalibrationsValidator.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "divtime/wizard/ui/DatreeWizardForm.h"
#include "divtime/wizard/ui/DatreeWizardWindowPorts.h"
#include "divtime/wizard/ui/DatreeWizardWindows.h"
#include "divtime/wizard/ui/SelectOutgroupTaxaDlg.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ui/MessageDialogs.h"
#include "launch/run/ResolveUserTree.h"
#include "treecontrol/TreeBox.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The ports of the real windows, except that the main window's data and the
// dialogs that would wait for a user are the test's.
class TFormPorts : public TWizardTestPorts
{
public:
    // Turns null by itself once the editor is destroyed, which is how the tests see that it is
    // gone.
    QPointer<TCalibrationDlg> Editor;
    TDatreeWizard *OpenedFor = nullptr;
    void OpenCalibrationEditor(TDatreeWizard &AWizard, TAnalysisInfo &AInfo, int AKind) override
    {
        // The base call keeps the count of openings; the rest puts up a real editor.
        TWizardTestPorts::OpenCalibrationEditor(AWizard, AInfo, AKind);
        auto *editor = new TCalibrationDlg;
        editor->SetDialogMode(0);
        editor->SetCalibrationType(AKind);
        editor->SetAnalysisInfo(&AInfo);
        // The callbacks hold the wizard by reference, so they must be cut before the wizard goes.
        // CloseCalibrationEditor does that.
        editor->OnCalibrationsAccepted = [&AWizard](const TCalibrations &C) {
            AWizard.CalibrationsAccepted(C);
        };
        editor->OnEditorClosed = [&AWizard] { AWizard.CalibrationsCancelled(); };
        editor->ShowMessage = [this](const QString &T) { Messages << T; };
        editor->show();
        Editor = editor;
        OpenedFor = &AWizard;
    }
    void CloseCalibrationEditor() override
    {
        TWizardTestPorts::CloseCalibrationEditor();
        // The editor may never have been opened, or may already be destroyed; then only the count
        // changes.
        if (Editor) {
            // Deletion is deferred, so the editor lives on until the event loop runs. Cutting both
            // callbacks first keeps it from reporting to a wizard that has been reset or destroyed
            // meanwhile.
            Editor->OnCalibrationsAccepted = nullptr;
            Editor->OnEditorClosed = nullptr;
            Editor->deleteLater();
        }
    }
};

// Wires the form's view of the main window to the same ports the wizard uses, so both see one
// state: data closed through either is closed for the other. The lambdas keep a reference, so the
// ports must outlive the result.
TWizardMainWindow MainOf(TWizardTestPorts &APorts)
{
    TWizardMainWindow main;
    main.EnsureDataForAnalysis = [&APorts] { return APorts.DataOpen; };
    main.HasSequenceData = [&APorts] { return APorts.HasSequenceData(); };
    main.HasActiveData = [&APorts] { return APorts.DataOpen; };
    main.IsCodingNucleotideData = [&APorts] { return APorts.IsCodingNucleotideData(); };
    main.CloseData = [&APorts] { APorts.CloseData(); };
    main.PromptCloseActiveData = [] {};
    main.DataFileName = [&APorts] { return APorts.DataFileName(); };
    return main;
}

// Member order matters: the form is destroyed first, then the wizard it refers to, then the ports
// that both use.
struct TFormRun
{
    TFormPorts Ports;
    TDatreeWizard Wizard{Ports};
    std::unique_ptr<TDatreeWizardForm> Form;

    void Open(TDistTreeDlgOption AKind)
    {
        // What the test sets in Ports has to be set before this call, because the start step
        // follows from it.
        Wizard.SetUpFor(AKind);
        Form = std::make_unique<TDatreeWizardForm>(Wizard, MainOf(Ports));
        Form->ShowMessage = [this](const QString &T) { Ports.Messages << T; };
        // Attached only once the form exists, because the callback dereferences Form. Steps taken
        // inside SetUpFor therefore do not reach the form this way.
        Wizard.OnStepChanged = [this](int S) { Form->SetWizardStep(S); };
        Form->show();
    }
    bool Enabled(const char *AAction) const
    {
        return Form->Action(QString::fromLatin1(AAction))->isEnabled();
    }
    void Click(const char *AButton)
    {
        // Clicks the button instead of triggering its action, so a command that is not live is
        // tried the same way a user would try it.
        QTest::mouseClick(Form->Button(QString::fromLatin1(AButton)), Qt::LeftButton);
    }
};

// The record of the seven-taxon tree with F and G as outgroup, its
// calibrations checked by the real validator.
void SetUpCalibratedRecord(TAnalysisInfo &AInfo)
{
    // A fatal assertion here leaves only this function, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    RegisterCalibrationsValidator();
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick(WizardRootedTree, nullptr, false));
    list->SetOutgroupMembers({"F", "G"});
    // The record takes over the list, so the outgroup is marked before the move; list is empty
    // afterwards.
    AInfo.SetMyOriTreeList(std::move(list));
}

// An editor over that record whose messages and exports the test keeps.
struct TEditorRun
{
    // Declared before the dialog so that it is destroyed after it; the dialog is given its
    // address.
    TAnalysisInfo Info;
    TCalibrationDlg Dlg;
    QStringList Messages, Exported;

    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(SetUpCalibratedRecord(Info));
        // The callbacks go in before the record is set, so a message raised while the dialog takes
        // it in is kept too.
        Dlg.ShowMessage = [this](const QString &T) { Messages << T; };
        Dlg.OpenStringsInTextEditor = [this](const QStringList &L, const QString &) {
            Exported = L;
        };
        Dlg.SetDialogMode(1);
        Dlg.SetAnalysisInfo(&Info);
        Dlg.show();
    }
};

} // namespace

// Each row opens a fresh wizard and checks step, header and panels. The start step depends on both
// mode and data: the ML datree wizard without data begins at loading sequences, while the
// branch-length one begins at the tree.
TEST(DatreeWizardForm, OpensAtTheStartStepOfItsModeWithItsPanels)
{
    struct
    {
        const char *Name;
        TDistTreeDlgOption Kind;
        bool DataOpen, Coding;
        int Step;
        const char *Header;
        QStringList Hidden;
    } cases[] = {
        {"datree with data", dtdoRelTimeML, true, true, dwsLoadTree, "Datree Wizard", {}},
        {"datree without data", dtdoRelTimeML, false, true, dwsLoadSeqData, "Datree Wizard", {}},
        {"branch lengths without data",
         dtdoRelTimeBLens,
         false,
         true,
         dwsLoadTree,
         "Datree Wizard",
         {"LoadSeqDataPanel"}},
        {"corrtest",
         dtdoCorrTestML,
         true,
         true,
         dwsLoadTree,
         "Rate Correlation Test Wizard",
         {"CalibrationsPanel"}},
        {"EP", dtdoEpML, true, true, dwsLoadTree, "EP Calculation Wizard", {"CalibrationsPanel"}},
        {"codons on coding data",
         dtdoMLCodonOmega,
         true,
         true,
         dwsSettings,
         "Codon-by-Codon Selection (Datamonkey)",
         {"CalibrationsPanel", "OutgroupPanel", "LoadTreePanel"}},
        // Reaching the settings step with data that is not coding closes it and starts over.
        {"codons on non-coding data",
         dtdoMLCodonOmega,
         true,
         false,
         dwsLoadSeqData,
         "Codon-by-Codon Selection (Datamonkey)",
         {"CalibrationsPanel", "OutgroupPanel", "LoadTreePanel"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TFormRun run;
        run.Ports.DataOpen = c.DataOpen;
        run.Ports.Coding = c.Coding;
        run.Open(c.Kind);
        EXPECT_EQ(run.Form->WizardStep(), c.Step);
        EXPECT_EQ(run.Form->HeaderText(), QString::fromUtf8(c.Header));
        // isHidden tells whether the panel itself was hidden, whatever its parents' state. Each of
        // the five panels is checked both ways, so one hidden by mistake fails like one left
        // showing.
        for (const char *panel : {"LoadSeqDataPanel", "LoadTreePanel", "OutgroupPanel",
                                  "CalibrationsPanel", "AnalysisSettingsPanel"})
            EXPECT_EQ(run.Form->Panel(QString::fromLatin1(panel))->isHidden(),
                      c.Hidden.contains(panel))
                << panel;
        if (c.Kind == dtdoRelTimeBLens) {
            EXPECT_EQ(run.Form->StepLabel("ChooseSettingsLabel")->text(),
                      QStringLiteral("SET MAX RATE RATIO"));
        }
        if (!c.Coding) {
            // In this row HasSequenceData is true but IsCodingNucleotideData is false. The data is
            // closed once, DataOpen becomes false, and the wizard is back at loading sequences,
            // the step expected above.
            EXPECT_EQ(run.Ports.DataClosed, 1);
            EXPECT_TRUE(run.Ports.Messages.contains(
                QStringLiteral("Codon selection analysis requires protein-coding sequence data")));
        }
    }
}

// HELP, F1 and Ctrl+H open the help page of the wizard's analysis.
TEST(DatreeWizardForm, HelpF1AndCtrlHOpenThePageOfTheWizard)
{
    const std::pair<TDistTreeDlgOption, int> cases[] = {{dtdoRelTimeML, 3093},
                                                        {dtdoMLCodonOmega, 2588}};
    for (const auto &[kind, context] : cases) {
        SCOPED_TRACE(context);
        std::vector<int> opened;
        // The handler is global and writes to a vector local to this pass, so it is taken out
        // again before the pass ends.
        SetHelpContextHandler([&](int AContext) { opened.push_back(AContext); });
        TFormRun run;
        run.Ports.DataOpen = true;
        run.Ports.Coding = true;
        run.Open(kind);
        QTest::mouseClick(run.Form->findChild<QPushButton *>("HelpLabel"), Qt::LeftButton);
        run.Form->activateWindow();
        // Keyboard shortcuts are matched only in the active window, so the keys must wait for
        // activation.
        ASSERT_TRUE(QTest::qWaitForWindowActive(run.Form.get()));
        QTest::keyClick(run.Form.get(), Qt::Key_F1);
        QTest::keyClick(run.Form.get(), Qt::Key_H, Qt::ControlModifier);
        SetHelpContextHandler(nullptr);
        // One entry each for the button, F1 and Ctrl+H; a key handled twice would show as a
        // fourth.
        EXPECT_EQ(opened, (std::vector<int>{context, context, context}));
    }
}

// Walks the branch-length wizard through its steps with every dialog confirmed, checking at each
// stop that the commands of other steps are dead.
TEST(DatreeWizardForm, StepsFollowTheWizardAndOnlyTheCurrentCommandsAreLive)
{
    TFormRun run;
    run.Ports.DataOpen = false;
    // One click on the options button uses up both answers: "abc" is no number, so the box comes
    // up again and gets "25", which becomes the rate ratio.
    run.Ports.TypedTexts = {"abc", "25"};
    run.Open(dtdoRelTimeBLens);
    EXPECT_EQ(run.Form->StatusText(), QStringLiteral("Ready to load a tree file"));
    EXPECT_FALSE(run.Enabled("SpecifyOutgroupTaxaAction"));
    Keep(*run.Form, QStringLiteral("blens_step0"));
    run.Click("LoadTreeBtn");
    EXPECT_EQ(run.Form->WizardStep(), dwsOutgroup);
    // The checks are counted from 0, and loading the tree sets the one at index 1.
    EXPECT_TRUE(run.Form->IsChecked(1));
    Keep(*run.Form, QStringLiteral("blens_step2"));
    EXPECT_FALSE(run.Enabled("LoadTreeAction"));
    // A click on a command that is not live does nothing.
    run.Click("AnalysisOptionsBtn");
    // InputText records each prompt before answering, so an empty list proves the click did not
    // get as far as the input box.
    EXPECT_TRUE(run.Ports.Prompts.empty());
    run.Click("SpecifyOutgroupBtn");
    EXPECT_EQ(run.Form->WizardStep(), dwsCalibrations);
    // Calibrations are optional here, so SKIP leads on to the settings step without any.
    EXPECT_TRUE(run.Enabled("SkipAction"));
    run.Click("SkipBtn");
    EXPECT_EQ(run.Form->WizardStep(), dwsSettings);
    run.Click("AnalysisOptionsBtn");
    EXPECT_EQ(run.Form->WizardStep(), dwsLaunch);
    EXPECT_DOUBLE_EQ(run.Wizard.AnalysisInfo()->MaxRateRatio, 25.0);
    EXPECT_TRUE(run.Enabled("LaunchAnalysisAction"));
    // RESET starts over with every check cleared.
    QTest::mouseClick(run.Form->Button("ResetLabel"), Qt::LeftButton);
    EXPECT_EQ(run.Form->WizardStep(), dwsLoadTree);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(run.Form->IsChecked(i)) << i;
    // The wizard has let go of the record itself, so neither the tree nor the ratio of 25 carries
    // over.
    EXPECT_EQ(run.Wizard.AnalysisInfo(), nullptr);
    EXPECT_TRUE(run.Ports.Launches.empty());
}

TEST(DatreeWizardForm, CancelledOutgroupKeepsTheStepWithItsMessageAndLaunchesNothing)
{
    TFormRun run;
    run.Ports.DataOpen = false;
    run.Open(dtdoRelTimeBLens);
    run.Click("LoadTreeBtn");
    // From here on the outgroup dialogs of the ports answer false, whichever of them the wizard
    // asks.
    run.Ports.ConfirmDialogs = false;
    run.Click("SpecifyOutgroupBtn");
    EXPECT_EQ(run.Form->WizardStep(), dwsOutgroup);
    // The whole list is compared, so the refusal must be reported exactly once and nothing else
    // may have been said before.
    EXPECT_EQ(run.Ports.Messages,
              QStringList{"An outgroup must be defined for the datree analysis"});
    // CANCEL ends the wizard with nothing started.
    QTest::mouseClick(run.Form->Button("CancelLabel"), Qt::LeftButton);
    EXPECT_FALSE(run.Form->isVisible());
    EXPECT_TRUE(run.Ports.Launches.empty());
}

// Resets while the calibration editor is open. The second pass also destroys the form, wizard and
// ports right after the reset, while the editor's deferred deletion is still pending.
TEST(DatreeWizardForm, ResetDuringTheCalibrationStepLeavesNothingBehind)
{
    for (bool destroyWizard : {false, true}) {
        SCOPED_TRACE(destroyWizard);
        auto run = std::make_unique<TFormRun>();
        // An outgroup already in the data lets the wizard pass over the outgroup step, so loading
        // the tree leads straight to calibrations.
        run->Ports.DataOutgroup = {"F", "G"};
        run->Open(dtdoRelTimeML);
        run->Click("LoadTreeBtn");
        ASSERT_EQ(run->Form->WizardStep(), dwsCalibrations);
        run->Click("SpecifyCalibrationsBtn");
        // A copy outside the run, so it can still be read after the run is destroyed.
        QPointer<TCalibrationDlg> editor = run->Ports.Editor;
        ASSERT_TRUE(editor);
        // With an editor already up the command is dead, so a second one cannot be opened beside
        // it.
        EXPECT_FALSE(run->Enabled("SpecifyCalibrationsAction"));
        QTest::mouseClick(run->Form->Button("ResetLabel"), Qt::LeftButton);
        if (destroyWizard)
            run.reset();
        // Gives the event loop time to carry out the deferred deletion; checked at once, the
        // editor would still be there.
        QTest::qWait(200);
        EXPECT_FALSE(editor) << "the editor outlived the reset";
        if (run) {
            EXPECT_EQ(run->Form->WizardStep(), dwsLoadTree);
            // The ports can be asked only in the pass that kept them. One closing means the reset
            // ended the editor exactly once.
            EXPECT_EQ(run->Ports.EditorsClosed, 1);
        }
    }
}

// The two ways out of the editor: finishing hands its calibrations to the wizard, which moves to
// the settings, while closing leaves the wizard at the calibration step with none.
TEST(DatreeWizardForm, FinishedCalibrationsMoveTheWizardOnAndQuitComesBack)
{
    RegisterCalibrationsValidator();
    for (bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        TFormRun run;
        run.Ports.DataOutgroup = {"F", "G"};
        run.Open(dtdoRelTimeML);
        run.Click("LoadTreeBtn");
        run.Click("SpecifyCalibrationsBtn");
        TCalibrationDlg *editor = run.Ports.Editor;
        ASSERT_TRUE(editor);
        Keep(*run.Form, QStringLiteral("datree_step3"));
        if (finish) {
            // A new calibration already has A as its first taxon, so choosing C gives the pair A
            // and C, with times from 10 to 20.
            editor->NewCalibration();
            editor->TaxonBComboBox()->setCurrentText(QStringLiteral("C"));
            editor->DivergenceTimeEdit()->setText(QStringLiteral("10"));
            editor->MaxDivTimeEdit()->setText(QStringLiteral("20"));
            Keep(*editor, QStringLiteral("calibration_editor"));
            editor->CreateDatreeActionExecute();
        } else {
            editor->CloseActionExecute();
        }
        EXPECT_EQ(run.Form->WizardStep(), finish ? dwsSettings : dwsCalibrations);
        // Fatal on a mismatch, because the checks below read calibration 0. The messages are
        // printed to show why the editor may have refused.
        ASSERT_EQ(run.Wizard.Calibrations().Count(), finish ? 1 : 0)
            << run.Ports.Messages.join('|').toStdString();
        if (finish) {
            EXPECT_DOUBLE_EQ(run.Wizard.Calibrations().GetCalibration(0)->MinTime, 10.0);
            EXPECT_DOUBLE_EQ(run.Wizard.Calibrations().GetCalibration(0)->MaxTime, 20.0);
        }
        // The editor goes only when the event loop runs, so its pointer is checked after a short
        // wait, for finishing and quitting alike.
        QTest::qWait(50);
        EXPECT_FALSE(run.Ports.Editor);
    }
}

// Each row edits a fresh dialog over the same record and then tries to finish. A refusal must give
// one message and leave the accepted callback uncalled.
TEST(CalibrationDlg, RefusalsShowTheirMessageFocusTheFieldAndHandNothingOver)
{
    TAnalysisInfo info;
    ASSERT_NO_FATAL_FAILURE(SetUpCalibratedRecord(info));
    struct
    {
        const char *Name;
        std::function<void(TCalibrationDlg &)> Edit;
        QString Message; // prefix
    } cases[] = {
        {"max below min",
         [](TCalibrationDlg &D) {
             D.NewCalibration();
             D.TaxonBComboBox()->setCurrentText("B");
             D.DivergenceTimeEdit()->setText("10");
             D.MaxDivTimeEdit()->setText("5");
         },
         "If providing Max and Min Divergence Time values"},
        {"contradicting",
         [](TCalibrationDlg &D) {
             // In the tree, A and B meet below the node where E joins them. That older node gets
             // at most 40 and the younger one at least 60, which no dating can satisfy, although
             // each calibration is fine by itself.
             D.NewCalibration();
             D.TaxonBComboBox()->setCurrentText("E");
             D.MaxDivTimeEdit()->setText("40");
             D.NewCalibration();
             D.TaxonBComboBox()->setCurrentText("B");
             D.DivergenceTimeEdit()->setText("60");
         },
         "Calibration(s) are invalid."},
        {"none", [](TCalibrationDlg &) {},
         "Please create at least one calibration constraint or close this window to abort the "
         "operation"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TCalibrationDlg dlg;
        QStringList messages;
        int accepted = 0;
        dlg.ShowMessage = [&](const QString &T) { messages << T; };
        dlg.OnCalibrationsAccepted = [&](const TCalibrations &) { ++accepted; };
        dlg.SetDialogMode(1);
        dlg.SetAnalysisInfo(&info);
        dlg.show();
        c.Edit(dlg);
        dlg.CreateDatreeActionExecute();
        ASSERT_EQ(messages.size(), 1);
        // Only the start is compared, so a message may go on with details of the calibrations
        // concerned.
        EXPECT_TRUE(messages[0].startsWith(c.Message)) << messages[0].toStdString();
        EXPECT_EQ(accepted, 0);
    }
}

// Export checks every checked calibration, not only the one shown: a file
// the editor writes can be read back.
TEST(CalibrationDlg, ExportRefusesACheckedCalibrationThatIsNotShown)
{
    // Makes a faulty calibration, minimum 10 and maximum 5, then a good one on top, so that the
    // fault is no longer in the fields when the export starts.
    TEditorRun run;
    ASSERT_NO_FATAL_FAILURE(run.Open());
    TCalibrationDlg &dlg = run.Dlg;
    QStringList &messages = run.Messages, &exported = run.Exported;
    dlg.NewCalibration();
    dlg.TaxonBComboBox()->setCurrentText("B");
    dlg.DivergenceTimeEdit()->setText("10");
    dlg.MaxDivTimeEdit()->setText("5");
    dlg.NewCalibration();
    dlg.TaxonBComboBox()->setCurrentText("E");
    dlg.DivergenceTimeEdit()->setText("20");
    // Guards the setup: the good calibration, row 1, must be the one shown, or the test would
    // prove nothing about the hidden row 0.
    ASSERT_EQ(dlg.CurrentList()->currentRow(), 1);
    dlg.ExportCalibrationDataActionExecute();
    // The refusal covers the whole export; the good calibration is not written alone.
    EXPECT_TRUE(exported.isEmpty()) << exported.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("If providing Max and Min Divergence Time")))
        << messages[0].toStdString();
    // The calibration at fault is shown.
    EXPECT_EQ(dlg.CurrentList()->currentRow(), 0);
    // The 5 typed above comes back as "5.00", since a calibration that is shown again has its
    // times written with two decimals.
    EXPECT_EQ(dlg.MaxDivTimeEdit()->text(), QStringLiteral("5.00"));

    // Once mended, both are exported.
    dlg.MaxDivTimeEdit()->setText("50");
    dlg.ExportCalibrationDataActionExecute();
    // With 10 to 50 for A and B and at least 20 for A and E, the two agree, and each gives one
    // line.
    EXPECT_EQ(exported.size(), 2);
}

// A label typed into the editor before the taxa still names the node found
// from them, and the export gives it as the MRCA.
TEST(CalibrationDlg, MrcaLabelTypedFirstNamesTheNodeInTheExport)
{
    TEditorRun run;
    ASSERT_NO_FATAL_FAILURE(run.Open());
    TCalibrationDlg &dlg = run.Dlg;
    QStringList &messages = run.Messages, &exported = run.Exported;
    dlg.NewCalibration();
    // Only the first taxon is set at this point, so the label has to wait until choosing E settles
    // the node.
    dlg.MrcaNameEdit()->setText("Ingroup");
    dlg.TaxonBComboBox()->setCurrentText("E");
    dlg.DivergenceTimeEdit()->setText("30");
    dlg.MaxDivTimeEdit()->setText("40");
    // Compared as standard strings so that a failure prints the status text readably.
    EXPECT_EQ(dlg.statusBar()->currentMessage().toStdString(), "");
    dlg.ExportCalibrationDataActionExecute();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(exported.size(), 1);
    // The times follow this prefix and are left out of the comparison. TaxonA is A although the
    // test did not choose it.
    EXPECT_TRUE(exported[0].startsWith(QStringLiteral("!MRCA='Ingroup' TaxonA='A' TaxonB='E'")))
        << exported[0].toStdString();
}

// With the last calibration deleted there is nothing to choose taxa for.
TEST(CalibrationDlg, DeletingTheLastCalibrationClearsAndDisablesTheTaxonChoices)
{
    TAnalysisInfo info;
    ASSERT_NO_FATAL_FAILURE(SetUpCalibratedRecord(info));
    TCalibrationDlg dlg;
    // Answers the question asked on removal; otherwise a message box would wait for a user.
    dlg.AskOkCancel = [](const QString &) { return true; };
    dlg.SetAnalysisInfo(&info);
    dlg.show();
    dlg.NewCalibration();
    dlg.TaxonBComboBox()->setCurrentText("B");
    // Checked while a calibration exists, so that the disabled boxes below are a change and not
    // their state from the start.
    ASSERT_TRUE(dlg.TaxonAComboBox()->isEnabled());
    dlg.RemoveCalibration();
    EXPECT_EQ(dlg.CurrentList()->count(), 0);
    for (QComboBox *box : {dlg.TaxonAComboBox(), dlg.TaxonBComboBox()}) {
        // An index of -1 is a combo box with nothing chosen, so no taxon of the removed
        // calibration stays on display.
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_FALSE(box->isEnabled());
    }
}

// F1 and the Help menu's Ctrl+H open the calibration editor's page of the help.
TEST(CalibrationDlg, F1AndCtrlHOpenTheEditorsHelpPage)
{
    std::vector<int> opened;
    SetHelpContextHandler([&](int AContext) { opened.push_back(AContext); });
    // No record is set: help has to work in an editor that has no tree yet.
    TCalibrationDlg dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_F1);
    QTest::keyClick(&dlg, Qt::Key_H, Qt::ControlModifier);
    SetHelpContextHandler(nullptr);
    // One opening for each key, both with the same page.
    EXPECT_EQ(opened, (std::vector<int>{3095, 3095}));
    QAction *help = dlg.Action(QStringLiteral("HelpAction"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->toolTip(), QStringLiteral("Display help for using this dialog"));
}

// Takes one calibration from a file through the dialog and out again by the export, so reading and
// writing are checked against each other.
TEST(CalibrationDlg, ImportsAFileAndShowsItsCalibrations)
{
    TAnalysisInfo info;
    ASSERT_NO_FATAL_FAILURE(SetUpCalibratedRecord(info));
    QTemporaryDir dir;
    const QString file = dir.filePath("cal.txt");
    {
        // The inner block closes the file before the import, so the line is on disk when the
        // dialog reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&out) << "!MRCA='ab' TaxonA='A' TaxonB='B' MinTime=3 MaxTime=4\n";
    }
    TCalibrationDlg dlg;
    QStringList exported;
    dlg.OpenStringsInTextEditor = [&](const QStringList &L, const QString &) { exported = L; };
    dlg.SetAnalysisInfo(&info);
    dlg.show();
    dlg.ImportFile(file);
    ASSERT_EQ(dlg.CurrentList()->count(), 1);
    // The file's 3 and 4 appear with two decimals, which shows that the imported calibration is
    // also the one on display.
    EXPECT_EQ(dlg.DivergenceTimeEdit()->text(), QStringLiteral("3.00"));
    EXPECT_EQ(dlg.MaxDivTimeEdit()->text(), QStringLiteral("4.00"));
    dlg.ExportCalibrationDataActionExecute();
    ASSERT_EQ(exported.size(), 1);
    EXPECT_TRUE(exported[0].contains(QStringLiteral("TaxonA='A' TaxonB='B'")))
        << exported[0].toStdString();
}

// Moves names by selection, then by a group file, then starts over, all on one dialog, so each
// part builds on the lists left by the one before.
TEST(SelectOutgroupTaxaDlg, MovesSelectedNamesAndImportsAGroupFile)
{
    TSelectOutgroupTaxaDlg dlg;
    QStringList messages;
    dlg.ShowMessage = [&](const QString &T) { messages << T; };
    dlg.SetTaxa({"A", "B", "C", "D"});
    // Rows count from 0, so rows 1 and 3 are B and D. Both are selected before the move and go
    // together, leaving A and C.
    dlg.IngroupListBox()->item(1)->setSelected(true);
    dlg.IngroupListBox()->item(3)->setSelected(true);
    dlg.MoveLeftActionExecute();
    EXPECT_EQ(dlg.OutgroupTaxa(), (QStringList{"B", "D"}));
    EXPECT_EQ(dlg.IngroupListBox()->count(), 2);

    QTemporaryDir dir;
    const QString file = dir.filePath("groups.txt");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
        // A is still in the ingroup and Z is no taxon of this dialog, so the file holds one usable
        // line and one bad one.
        QTextStream(&out) << "A=outgroup\nZ=outgroup\n";
    }
    dlg.ImportGroupsFile(file);
    // A is added behind B and D: the import extends the outgroup instead of replacing it, and the
    // unknown Z does not undo it.
    EXPECT_EQ(dlg.OutgroupTaxa(), (QStringList{"B", "D", "A"}));
    EXPECT_EQ(messages, QStringList{"Oh no! An error has occurred: Unknown taxon name found: Z"});
    // The next run starts empty.
    dlg.SetTaxa({"A", "B"});
    EXPECT_EQ(dlg.OutgroupListBox()->count(), 0);
}

// Checks the order of destruction in which the parent window goes before the ports that made a
// dialog for it.
TEST(DatreeWizardWindowPorts, DialogsOfAWindowThatWentFirstAreNotFreedTwice)
{
    TWizardMainWindow main;
    TDatreeWizardWindowPorts ports(main, nullptr);
    {
        // The inner block destroys the window first. Qt deletes a widget's children with it, so a
        // dialog parented to this window is gone by the time the ports are destroyed.
        QWidget form;
        ports.SetParent(&form);
        // Stands in for running the dialog modally: it does the user's part directly, and the
        // result counts as OK or Cancel.
        ports.RunDialog = [](QDialog &D) {
            auto *dlg = qobject_cast<TSelectOutgroupTaxaDlg *>(&D);
            // A dialog of another type is turned down, which makes the choice fail and the test
            // with it.
            if (!dlg)
                return false;
            dlg->IngroupListBox()->item(0)->setSelected(true);
            dlg->MoveLeftActionExecute();
            return true;
        };
        QStringList outgroup, ingroup;
        ASSERT_TRUE(ports.ChooseOutgroupTaxa({"A", "B", "C", "D"}, outgroup, ingroup));
        EXPECT_EQ(outgroup, QStringList{"A"});
        EXPECT_EQ(ingroup, (QStringList{"B", "C", "D"}));
    }
    // The window and its dialog are gone; the ports end without touching them.
}

namespace {

// The tree windows' side of settling a user tree, answered by the test.
class TScriptedTreeResolver : public IUserTreeResolver
{
public:
    // Cancels unless a test says otherwise.
    TAnswer Answer = CancelAnalysis;
    QString EditedNewick;
    QStringList Questions;
    bool AutomaticOffered = false;
    QStringList EditorNames;
    TAnswer AskHowToResolve(const QString &ACaption, const QString &, bool AOfferAutomatic) override
    {
        Questions << ACaption;
        // Accumulated over the questions, so one offer of automatic pruning stays visible even if
        // a later question makes none.
        AutomaticOffered = AutomaticOffered || AOfferAutomatic;
        return Answer;
    }
    bool EditUserTree(const QString &AFileName, const QStringList &ANames, TRuntimeProgress *,
                      QString &ANewick, QString &ATreeFile, QStringList &, bool &AEdited) override
    {
        // Keeps the names offered to the editor, so a test can check that only the taxa in use
        // were passed.
        EditorNames = ANames;
        ANewick = EditedNewick;
        ATreeFile = AFileName;
        AEdited = true;
        // An empty tree plays an editor closed without OK, so AEdited counts only when the result
        // is true.
        return !EditedNewick.isEmpty();
    }
};

} // namespace

// Loads a file with one taxon too many and lets the scripted resolver settle it in three ways.
// Only an edited tree loads; closing the editor and cancelling the question both fail with the
// same message.
TEST(DatreeWizardWindowPorts, ATreeWithTaxaNotInUseGoesToTheTopologyEditorOrTheStepFails)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("extra.nwk"));
    // X is the extra taxon. The label 'ab' gives the tree an interior name, which the note on lost
    // labels is about.
    WriteFileBytes(file, "(((A:1,B:1)'ab':1,X:2):1,C:3);");
    const struct
    {
        const char *Name;
        IUserTreeResolver::TAnswer Answer;
        QString Edited; // the editor's tree; empty: closed without OK
        bool Loaded;
        QString Messages;
    } cases[] = {
        {"edited", IUserTreeResolver::UseTopologyEditor, QStringLiteral("((A:1,B:1):1,C:3);"), true,
         QStringLiteral("Note - Unused taxa were pruned from the tree. During this process, all "
                        "internal node labels in the tree were lost\r\n")},
        {"editor closed", IUserTreeResolver::UseTopologyEditor, QString(), false,
         QStringLiteral("Oh no! An error has occurred: failed to parse tree file\r\n")},
        {"cancelled", IUserTreeResolver::CancelAnalysis, QString(), false,
         QStringLiteral("Oh no! An error has occurred: failed to parse tree file\r\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedTreeResolver resolver;
        resolver.Answer = c.Answer;
        resolver.EditedNewick = c.Edited;
        // The resolver is global, while this one lives for a single pass. The previous one is kept
        // and put back straight after the load, before any check.
        IUserTreeResolver *before = SetUserTreeResolver(&resolver);
        TDatreeWizardWindowPorts ports(TWizardMainWindow{}, nullptr);
        ports.AskTreeFile = [&file] { return file; };
        TAnalysisInfo info;
        // X is in the data but not in use.
        info.MyTaxaNames = std::make_unique<QStringList>(QStringList{"A", "B", "C", "X"});
        for (const QString &name : {"A", "B", "C"}) {
            TOtuInfo otu;
            otu.Name = name;
            info.MyUsedOtuInfos.push_back(otu);
        }
        QString messages;
        // Both the question and the editor run inside this call, answered by the resolver, so
        // nothing waits for a user.
        EXPECT_EQ(ports.LoadUserTree(info, messages), c.Loaded);
        SetUserTreeResolver(before);
        EXPECT_EQ(messages, c.Messages);
        // The tree is never cut down behind the user's back.
        EXPECT_EQ(resolver.Questions, QStringList{QStringLiteral("Taxa Name Mismatch")});
        EXPECT_FALSE(resolver.AutomaticOffered);
        // The remaining checks need a loaded tree, which the two failing rows do not have.
        if (!c.Loaded)
            continue;
        EXPECT_EQ(resolver.EditorNames, (QStringList{"A", "B", "C"}));
        // X is gone from the tree's own names as well, so they match the taxa in use one for one.
        EXPECT_EQ(info.MyOriTreeList()->OTUNames, (QStringList{"A", "B", "C"}));
        // The record still names the file the user chose, even though its tree is the edited one.
        EXPECT_EQ(info.UserTreeFile, file);
    }
}

namespace {

// The taxa below child AChild (0 or 1) of the root of the list's first tree.
QStringList RootSide(const TTreeList &AList, int AChild)
{
    // Nodes below n are taxa, and interior node i is stored at i - n. A rooted tree of n taxa has
    // n - 1 interior nodes with the root last, at n - 2: for seven taxa that is entry 5, node 12.
    const TTreeData &T = *AList.Items(0);
    const int n = T.NoOfOTUs();
    QStringList names;
    // A named std::function, because the lambda calls itself for both descendants.
    std::function<void(int)> below = [&](int ANode) {
        if (ANode < n) {
            names << AList.OTUNames.value(ANode);
            return;
        }
        below(T.NodeArray(ANode - n).des1);
        below(T.NodeArray(ANode - n).des2);
    };
    const TNodeInfo &root = T.NodeArray(n - 2);
    below(AChild == 0 ? root.des1 : root.des2);
    // Sorted, so the result can be compared whatever order the branches are drawn in.
    names.sort();
    return names;
}

// Adds the branch above each node except the root, which is numbered last. Seven taxa have nodes 0
// to 12, so j runs from 0 to 11.
double TreeLength(const TTreeList &AList)
{
    double sum = 0.0;
    for (int j = 0; j <= 2 * AList.NoOfOTUs() - 3; ++j)
        sum += AList.Items(0)->BLen(j);
    return sum;
}

} // namespace

// Runs the real explorer modally while timers play the user, then checks that a confirmed pick
// comes back in the caller's trees and that any other ending leaves them as they were.
TEST(DatreeWizardWindowPorts, OutgroupPickedInTheExplorerComesBackRootedOnIt)
{
    struct
    {
        const char *Name;
        // Taxa count from 1 here, in the order the tree names them, so 5 is E.
        int Branch; // the branch clicked (above this taxon), 0 none
        const char *Button;
        QMessageBox::StandardButton Answer; // to the rooting question
        bool Picked;
        QStringList Outgroup;
    } cases[] = {
        {"confirmed as shown", 0, "RootingDoneButton", QMessageBox::Yes, true, {"F", "G"}},
        {"confirmed after rooting on E", 5, "RootingDoneButton", QMessageBox::Yes, true, {"E"}},
        {"rooted, then the question cancelled",
         5,
         "RootingDoneButton",
         QMessageBox::Cancel,
         false,
         {}},
        {"cancelled", 0, "RootingCancelButton", QMessageBox::Yes, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TDatreeWizardWindowPorts ports(TWizardMainWindow{}, nullptr);
        TTreeList trees;
        ASSERT_TRUE(trees.ImportFromNewick(WizardRootedTree, nullptr, false));
        // The tree as text, lengths included, to compare with after a cancelled pick.
        const QString before = trees.OutputNewickTree(0, true, false, 0.0);
        QStringList questions;
        // Both start at the failing value, so the checks below also fail if the explorer's part
        // does not run.
        bool modal = false, captionShown = true;
        // The rooting question is answered whenever it is up.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // The question runs its own event loop and blocks the code that raised it, so only a
            // timer can answer it. Ticks that find another window, or none, do nothing.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                questions << box->text();
                box->button(c.Answer)->click();
            }
        });
        answer.start(20);
        // The user's part, once the explorer runs modally.
        QTimer::singleShot(0, [&] {
            // Queued before the pick starts, this runs only once an event loop does, which is the
            // explorer's own. By then the explorer is the active modal window.
            auto *explorer = qobject_cast<TTreeViewForm *>(QApplication::activeModalWidget());
            if (!explorer) {
                ADD_FAILURE() << "no explorer is running modally";
                return;
            }
            modal = true;
            captionShown = explorer->CaptionVisible();
            Keep(*explorer, QStringLiteral("outgroup_explorer"));
            if (c.Branch > 0) {
                TTreeControlView *view = explorer->CurrentView();
                TTreeBox &T = *explorer->Model().Tree();
                // The branch point is given in canvas coordinates, while a click needs a position
                // in the viewport, so the scroll offset is taken off.
                const QPoint scroll(view->CanvasLeft(), view->CanvasTop());
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  DrawnBranchPoint(T, view->DrawState(), c.Branch) - scroll);
                // Lets the view handle the click and root the tree before the button is pressed.
                QTest::qWait(50);
            }
            // With the done button this click does not return until the rooting question is
            // closed, which the repeating timer sees to.
            explorer->findChild<QPushButton *>(QLatin1String(c.Button))->click();
        });
        QStringList outgroup;
        EXPECT_EQ(ports.PickOutgroupInExplorer(trees, outgroup), c.Picked);
        // Stopped as soon as the pick returns, so it cannot press buttons in a later window.
        answer.stop();
        EXPECT_TRUE(modal);
        EXPECT_FALSE(captionShown) << "the pick shows no caption";
        // Confirming asks once and cancelling asks nothing, so a repeated question would fail
        // here.
        EXPECT_EQ(questions.size(),
                  QLatin1String(c.Button) == QLatin1String("RootingDoneButton") ? 1 : 0);
        for (const QString &q : questions)
            EXPECT_EQ(q, QString::fromUtf8(RootingConfirmText));
        EXPECT_EQ(outgroup, c.Outgroup);
        if (!c.Picked) {
            // This also covers the row where the tree was already rooted on E in the explorer:
            // that change must not reach the caller's trees.
            EXPECT_EQ(trees.OutputNewickTree(0, true, false, 0.0), before)
                << "a cancelled pick changes nothing";
            continue;
        }
        ASSERT_EQ(trees.NoOfTrees(), 1);
        EXPECT_TRUE(trees.isRooted);
        EXPECT_TRUE(trees.isBLen());
        // Rooting on E joins the two branches of 1 at the old root into one of 2 and splits E's
        // branch of 2, so the total stays 13.
        EXPECT_DOUBLE_EQ(TreeLength(trees), 13.0) << "re-rooting keeps the branch lengths";
        // The outgroup is one side of the root, flagged in the trees.
        const QStringList sides[] = {RootSide(trees, 0), RootSide(trees, 1)};
        // Either child of the root may hold the outgroup, so both sides are accepted.
        EXPECT_TRUE(sides[0] == c.Outgroup || sides[1] == c.Outgroup)
            << sides[0].join(',').toStdString() << " | " << sides[1].join(',').toStdString();
        EXPECT_EQ(trees.NoOfOutgroupMembers(0), c.Outgroup.size());
    }
}

// Sets up the wizard the way a tree explorer does, on the explorer's own record and tree, and
// follows it from the start step to launch and cancel, with the explorer's part played by
// counters.
TEST(DatreeWizardFromExplorer, OpensAtTheOutgroupOrCalibrationStepAndHandsTheRunToTheExplorer)
{
    // A global flag, so its value is saved here and put back at the end for the tests that follow.
    const bool developer = IsDeveloper;
    IsDeveloper = false;
    struct
    {
        const char *Name;
        QStringList Outgroup; // already marked in the explorer's tree
        int Start;
    } cases[] = {
        {"tree without an outgroup", {}, dwsOutgroup},
        {"tree with an outgroup", {"F", "G"}, dwsCalibrations},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TAnalysisInfo info; // the explorer's
        TTreeList trees;
        ASSERT_TRUE(trees.ImportFromNewick(WizardRootedTree, nullptr, false));
        // An empty list leaves the tree without an outgroup, which is the first row.
        trees.SetOutgroupMembers(c.Outgroup);
        QStringList groupLines, said;
        int calibrationRequests = 0, launches = 0, quits = 0;
        // The wizard and its window as an explorer sets them up.
        TDatreeWizardWindowPorts ports(TWizardMainWindow{}, nullptr);
        ports.OnMessage = [&](const QString &T) { said << T; };
        // The branch to (F,G), the root's second cluster, picked in the tree view.
        ports.RunOutgroupExplorer = [](TTreeViewForm &) { return 1; };
        TDatreeWizard wizard(ports);
        wizard.SetUpFromTreeExplorer(&info, trees);
        wizard.OnSpecifyCalibrations = [&] { ++calibrationRequests; };
        wizard.OnGroupsChanged = [&](const QStringList &L) { groupLines = L; };
        // The window gets an empty main window, since record and tree come from the explorer and
        // not from open data.
        TDatreeWizardForm form(wizard, TWizardMainWindow{});
        // The ports are made before the form because the wizard needs them, so they learn of their
        // parent window only now.
        ports.SetParent(&form);
        wizard.OnStepChanged = [&form](int S) { form.SetWizardStep(S); };
        form.OnLaunchAnalysis = [&] { ++launches; };
        form.OnQuitWizard = [&] { ++quits; };
        form.show();
        // The start step is chosen here from the outgroup mark, not by SetUpFor as in the other
        // tests.
        form.SetWizardStep(wizard.IsOutgroupDefined() ? dwsCalibrations : dwsOutgroup);
        EXPECT_FALSE(form.Action("ResetAction")->isVisible());
        ASSERT_EQ(form.WizardStep(), c.Start);
        Keep(form, QStringLiteral("explorer_start_") + QString::number(c.Start));
        // A lambda so that the state is read afresh each time, before and after the outgroup step.
        auto outgroupLive = [&] { return form.Action("SpecifyOutgroupTEAction")->isEnabled(); };
        if (c.Start == dwsOutgroup) {
            EXPECT_TRUE(outgroupLive());
            QTest::mouseClick(form.Button("SpecifyOutgroupTEBtn"), Qt::LeftButton);
            ASSERT_EQ(form.WizardStep(), dwsCalibrations) << said.join('\n').toStdString();
            EXPECT_EQ(groupLines, (QStringList{"F=outgroup", "G=outgroup"}))
                << "the explorer hears of the new outgroup";
        }
        // Two members in both rows: F and G were either picked just now or marked from the start.
        EXPECT_EQ(wizard.ExplorerTreeList()->NoOfOutgroupMembers(0), 2);
        // The explorer's tree keeps its outgroup: the outgroup commands stay dead.
        EXPECT_FALSE(outgroupLive());
        QTest::mouseClick(form.Button("SpecifyCalibrationsBtn"), Qt::LeftButton);
        EXPECT_EQ(calibrationRequests, 1) << "the explorer's own editor is asked";
        // The request is only passed on, so the wizard stays where it is until the explorer
        // answers or the user skips.
        EXPECT_EQ(form.WizardStep(), dwsCalibrations);
        QTest::mouseClick(form.Button("SkipBtn"), Qt::LeftButton);
        // SKIP leads directly to the launch here, with no settings step in between as there is in
        // the branch-length wizard.
        ASSERT_EQ(form.WizardStep(), dwsLaunch);
        QTest::mouseClick(form.Button("LaunchBtn"), Qt::LeftButton);
        EXPECT_EQ(launches, 1);
        // The same object and not a copy, so the explorer finds the wizard's results in its own
        // record.
        EXPECT_EQ(wizard.AnalysisInfo(), &info);
        EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        QTest::mouseClick(form.Button("CancelLabel"), Qt::LeftButton);
        // Counted over both the launch and the cancel, so launching alone must not have quit as
        // well.
        EXPECT_EQ(quits, 1) << "the explorer takes its tree back once";
        EXPECT_FALSE(form.isVisible());
    }
    IsDeveloper = developer;
}

// The title names the tree file; one too long for the window is shortened in the middle.
TEST(CalibrationDlg, TitleNamesTheTreeFileShortenedWhenTooWide)
{
    TCalibrationDlg dlg;
    // A fixed width, so that the limit checked at the end is known.
    dlg.resize(945, 863);
    dlg.UpdateCaption(QStringLiteral("/data/dated.nwk"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Calibration Editor - /data/dated.nwk"));
    // 316 characters in all, far too wide for a window of 945 pixels.
    const QString deep =
        QStringLiteral("/data/") + QString(300, QLatin1Char('x')) + QStringLiteral("/dated.nwk");
    dlg.UpdateCaption(deep);
    const QString title = dlg.windowTitle();
    // The leading words give way first, to leave the room to the path.
    EXPECT_FALSE(title.startsWith(QStringLiteral("Calibration Editor")));
    EXPECT_TRUE(title.startsWith(QStringLiteral("/data/"))) << title.toStdString();
    // With both the first folder and the file name kept, the cut can only have been made in
    // between.
    EXPECT_TRUE(title.endsWith(QStringLiteral("dated.nwk"))) << title.toStdString();
    // Measured in the status bar's font, the title has to stay within 905 pixels, leaving 40 of
    // the window's width free.
    EXPECT_LE(QFontMetrics(dlg.statusBar()->font()).horizontalAdvance(title), 945 - 40);
}
