// The divergence-time wizard from the main window's RelTime action to the
// timetree explorer, driven as a user would on a simulated alignment with
// two calibrations, its times set against the engine's own run.
#include "app/ui/ProtoDataTypeDlg.h"
#include "app/ui/VexaForm.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/CalibrationsValidator.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/wizard/DatreeWizard.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "divtime/wizard/ui/DatreeWizardForm.h"
#include "divtime/wizard/ui/DatreeWizardWindowPorts.h"
#include "divtime/wizard/ui/DatreeWizardWindows.h"
#include "divtime/wizard/ui/SelectOutgroupTaxaDlg.h"
#include "launch/AnalysisPrefModel.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ThreadTerminators.h"
#include "launch/ui/AnalysisPrefDlg.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/present/ui/ResultPageWindow.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeViewModel.h"
#include "treewindows/ui/TreeViewForm.h"

#include "MainWindowTestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <map>
#include <set>

namespace {

QString WizardData(const QString &AName)
{
    return Fixture(QStringLiteral("divtime/wizard/") + AName);
}

// Each step as the user saw it, kept with the test output.
void Keep(QWidget &AWindow, const QString &AName)
{
    const QString folder = QStringLiteral(VEXA_TEST_OUTPUT_DIR "/datree_wizard_run");
    QDir().mkpath(folder);
    // Pending layout and paint events run first, or the picture could show the window before its
    // latest change. Timers that are due may fire here too.
    QApplication::processEvents();
    EXPECT_TRUE(AWindow.grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")))
        << AName.toStdString();
}

// Hidden explorers are left out. Callers must not rely on the order of the list: with several
// explorers open, they find a new one by comparing with those they already know.
QList<TTreeViewForm *> ShownExplorers()
{
    QList<TTreeViewForm *> shown;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *form = qobject_cast<TTreeViewForm *>(w); form && form->isVisible())
            shown << form;
    return shown;
}

// Answers the first modal window of type T to open over whatever is modal
// now (the wizard's window); gives up after ten seconds.
template <class T> void AnswerModalOf(std::function<void(T &)> AAnswer)
{
    // This returns at once, so it must be called before the action that opens the modal window:
    // that action blocks its caller, and only a timer running in the window's own event loop can
    // answer it. The parent qApp keeps the timer alive after this function returns.
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    // Shared because the lambda outlives this call and, not being mutable, could not change a
    // plain captured int.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, AAnswer] {
        auto *modal = qobject_cast<T *>(QApplication::activeModalWidget());
        // Each tick without the window counts one try; at 20 ms a tick, the 500th miss comes after
        // about ten seconds and falls through to the failure branches.
        if (!modal && ++*tries < 500)
            return;
        // Stopped before the answer runs, because an answer may process events, as Keep does, and
        // a timer still running would then answer the same window again. deleteLater is used since
        // the timer is still delivering its own signal.
        timer->stop();
        timer->deleteLater();
        if (modal)
            AAnswer(*modal);
        else if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            ADD_FAILURE() << "a message came instead: " << box->text().toStdString();
            // Closing the message ends its modal loop, so the blocked test goes on and reports the
            // failure instead of hanging.
            box->reject();
        } else {
            ADD_FAILURE() << "the expected window did not open";
        }
    });
    timer->start();
}

// OK on the preferences with their defaults, one thread so that both runs
// take the same path. A window that stays open fails the test with what it
// said, and is cancelled so the run goes on.
void AcceptPreferences(RecordingMessageSink &ASink, const QString &AShot)
{
    AnswerModalOf<TAnalysisPrefDlg>([&ASink, AShot](TAnalysisPrefDlg &D) {
        Keep(D, AShot);
        D.Model().ChangeRow(QStringLiteral("Number of Threads"), QStringLiteral("1"));
        // Remembers how many messages were there already, so that a failure quotes just those this
        // click brought.
        const int before = ASink.shown.size();
        QTest::mouseClick(D.OkButton(), Qt::LeftButton);
        if (D.isVisible()) {
            ADD_FAILURE() << "the preferences stayed open: "
                          << ASink.shown.mid(before).join('\n').toStdString();
            D.CancelBtnClick();
        }
    });
}

// The time of every internal node of an explorer's timetree, by the taxa below it.
std::map<QString, double> CladeTimes(TTreeViewForm &AExplorer)
{
    std::map<QString, double> times;
    // A likelihood run dates the analyzer's tree; the names are the record's.
    TMLTreeAnalyzer *analyzer = AExplorer.Model().MLAnalyzer();
    const TAnalysisInfo *info = AExplorer.Model().AnalysisInfo();
    // On this failure the caller gets an empty map, which a later check on the number of clades
    // also catches.
    if (!analyzer || !analyzer->GetMLTree() || !info || !info->MyTaxaNames) {
        ADD_FAILURE() << "the explorer holds no dated likelihood tree";
        return times;
    }
    const TReltimeComputer &computer = analyzer->GetMLTree()->ReltimeComputer();
    const QStringList names = *info->MyTaxaNames;
    // Held in a std::function so that the lambda can call itself. It fills ATaxa with the names
    // below ANode and records a time for internal nodes alone; leaves add their name and return.
    std::function<void(const TRelDatreeNode *, std::set<QString> &)> collect =
        [&](const TRelDatreeNode *ANode, std::set<QString> &ATaxa) {
            if (ANode->IsOtu()) {
                ATaxa.insert(names.value(ANode->index));
                return;
            }
            // A separate set for each node keeps taxa from elsewhere in the tree out of its key.
            // The set sorts the names, so a node with T1 on its left and T0 on its right is still
            // "T0,T1", and two trees can be compared whatever the order of their branches.
            std::set<QString> below;
            collect(ANode->des1, below);
            collect(ANode->des2, below);
            QStringList key(below.begin(), below.end());
            times[key.join(QLatin1Char(','))] = computer.GetDivTime(ANode->index);
            ATaxa.insert(below.begin(), below.end());
        };
    if (computer.Root()) {
        std::set<QString> all;
        collect(computer.Root(), all);
    }
    return times;
}

// The node times an explorer shows on its Datree tab: heights of the dated
// tree scaled by the tab's time factor, by the taxa below each node.
std::map<QString, double> DatreeTabTimes(TTreeViewForm &AExplorer)
{
    std::map<QString, double> times;
    const TTreeBox &timed = AExplorer.Model().TimedTree();
    const TTreeList *list = timed.TreeListView();
    if (!list || list->NoOfTrees() == 0) {
        ADD_FAILURE() << "the explorer has no Datree tab";
        return times;
    }
    const TTreeData &tree = *list->Items(0);
    const int n = tree.NoOfOTUs();
    // Node numbers below n are leaves, at height 0; number v from n upward is entry v - n of
    // NodeArray. With 8 taxa, node 7 is the last leaf and node 8 is NodeArray(0). Each call
    // returns the taxa below the node and its height.
    std::function<std::pair<std::set<QString>, double>(int)> walk = [&](int v) {
        if (v < n)
            return std::make_pair(std::set<QString>{list->OTUNames.value(v)}, 0.0);
        const TNodeInfo &k = tree.NodeArray(v - n);
        auto [left, h1] = walk(k.des1);
        auto [right, h2] = walk(k.des2);
        // A node's height is the longer of the two ways down. If one child has height 3 on a
        // branch of 2 and the other is a leaf on a branch of 4, the node stands at 5.
        const double h = std::max(h1 + tree.BLen(k.des1), h2 + tree.BLen(k.des2));
        left.insert(right.begin(), right.end());
        const QStringList key(left.begin(), left.end());
        // The factor goes into the recorded time alone. The height returned to the parent stays
        // unscaled, or the factor would be applied again at each level.
        times[key.join(QLatin1Char(','))] = h * timed.TimeFactor;
        return std::make_pair(left, h);
    };
    // RootIndex counts among the internal nodes, so n is added to get the node number that walk
    // expects.
    walk(tree.RootIndex() + n);
    return times;
}

bool WaitForRunsAndExplorers(int ACount)
{
    // Both conditions are needed: no thread is alive before a run has started either, and an
    // explorer may be visible while its run is still finishing. The count covers all visible
    // explorers, so callers include those left open from earlier runs.
    return WaitUntil(
        [ACount] {
            return ShownExplorers().size() >= ACount && TThreadTerminator::LiveCount() == 0;
        },
        300000);
}

class MainWindowDatreeWizard : public MainWindow
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, since the next line already uses Window.
        MainWindow::SetUp();
        // As the program starts: the preferences dialog and the validator.
        Window->CreateLastingWindows();
        RegisterCalibrationsValidator();
        InstallAnalysisLaunchers();
        InstallResultPresenterWindows();
        InstallDatreeWizardWindows();
    }
    void TearDown() override
    {
        // The hook goes first because its closures refer to local variables of the test body,
        // which no longer exist here.
        SetDatreeWizardWindowHook(nullptr);
        // Runs must end before the explorers are deleted; an explorer that such a run opens
        // meanwhile is then found by the loop below.
        WaitUntil([] { return TThreadTerminator::LiveCount() == 0; }, 300000);
        // ShownExplorers returns its own list, so deleting the windows does not disturb the loop.
        for (TTreeViewForm *explorer : ShownExplorers()) {
            explorer->AskToSaveOnClose = false;
            delete explorer;
        }
        SetDatreeWizardOpener(nullptr);
        MainWindow::TearDown();
    }
    void OpenAlignment(const QString &AFile = WizardData(QStringLiteral("wizard8.fasta")))
    {
        ToAnalysisMode();
        // Queued before the file is opened, because the options dialog is modal and nothing after
        // the opening call could answer it.
        AnswerNextModal([](QWidget *AModal) {
            auto *dialog = qobject_cast<TInputDataOptionsDlg *>(AModal);
            ASSERT_NE(dialog, nullptr);
            dialog->DataTypeLBx->setCurrentRow(0);
            dialog->accept();
        });
        Window->State().OpenFileByExtension(AFile, ".fasta", 0);
        // The data may arrive after the opening call has returned, hence the wait. A failed ASSERT
        // leaves just this helper, not the test that called it.
        ASSERT_TRUE(WaitUntil([&] { return Window->State().HasSequenceData(); }))
            << Sink.shown.join('\n').toStdString();
    }
    // The wizard from its first step to Launch: the alignment's tree, T6 and
    // T7 as the outgroup, the two calibrations and the default settings.
    void DriveWizardToLaunch(QStringList &wizardSaid, bool &drove)
    {
        // Nothing is driven yet: this stores the steps, and the wizard starts when the caller
        // triggers its action. wizardSaid and drove are held by reference, so they must live as
        // long as the hook is set.
        SetDatreeWizardWindowHook([&wizardSaid, &drove, this](TDatreeWizardWindowPorts &APorts,
                                                              TDatreeWizardForm &AForm) {
            // Messages are collected instead of shown, so none blocks the run, and each step check
            // below can print what the wizard said.
            APorts.OnMessage = [&wizardSaid](const QString &T) { wizardSaid << T; };
            APorts.AskTreeFile = [] { return WizardData(QStringLiteral("wizard8.nwk")); };
            // The outgroup dialog: T6 and T7 moved to the outgroup.
            APorts.RunDialog = [](QDialog &D) {
                auto *dialog = qobject_cast<TSelectOutgroupTaxaDlg *>(&D);
                if (!dialog)
                    return false;
                for (int i = 0; i < dialog->IngroupListBox()->count(); ++i) {
                    const QString name = dialog->IngroupListBox()->item(i)->text();
                    // Every item is set, not just the two wanted, so a selection the dialog opened
                    // with cannot move other taxa along.
                    dialog->IngroupListBox()->item(i)->setSelected(name == "T6" || name == "T7");
                }
                dialog->MoveLeftActionExecute();
                // Shown just long enough for the picture.
                dialog->show();
                Keep(*dialog, QStringLiteral("2_outgroup_dialog"));
                dialog->hide();
                return true;
            };
            // Deferred to the event loop, so the steps run after the hook has returned. The
            // pointers are copied because the hook's parameters are gone by then, and with the
            // form as context the call is dropped if the form is destroyed first.
            QTimer::singleShot(0, &AForm, [&, ports = &APorts, form = &AForm] {
                // Set before any step, so the test can tell a wizard that never opened from one
                // that stopped midway.
                drove = true;
                auto click = [form](const char *AButton) {
                    QTest::mouseClick(form->Button(QString::fromLatin1(AButton)), Qt::LeftButton);
                };
                Keep(*form, QStringLiteral("0_load_tree"));
                ASSERT_EQ(form->WizardStep(), dwsLoadTree);
                click("LoadTreeBtn");
                Keep(*form, QStringLiteral("1_outgroup"));
                // Each step is checked before the next click, so a refused input is reported where
                // it happened rather than as a confusing failure further on.
                ASSERT_EQ(form->WizardStep(), dwsOutgroup) << wizardSaid.join('\n').toStdString();
                click("SpecifyOutgroupBtn");
                Keep(*form, QStringLiteral("3_calibrations"));
                ASSERT_EQ(form->WizardStep(), dwsCalibrations)
                    << wizardSaid.join('\n').toStdString();
                click("SpecifyCalibrationsBtn");
                TCalibrationDlg *editor = ports->CalibrationEditor();
                ASSERT_NE(editor, nullptr);
                editor->ImportFile(WizardData(QStringLiteral("wizard8_calibrations.txt")));
                ASSERT_EQ(editor->CurrentList()->count(), 2) << wizardSaid.join('\n').toStdString();
                Keep(*editor, QStringLiteral("4_calibration_editor"));
                editor->CreateDatreeActionExecute();
                ASSERT_EQ(form->WizardStep(), dwsSettings) << wizardSaid.join('\n').toStdString();
                Keep(*form, QStringLiteral("5_settings"));
                // Queued before the click, which opens the preferences as a modal window and would
                // otherwise wait for an answer.
                AcceptPreferences(Sink, QStringLiteral("6_preferences"));
                click("AnalysisOptionsBtn");
                ASSERT_EQ(form->WizardStep(), dwsLaunch) << Sink.shown.join('\n').toStdString();
                Keep(*form, QStringLiteral("7_launch"));
                click("LaunchBtn");
            });
        });
        // Set here so that the answer is ready before the caller triggers the action.
        Questions.Answers = {TQuestionAnswer::Yes}; // the open alignment is the one to use
    }
};

} // namespace

TEST_F(MainWindowDatreeWizard, TwoCalibrationsEndInTheTimetreeOfTheEnginesOwnRun)
{
    OpenAlignment();
    QStringList wizardSaid;
    bool drove = false;
    DriveWizardToLaunch(wizardSaid, drove);
    Window->Action(QStringLiteral("ComputeDatreeMLAction"))->trigger();
    // The wizard's steps run inside trigger, so drove can be checked as soon as it returns.
    ASSERT_TRUE(drove) << "the wizard did not open: " << Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(wizardSaid.isEmpty()) << wizardSaid.join('\n').toStdString();
    ASSERT_TRUE(WaitForRunsAndExplorers(1)) << Sink.shown.join('\n').toStdString();
    TTreeViewForm *fromWizard = ShownExplorers().value(0);
    ASSERT_TRUE(fromWizard);
    Keep(*fromWizard, QStringLiteral("8_timetree"));
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    const std::map<QString, double> wizardTimes = CladeTimes(*fromWizard);
    // The result opens on its Datree tab, showing the computer's times.
    EXPECT_TRUE(fromWizard->TabTexts().contains(QStringLiteral("Datree")));
    EXPECT_EQ(fromWizard->Model().TimedTree().TimeUnit, QStringLiteral("Divergence Time"));
    {
        const std::map<QString, double> shown = DatreeTabTimes(*fromWizard);
        int compared = 0;
        // Clades are matched by their taxa. A key with seven commas names all eight taxa, which is
        // the root.
        for (const auto &[clade, time] : wizardTimes) {
            // The root joins the outgroup, which has no time of its own.
            if (!shown.count(clade) || clade.count(QLatin1Char(',')) == 7)
                continue;
            ++compared;
            // The tolerance is relative above 1 and absolute below it: a time of 25 may differ by
            // 0.000025, a time of 0.2 by 0.000001.
            EXPECT_NEAR(shown.at(clade), time, 1e-6 * std::max(1.0, std::abs(time)))
                << clade.toStdString();
        }
        // Of seven internal nodes the root is skipped, which leaves six, and one more may be
        // missing from the tab. Without this check the loop would also pass if no key matched.
        EXPECT_GE(compared, 5);
    }

    // The same tree, outgroup and calibration file handed to the RelTime run directly.
    TProcessPack request;
    request.AddProcessType(ppRelTimeML);
    request.TreeFileName = WizardData(QStringLiteral("wizard8.nwk"));
    request.CalibrationFileName = WizardData(QStringLiteral("wizard8_calibrations.txt"));
    AcceptPreferences(Sink, QStringLiteral("9_direct_preferences"));
    ProcessRelTimeMLCommands(dtdoRelTimeML, request);
    // Two, because the wizard's explorer is still open; the loop below then takes the one that is
    // not fromWizard.
    ASSERT_TRUE(WaitForRunsAndExplorers(2)) << Sink.shown.join('\n').toStdString();
    TTreeViewForm *direct = nullptr;
    for (TTreeViewForm *shown : ShownExplorers())
        if (shown != fromWizard)
            direct = shown;
    ASSERT_TRUE(direct);
    const std::map<QString, double> directTimes = CladeTimes(*direct);

    // Seven internal nodes under two calibrations: T0..T3 from 20 to 30, T0..T5 at most 45.
    ASSERT_EQ(wizardTimes.size(), 7u);
    // Equal sizes, together with each direct clade being found among the wizard's, mean that both
    // runs have exactly the same clades.
    ASSERT_EQ(directTimes.size(), wizardTimes.size());
    for (const auto &[clade, time] : directTimes) {
        SCOPED_TRACE(clade.toStdString());
        ASSERT_TRUE(wizardTimes.count(clade));
        // Much tighter than the Datree tab's tolerance, as both times come from the same
        // computation on one thread.
        EXPECT_NEAR(wizardTimes.at(clade), time, 1e-9 * std::max(1.0, std::abs(time)));
    }
    const double t03 = wizardTimes.at(QStringLiteral("T0,T1,T2,T3"));
    // The small margins let a time lying exactly on a calibration bound pass despite rounding.
    EXPECT_GE(t03, 20.0 - 1e-9);
    EXPECT_LE(t03, 30.0 + 1e-9);
    EXPECT_LE(wizardTimes.at(QStringLiteral("T0,T1,T2,T3,T4,T5")), 45.0 + 1e-9);
}

// A RelTime run with an outgroup chosen for one alignment, that data closed,
// and a neighbour-joining tree of another alignment or of the same file
// opened afresh: the outgroup went with the data it was chosen for.
TEST_F(MainWindowDatreeWizard, TheOutgroupStaysWithTheDataItWasChosenFor)
{
    const QString later[] = {Fixture(QStringLiteral("likelihood/ml_alignment.fasta")),
                             WizardData(QStringLiteral("wizard8.fasta"))};
    OpenAlignment();
    QStringList wizardSaid;
    bool drove = false;
    DriveWizardToLaunch(wizardSaid, drove);
    Window->Action(QStringLiteral("ComputeDatreeMLAction"))->trigger();
    ASSERT_TRUE(drove) << Sink.shown.join('\n').toStdString();
    ASSERT_TRUE(WaitForRunsAndExplorers(1)) << Sink.shown.join('\n').toStdString();
    SetDatreeWizardWindowHook(nullptr);
    int explorers = 1;
    for (const QString &file : later) {
        SCOPED_TRACE(file.toStdString());
        Questions.Answers = {TQuestionAnswer::No, TQuestionAnswer::No};
        // The data must be gone before the next file is opened, or the test would not show that
        // the outgroup left with it; the check below stops the test otherwise.
        Window->Action(QStringLiteral("CloseDataAction"))->trigger();
        ASSERT_FALSE(Window->State().HasActiveData());
        OpenAlignment(file);
        Questions.Answers = {TQuestionAnswer::Yes};
        AcceptPreferences(Sink, QStringLiteral("nj_preferences"));
        // Taken before the trigger, so the new tree is the one explorer not in this list. Earlier
        // ones stay open, which is why the expected count goes to 2 and then 3.
        const QList<TTreeViewForm *> before = ShownExplorers();
        Window->Action(QStringLiteral("ConstructNJTreeAction"))->trigger();
        ASSERT_TRUE(WaitForRunsAndExplorers(++explorers)) << Sink.shown.join('\n').toStdString();
        TTreeViewForm *nj = nullptr;
        for (TTreeViewForm *shown : ShownExplorers())
            if (!before.contains(shown))
                nj = shown;
        ASSERT_TRUE(nj);
        Keep(*nj, QStringLiteral("nj_") + QFileInfo(file).baseName());
        const TTreeBox &tree = nj->Model().OriTree();
        // The outgroup could survive in two places, so both are checked: on the tree itself and in
        // the group names of the analysis record.
        EXPECT_FALSE(tree.HasOutgroup());
        const TAnalysisInfo *info = nj->Model().AnalysisInfo();
        ASSERT_TRUE(info);
        EXPECT_TRUE(info->MyGpNames().isEmpty()) << info->MyGpNames().join('\n').toStdString();
    }
}

// The developer's shortcut, in no menu, opens the wizard in its codon-selection
// mode on the open coding data.
TEST_F(MainWindowDatreeWizard, DeveloperActionOpensTheCodonSelectionWizard)
{
    ToAnalysisMode();
    QTemporaryDir dir;
    const QString coding = dir.filePath(QStringLiteral("coding4.vex"));
    {
        // The inner block closes the file at its end, so all the text is written out before the
        // program opens it.
        QFile file(coding);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#vexa\n!Format DataType=DNA indel=- CodeTable=Standard;\n"
                   "!Gene=g Property=Coding CodonStart=1;\n"
                   "#A ATGAAACCCGGG\n#B ATGAAGCCAGGG\n#C ATGAGACCTGGA\n#D ATGCGACCTGGC\n");
    }
    Window->State().OpenFileByExtension(coding, ".vex", 0);
    // Waits for coding data in particular, not just any sequences, since the codon-selection
    // wizard is opened on it.
    ASSERT_TRUE(WaitUntil([&] { return Window->State().IsCodingNucleotideData(); }))
        << Sink.shown.join('\n').toStdString();
    QAction *developer = Window->Action(QStringLiteral("DeveloperAction"));
    ASSERT_NE(developer, nullptr);
    EXPECT_EQ(developer->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    QString title, header;
    SetDatreeWizardWindowHook([&](TDatreeWizardWindowPorts &, TDatreeWizardForm &AForm) {
        // Runs once the wizard's event loop is going. The texts are copied out while the form
        // exists, and reject then closes it so that trigger can return.
        QTimer::singleShot(0, &AForm, [&, form = &AForm] {
            title = form->windowTitle();
            header = form->HeaderText();
            Keep(*form, QStringLiteral("developer_codon_selection"));
            form->reject();
        });
    });
    Questions.Answers = {TQuestionAnswer::Yes}; // the open alignment is the one to use
    developer->trigger();
    // title stays empty if the wizard never opened, so this check covers that case too and prints
    // the messages that may explain it.
    EXPECT_EQ(title, QStringLiteral("Codon-by-Codon Selection (Datamonkey)"))
        << Sink.shown.join('\n').toStdString();
    EXPECT_EQ(header, title);
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}
