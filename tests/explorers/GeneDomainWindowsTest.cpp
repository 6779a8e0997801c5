// Genes and domains edited in the sequence data explorer and its organizer
// dialog, and what the edited data set writes and reads back.
#include "ExplorerTestSupport.h"

#include "datafiles/ActiveDataSets.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/GeneticCodeChoice.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/SeqExportOptions.h"
#include "explorers/GeneDomainList.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"
#include "explorers/ui/GeneDomainDlg.h"
#include "explorers/ui/GeneDomainPropertiesDlg.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "foundation/PrivateFolder.h"
#include "foundation/UserQuestions.h"
#include "launch/run/MLLauncher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

// Readable failures: texts compared as standard strings, lists joined by " | ".
static std::string S(const QString &AText)
{
    return AText.toStdString();
}
// An empty list gives an empty string, so a comparison with "" passes only when nothing was
// collected, and a failure prints the offending entries on one line.
static std::string S(const QStringList &AList)
{
    return AList.join(QStringLiteral(" | ")).toStdString();
}

namespace {

// Answers yes to the application's questions for as long as it lives. The constructor puts it in
// place of the current IUserQuestions and the destructor puts the earlier one back, so instances
// must end in the reverse order of their creation, which plain local variables guarantee.
class TYesToEverything : public IUserQuestions
{
public:
    TYesToEverything() : FPrevious(SetUserQuestions(this)) {}
    ~TYesToEverything() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        Asked << AMessage;
        return TQuestionAnswer::Yes;
    }
    // Records the caption, then goes through AskYesNo, so a captioned question adds one entry to
    // both lists while an uncaptioned one adds to Asked alone. The two lists therefore need not
    // line up by index.
    TQuestionAnswer AskYesNoCaptioned(const QString &AMessage, const QString &ACaption) override
    {
        Captions << ACaption;
        return AskYesNo(AMessage);
    }
    // This kind and the check box kind are answered without being recorded, so a test that
    // compares Asked learns nothing about them. The check box's flag is left as the caller set it.
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::Yes; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Yes;
    }
    QStringList Asked;
    QStringList Captions; // of the captioned questions

private:
    IUserQuestions *FPrevious;
};

const QString Fixture = QStringLiteral(VEXA_TEST_DATA_DIR "/explorers/genes_domains.vex");

// D1 and D3 of gene G1 around D2 of gene G2; sites 9..11 independent.
TSeqDataBuilder ThreeDomains(TSeqDataBuilder::TKind AKind = TSeqDataBuilder::Nucleotide)
{
    // Positions here are zero-based with both ends included: D1 at 0..2 is sites 1-3, and the
    // twelve bases leave positions 9..11 without a domain. G1 owns sites on both sides of G2, so
    // its range reads 1-9 although sites 4-6 belong to G2.
    return TSeqDataBuilder(AKind)
        .Taxon(QStringLiteral("a"), "ACGTACGTACGT")
        .Taxon(QStringLiteral("b"), "ACGAACGAACGA")
        .Domain(QStringLiteral("D1"), 0, 2, false, 0, QStringLiteral("G1"))
        .Domain(QStringLiteral("D2"), 3, 5, false, 0, QStringLiteral("G2"))
        .Domain(QStringLiteral("D3"), 6, 8, false, 0, QStringLiteral("G1"));
}

// The organizer's list: name, 1-based sites, coding and codon start, used.
QString ListText(const TGeneDomainList &AList)
{
    // Gives one row per record in list order, with a domain indented by two spaces even if it has
    // no gene. Tests compare the whole text, so a change in order, range, coding or use shows up
    // in one check.
    QStringList rows;
    for (int i = 0; i < AList.Count(); ++i) {
        // Stored sites and codon starts count from zero, hence the three additions of one. A
        // coding domain D4 with FromSite 15, ToSite 16 and CodonStart 0 comes out as "  D4 16-17
        // coding@1".
        const TDomainInfo *d = AList.Items(i);
        rows << QStringLiteral("%1%2 %3-%4%5%6")
                    .arg(d->IsGene ? QString() : QStringLiteral("  "),
                         d->IsGene ? d->GeneName : d->Name)
                    .arg(d->FromSite + 1)
                    .arg(d->ToSite + 1)
                    .arg(d->IsCoding ? QStringLiteral(" coding@%1").arg(d->CodonStart + 1)
                                     : QString(),
                         d->IsUsed ? QString() : QStringLiteral(" unused"));
    }
    return rows.join(QLatin1Char('\n'));
}

// The editor filled as a user would, then OK pressed.
std::function<bool(TGenesDomainsPropertiesEditor &)>
FillEditor(const QString &AName, const QString &AFrom, const QString &ATo, int ACoding = -1)
{
    // Captured by value, because the function runs later, when the explorer opens its editor, and
    // the caller's temporary strings are gone by then.
    return [=](TGenesDomainsPropertiesEditor &AEditor) {
        // The editor has separate fields for genes and domains. Asking it at run time which kind
        // is being edited lets the same filler serve both.
        const bool gene = AEditor.EditingGene();
        // Null means "leave the field alone", which differs from an empty string: QString() keeps
        // what the editor shows, while QStringLiteral("") would clear it. ACoding follows the same
        // idea with -1 for untouched, 0 for off and 1 for on.
        if (!AName.isNull())
            (gene ? AEditor.GeneNameEdit : AEditor.DomainNameEdit)->setText(AName);
        if (!AFrom.isNull())
            (gene ? AEditor.GeneFromSiteEdit : AEditor.DomainFromSiteEdit)->setText(AFrom);
        if (!ATo.isNull())
            (gene ? AEditor.GeneToSiteEdit : AEditor.DomainToSiteEdit)->setText(ATo);
        if (ACoding >= 0)
            (gene ? AEditor.GeneIsCodingCheckBox : AEditor.DomainIsCodingCheckBox)
                ->setChecked(ACoding == 1);
        // The result of pressing OK becomes the result of the hook, so input the editor refuses
        // ends like a cancelled edit.
        return AEditor.TryAccept();
    };
}

// The fixture opened by the data opener in the explorer it makes.
struct TOpenedFile
{
    // Declared as a member so that it outlives the destructor's body: the active data are closed
    // first, and only then do the windows go.
    TSeqDataExplorerWindows Windows;
    TV_SeqDataExplorer *Explorer = nullptr;
    explicit TOpenedFile(const QString &AFile)
    {
        // Must come before the file is opened, since the opener makes its explorer through the
        // windows installed at that moment.
        Windows.Install();
        // If opening fails, Explorer stays null. Tests have to assert on it before calling
        // Dialog(), which dereferences it unchecked.
        if (OpenDataFile(AFile, true))
            Explorer = Windows.SeqDataExplorer();
    }
    ~TOpenedFile() { CloseActiveData(); }
    TGeneDomainDlg &Dialog() const { return Explorer->GeneDomainDlg(); }
};

} // namespace

TEST(GeneDomainExplorer, SitePopupAddsEditsAndDeletesOnTheGrid)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TYesToEverything yes;
    TV_SeqDataExplorer &w = *f.Window;
    TGeneDomainDlg &dlg = w.GeneDomainDlg();
    EXPECT_EQ(S(ListText(dlg.List())), "G1 1-9\n  D1 1-3\n  D3 7-9\nG2 4-6\n  D2 4-6");

    // An independent site: only the two add commands.
    w.AddEditGeneDomainsPopup(10);
    // The popup is asked for by zero-based position, so 10 is site 11, the middle one of the three
    // independent sites 10-12. Separators are skipped because they are actions too.
    QStringList enabled;
    for (QAction *a : w.SitePopup()->actions())
        if (!a->isSeparator() && a->isEnabled())
            enabled << a->objectName();
    EXPECT_EQ(enabled, (QStringList{"ActionAddGene", "ActionAddDomain"}));

    // A new gene at site 11, made two sites long in the editor.
    w.ExecPropertiesEditor = FillEditor(QString(), QString(), QStringLiteral("12"));
    // The filler leaves name and start alone, so "Gene-1" and site 11 in the expected text are
    // what the explorer proposed, and only the end, 12, was typed.
    w.Action("ActionAddGene")->trigger();
    EXPECT_EQ(S(ListText(dlg.List())),
              "G1 1-9\n  D1 1-3\n  D3 7-9\nG2 4-6\n  D2 4-6\nGene-1 11-12");
    // Sites 10, 11 and 12 were free and the new gene took the last two, which leaves site 10.
    EXPECT_EQ(dlg.List().IndependentSiteCount(), 1);
    EXPECT_FALSE(f.Data->DomainMarks->IsDirty) << "the explorer took the change in";

    // A domain inside gene G2's sites, cancelled: the gene keeps its domains.
    w.AddEditGeneDomainsPopup(10);
    // Returning false acts as Cancel. Position 10 is site 11, which by now belongs to Gene-1, and
    // Gene-1 is row 5 of the list, after G1, D1, D3, G2 and D2.
    w.ExecPropertiesEditor = [](TGenesDomainsPropertiesEditor &) { return false; };
    // Counted before the command, so that a record created for the editor and left behind after
    // Cancel would show as a difference.
    const int records = f.Data->AllDomainInfo->NoOfDomains();
    w.Action("ActionAddDomain")->trigger();
    EXPECT_EQ(dlg.List().Items(5)->Children.size(), 0u);
    EXPECT_EQ(f.Data->AllDomainInfo->NoOfDomains(), records);

    // D3 edited beyond its gene: the gene widens.
    w.AddEditGeneDomainsPopup(7);
    // Position 7 is site 8, inside D3. Stretching D3 from 7-9 to 7-10 takes the last independent
    // site, and G1 has to follow from 1-9 to 1-10 to go on enclosing it.
    w.ExecPropertiesEditor = FillEditor(QString(), QStringLiteral("7"), QStringLiteral("10"));
    w.Action("ActionEditDomain")->trigger();
    EXPECT_EQ(S(ListText(dlg.List())),
              "G1 1-10\n  D1 1-3\n  D3 7-10\nG2 4-6\n  D2 4-6\nGene-1 11-12");

    // D1 edited over D2: refused in the editor, and cancelling changes nothing.
    f.Sink.shown.clear();
    w.AddEditGeneDomainsPopup(0);
    // D1 covers 1-3 and D2 covers 4-6, so an end of 5 clashes at sites 4 and 5, and the message
    // names the first. The hook returns false after the refusal, as a user would who gives up and
    // cancels.
    w.ExecPropertiesEditor = [](TGenesDomainsPropertiesEditor &AEditor) {
        AEditor.DomainToSiteEdit->setText(QStringLiteral("5"));
        EXPECT_FALSE(AEditor.TryAccept());
        return false;
    };
    w.Action("ActionEditDomain")->trigger();
    ASSERT_EQ(f.Sink.shown.size(), 1);
    EXPECT_TRUE(f.Sink.shown[0].contains("Site 4 belongs to the domain \"D2\""))
        << f.Sink.shown[0].toStdString();
    EXPECT_EQ(S(ListText(dlg.List())),
              "G1 1-10\n  D1 1-3\n  D3 7-10\nG2 4-6\n  D2 4-6\nGene-1 11-12");

    // A domain; a gene from a site of its domain; a gene whose sites all went
    // with its domain.
    w.AddEditGeneDomainsPopup(4);
    // Position 4 lies in D2 and position 0 in D1. The gene command finds G1 through the domain at
    // the site, and deleting G1 takes D1 and D3 along.
    w.Action("ActionDeleteDomain")->trigger();
    w.AddEditGeneDomainsPopup(0);
    w.Action("ActionDeleteGene")->trigger();
    EXPECT_EQ(S(yes.Asked), S(QStringList{"Are you sure you want to delete the domain named D2",
                                          "Are you sure you want to delete the gene named G1"}));
    // G2 still shows 4-6 although its only domain is gone: the gene keeps its range, but its sites
    // carry no mark any more.
    EXPECT_EQ(S(ListText(dlg.List())), "G2 4-6\nGene-1 11-12");
    EXPECT_EQ(f.Data->DomainMarks->Items(4), nullptr);
    EXPECT_EQ(f.Data->DomainMarks->Items(8), nullptr);
    // Genes count as records here: the two left are G2 and Gene-1, and neither has a domain.
    EXPECT_EQ(f.Data->AllDomainInfo->NoOfDomains(), 2);
    f.Sink.shown.clear();
    w.AddEditGeneDomainsPopup(4);
    EXPECT_FALSE(w.Action("ActionDeleteGene")->isEnabled());
    // Triggering a disabled QAction does nothing, so the handler is called directly to reach its
    // own check. Position 4 has no mark since D2 was deleted, and so no gene is found there
    // despite G2's printed range.
    w.ActionDeleteGeneExecute();
    EXPECT_EQ(S(f.Sink.shown), "Oh no! No gene info was found for those coordinates");
}

TEST(GeneDomainExplorer, CodingSwitchedInTheOrganizerRetranslatesTheView)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Coding)
                                 .Taxon(QStringLiteral("a"), "ATGTGACCC")
                                 .Taxon(QStringLiteral("b"), "ATGTGGCCA")
                                 .Domain(QStringLiteral("D1"), 0, 8, true),
                             false);
    TV_SeqDataExplorer &w = *f.Window;
    // ATG TGA CCC has a stop as its second codon, so the star at index 1 shows that the view holds
    // amino acids and not bases.
    w.Action("ActionTranslate")->trigger();
    ASSERT_TRUE(f.Data->IsTranslatedView());
    EXPECT_EQ(f.Data->GetDispTaxaSequence(0)[1], '*');
    TGeneDomainDlg &dlg = w.GeneDomainDlg();
    // The second and third codon only: the view shows two amino acids.
    w.ExecPropertiesEditor = FillEditor(QString(), QStringLiteral("4"), QString());
    // Runs in place of the modal dialog. The edit button in turn calls ExecPropertiesEditor, so
    // the filler must be set before the action is triggered. This hook stays in place for the
    // second round below, where only the filler is replaced.
    w.ExecGeneDomainDlg = [&](TGeneDomainDlg &ADialog) {
        ADialog.ClickEditButton(0);
        return true;
    };
    w.Action("ActionEditGenesDomains")->trigger();
    EXPECT_TRUE(f.Data->IsTranslatedView());
    // With the domain cut to sites 4-9 the codons left are TGA and CCC. The stop has moved from
    // index 1 to index 0.
    EXPECT_EQ(f.Data->NoOfCodons(), 2);
    EXPECT_EQ(f.Data->GetDispTaxaSequence(0)[0], '*');
    // Coding off: back to nucleotides, and the translation cannot be asked for.
    w.ExecPropertiesEditor = FillEditor(QString(), QString(), QString(), 0);
    w.Action("ActionEditGenesDomains")->trigger();
    EXPECT_FALSE(f.Data->IsCoding);
    EXPECT_FALSE(f.Data->IsTranslatedView());
    EXPECT_FALSE(w.Action("ActionTranslate")->isEnabled());
    // Index 3 of the full ATGTGACCC is T. Sites 4-9 alone would give C there, and the translation
    // had only two letters, so this one character tells the three views apart.
    EXPECT_EQ(f.Data->GetDispTaxaSequence(0)[3], 'T');
    EXPECT_FALSE(f.Data->DomainMarks->IsDirty);
    // Row 0 is the domain D1 and column 5 is "Is Coding" for nucleotide data. The grid has to
    // agree with the data after the edit.
    EXPECT_EQ(dlg.GenesDomainsDrawGrid->item(0, 5)->checkState(), Qt::Unchecked);
}

// Nucleotide data that are not protein-coding: the grey codon actions say why
// and how to turn them on, and get their own hints back once a domain codes.
TEST(GeneDomainExplorer, GreyCodonActionsSayWhyUntilADomainCodes)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("a"), "ATGTGACCC")
                                 .Taxon(QStringLiteral("b"), "ATGTGGCCA")
                                 .Domain(QStringLiteral("D1"), 0, 8, false),
                             false);
    TV_SeqDataExplorer &w = *f.Window;
    const char *const codonActions[] = {"ActionTranslate",
                                        "ActionSelectCodeTable",
                                        "ActionHighlight0FoldDegenSites",
                                        "ActionHighlight2FoldDegenSites",
                                        "ActionHighlight4FoldDegenSites",
                                        "ActionCodonUsage"};
    // Stops the test if the data start out as coding, because the hints checked next would then
    // mean nothing.
    ASSERT_FALSE(f.Data->IsCoding);
    // The trace adds the action's name to a failure, which would otherwise not say which pass of
    // the loop it came from.
    for (const char *name : codonActions) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(w.Action(QLatin1String(name))->isEnabled());
        EXPECT_TRUE(w.Action(QLatin1String(name))
                        ->toolTip()
                        .startsWith("Not available: the sequences are not protein-coding. Mark a "
                                    "gene or domain as protein-coding"));
    }
    // The last argument, 1, ticks the coding box and the rest of the editor is left as it was.
    // That single change has to enable all six actions.
    w.ExecPropertiesEditor = FillEditor(QString(), QString(), QString(), 1);
    w.ExecGeneDomainDlg = [](TGeneDomainDlg &ADialog) {
        ADialog.ClickEditButton(0);
        return true;
    };
    w.Action("ActionEditGenesDomains")->trigger();
    ASSERT_TRUE(f.Data->IsCoding);
    for (const char *name : codonActions) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(w.Action(QLatin1String(name))->isEnabled());
        EXPECT_FALSE(w.Action(QLatin1String(name))->toolTip().startsWith("Not available"));
    }
    // Two hints are compared in full to show that the original text came back, and not just that
    // the explanation went away.
    EXPECT_EQ(w.Action("ActionTranslate")->toolTip(), "Translate Sequences");
    EXPECT_EQ(w.Action("ActionSelectCodeTable")->toolTip(),
              "Select the genetic code table to use for translation");
}

TEST(GeneDomainExplorer, AnotherGeneticCodeRetranslatesAtOnce)
{
    // Stands in for the genetic code dialog: it selects the entry whose text equals Table and
    // reports OK.
    struct TPick : IGeneticCodeDialog
    {
        QString Table;
        bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override
        {
            AChoice.SetSelectedIndex(AChoice.Tables().indexOf(Table));
            return true;
        }
    } pick;
    QFile table(QStringLiteral(VEXA_TEST_DATA_DIR "/explorers/code_table2.txt"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    // The file's first line is the table as the list of choices holds it. The line end has to be
    // trimmed off, or indexOf would find no equal entry.
    pick.Table = QString::fromLatin1(table.readLine()).trimmed();
    // The current hooks are copied and only the genetic code one is replaced, so the others go on
    // working during the test.
    TDataOpenHooks hooks = DataOpenHooks();
    const TDataOpenHooks saved = hooks;
    hooks.GeneticCode = &pick;
    SetDataOpenHooks(hooks);
    {
        // The inner block ends the explorer while the hook is still valid. Only EXPECT checks
        // belong in it: a failing ASSERT would return at once and skip the restore below, leaving
        // the global hooks pointing at the dead local pick.
        TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Coding)
                                     .Taxon(QStringLiteral("a"), "ATGTGACCC")
                                     .Domain(QStringLiteral("D1"), 0, 8, true),
                                 false);
        f.Action("ActionTranslate")->trigger();
        EXPECT_EQ(f.Data->GetDispTaxaSequence(0)[1], '*');
        f.Action("ActionSelectCodeTable")->trigger();
        EXPECT_EQ(f.Data->GetDispTaxaSequence(0)[1], 'W') << "TGA reads as tryptophan in that code";
        EXPECT_EQ(f.Data->GetCodeTable(), pick.Table);
    }
    SetDataOpenHooks(saved);
}

// The diagnose button names the site the user is on, and is wide enough for it.
TEST(GeneDomainExplorer, TheDiagnoseButtonNamesTheCurrentSite)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TV_SeqDataExplorer &w = *f.Window;
    auto *button = w.findChild<QToolButton *>(QStringLiteral("DiagnoseButton"));
    ASSERT_NE(button, nullptr);
    w.SetDiagnosisIds(QStringLiteral("aln42"), QStringLiteral("TP53"));
    // The explorer's GoToSite counts from one: 7 gives "Site#7". The organizer's method of the
    // same name counts from zero. Two sites are visited so that a caption set once and not updated
    // would fail.
    for (int site : {7, 2}) {
        w.GoToSite(site);
        const QString caption = QStringLiteral(" Diagnose Variant (Site#%1) ").arg(site);
        EXPECT_EQ(button->text(), caption);
        // Measured with the button's own font, so the expected width follows whatever font the
        // platform supplies.
        EXPECT_EQ(button->width(), button->fontMetrics().horizontalAdvance(caption) + 45);
    }
}

TEST(GeneDomainExplorer, DiagnosisWritesANewQueryFileEachTime)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TV_SeqDataExplorer &w = *f.Window;
    QStringList handed;
    // Receives the path of each query file in place of the real processing, which lets the test
    // read the files and delete them itself.
    w.ProcessMutationDataFile = [&](const QString &AFile) { handed << AFile; };
    w.SetDiagnosisIds(QStringLiteral("aln42"), QStringLiteral("TP53"));
    QAction *all = w.DiagnoseMenu()->actions().first();
    QAction *alanine = w.DiagnoseMenu()->actions().at(2);
    ASSERT_EQ(all->text(), "All");
    // The same command is given twice on the same site: the file names must differ while the
    // contents stay equal, so a second query cannot overwrite the first.
    all->trigger();
    all->trigger();
    alanine->trigger();
    ASSERT_EQ(handed.size(), 3) << f.Sink.shown.join('\n').toStdString();
    EXPECT_NE(handed[0], handed[1]);
    QStringList lines[3];
    for (int i = 0; i < 3; ++i) {
        QFile file(handed[i]);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        lines[i] = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char('\n'));
        // Closed before it is removed, because Windows does not delete a file that is still open.
        file.close();
        QFile::remove(handed[i]);
    }
    // "All" writes one line for each of the twenty amino acids, and a single menu entry writes
    // just its own. A line holds the gene id, the site and the one-letter amino acid.
    EXPECT_EQ(lines[0].size(), 20);
    EXPECT_EQ(lines[0].first(), "TP53 1 A");
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(lines[2], QStringList{"TP53 1 A"});
    EXPECT_TRUE(QFileInfo(handed[0]).fileName().startsWith("aln42_1_"));
}

// Every change made in the organizer reaches the explorer when it closes, so
// the statistics follow and closing the data offers to save the session.
TEST(GeneDomainExplorer, EveryOrganizerChangeReachesTheExplorer)
{
    // Each case pairs a label for the failure trace with one change to make. List().Count() is one
    // past the last record and so addresses the row of independent sites.
    const std::vector<std::pair<const char *, std::function<void(TGeneDomainDlg &)>>> cases{
        {"independent sites switched off",
         [](TGeneDomainDlg &ADialog) { ADialog.ClickIcon(ADialog.List().Count()); }},
        {"a gene inserted", [](TGeneDomainDlg &ADialog) { ADialog.InsertGeneAction->trigger(); }},
        {"a domain inserted",
         [](TGeneDomainDlg &ADialog) { ADialog.InsertDomainAction->trigger(); }},
        {"a site labelled",
         [](TGeneDomainDlg &ADialog) {
             ADialog.GoToSite(4);
             ADialog.TypeLabel(QLatin1Char('x'));
         }},
    };
    for (const auto &[what, change] : cases) {
        SCOPED_TRACE(what);
        // Made anew for every case, so DataChanged starts out false and no change can pass on the
        // strength of an earlier one.
        TExplorerWindowFixture f(ThreeDomains(), false);
        TV_SeqDataExplorer &w = *f.Window;
        ASSERT_FALSE(w.DataChanged);
        w.ExecGeneDomainDlg = [&](TGeneDomainDlg &ADialog) {
            change(ADialog);
            return true;
        };
        // Cleared just before the action, so a summary flag found afterwards can only have been
        // set by this organizer session.
        f.Data->DirtyFlags = 0;
        w.Action("ActionEditGenesDomains")->trigger();
        EXPECT_TRUE(w.DataChanged);
        EXPECT_NE(f.Data->DirtyFlags & dfSummary, 0) << "the statistics are recomputed";
        EXPECT_FALSE(f.Data->DomainMarks->IsDirty);
    }
}

// The alignment id comes from the database service; a path in it must not
// place the query file outside the temporary folder.
// In the user's own temporary folder, where no other user can plant a link.
TEST(GeneDomainExplorer, DiagnosisQueryFileStaysInTheTemporaryFolder)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TV_SeqDataExplorer &w = *f.Window;
    QStringList handed;
    w.ProcessMutationDataFile = [&](const QString &AFile) { handed << AFile; };
    // With the slashes kept, this id would climb two folders up. They turn into underscores, which
    // makes the dots a harmless part of one file name: "../../aln/7" becomes ".._.._aln_7".
    w.SetDiagnosisIds(QStringLiteral("../../aln/7"), QStringLiteral("TP53"));
    w.DiagnoseMenu()->actions().at(2)->trigger();
    ASSERT_EQ(handed.size(), 1) << f.Sink.shown.join('\n').toStdString();
    const QFileInfo file(handed[0]);
    EXPECT_EQ(file.absoluteDir(), QDir(PrivateTempFolder()));
    EXPECT_EQ(file.fileName(), ".._.._aln_7_1_1_result.xml");
    QFile::remove(handed[0]);
}

TEST(GeneDomainDialog, GridRowsColumnsAndRefusals)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TGeneDomainDlg &dlg = f.Window->GeneDomainDlg();
    QTableWidget *g = dlg.GenesDomainsDrawGrid;
    // Five records plus the closing row for independent sites, which is not part of the list
    // itself.
    ASSERT_EQ(g->rowCount(), 6);
    ASSERT_EQ(g->columnCount(), 9);
    EXPECT_EQ(g->horizontalHeaderItem(5)->text(), "Is Coding");
    const QStringList level1{"G1", "", "", "G2", "", "Independents"};
    const QStringList level2{"", "D1", "D3", "", "D2", ""};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(dlg.CellText(r, 0), level1[r]) << r;
        EXPECT_EQ(dlg.CellText(r, 1), level2[r]) << r;
    }
    // Columns 2 and 3 hold the first and last site, counted from one, and column 4 holds the
    // number of sites.
    EXPECT_EQ(dlg.CellText(0, 2), "1");
    EXPECT_EQ(dlg.CellText(0, 3), "9");
    EXPECT_EQ(dlg.CellText(5, 4), "3");

    // Each button's access key is a letter: one on a blank shows as "Add_Domain".
    QStringList keys;
    for (const QToolButton *b : dlg.findChildren<QToolButton *>()) {
        const int amp = b->text().indexOf(QLatin1Char('&'));
        if (amp >= 0 && !b->text().at(amp + 1).isLetter())
            keys << b->text();
    }
    EXPECT_EQ(S(keys), "");

    // A new gene has no sites yet; deleting a gene frees its sites.
    dlg.ActionAddGene->trigger();
    // The new gene takes row 5 and pushes the independent sites down to row 6. It shows question
    // marks for a range until it is given sites.
    EXPECT_EQ(dlg.CellText(5, 0), "Gene-1");
    EXPECT_EQ(dlg.CellText(5, 2), "?");
    EXPECT_EQ(dlg.CellText(5, 3), "?");
    EXPECT_EQ(dlg.CellText(5, 4), "0");
    TYesToEverything yes;
    dlg.SelectRow(0);
    dlg.DeleteAction->trigger();
    EXPECT_EQ(yes.Asked, QStringList{"Are you sure you want to delete the selected gene (G1)?"});
    EXPECT_EQ(yes.Captions, QStringList{"Confirm Deletion"});
    // The three free sites are joined by the three each of D1 and D3, which makes nine. The row is
    // looked up from the end because the deletion moved it.
    EXPECT_EQ(dlg.CellText(dlg.GenesDomainsDrawGrid->rowCount() - 1, 4), "9");

    // Add Domain To Gene needs a gene selected.
    dlg.SelectRow(1);
    EXPECT_FALSE(dlg.AddDomainToGeneAction->isEnabled());
    // Row 1 is now the domain D2, so the action is grey. It is enabled by force because a disabled
    // QAction ignores trigger(), and the check inside the handler would not be reached.
    dlg.AddDomainToGeneAction->setEnabled(true);
    dlg.AddDomainToGeneAction->trigger();
    EXPECT_EQ(f.Sink.shown.last(), "To add a domain to a gene, please select a gene first");

    // Everything switched off: OK keeps the dialog open.
    dlg.show();
    // Only genes and domains without a gene are clicked; here those are G2 and Gene-1. A click on
    // the icon toggles, as the second click on the independent sites below shows by switching them
    // on again.
    for (int r = 0; r < dlg.List().Count(); ++r)
        if (!dlg.List().Items(r)->ParentGene)
            dlg.ClickIcon(r);
    dlg.ClickIcon(dlg.List().Count());
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(f.Sink.shown.last(), "Cannot unselect all data. Please resolve this issue");
    dlg.ClickIcon(dlg.List().Count());
    dlg.accept();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(GeneDomainDialog, NoIndependentSitesAndProteinData)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Protein)
                                 .Taxon(QStringLiteral("a"), "MKVL")
                                 .Domain(QStringLiteral("D1"), 0, 1, false, 0, QStringLiteral("G1"))
                                 .Domain(QStringLiteral("D2"), 2, 3, false),
                             false);
    TGeneDomainDlg &dlg = f.Window->GeneDomainDlg();
    // Protein data have two columns fewer than the nine for nucleotides, which puts the edit
    // button at column 5, where nucleotide data show "Is Coding". Code that needs that column
    // should ask EditColumn().
    EXPECT_EQ(dlg.GenesDomainsDrawGrid->columnCount(), 7);
    EXPECT_EQ(dlg.EditColumn(), 5);
    EXPECT_EQ(dlg.CellText(0, 5), "") << "protein genes have no edit button";
    EXPECT_EQ(dlg.CellText(1, 5), "Edit...");
    EXPECT_EQ(dlg.CellText(2, 5), "Edit...");
    dlg.ActionAddGene->trigger();
    dlg.InsertDomainAction->trigger();
    EXPECT_EQ(f.Sink.shown,
              (QStringList{"Cannot add a new gene because there are no independent sites",
                           "Cannot add a new domain because there are no independent sites"}));
    // The four sites are all taken, so both refusals must leave just G1, D1 and D2.
    EXPECT_EQ(dlg.List().Count(), 3);
    // Protein data: the coding boxes are off and editing leaves the coding flag alone.
    TGenesDomainsPropertiesEditor &editor = f.Window->PropertiesEditor();
    TDomainInfo *d2 = dlg.List().Items(2);
    // Set directly on the record, since the editor offers no way to do it for protein data.
    d2->IsCoding = true;
    editor.SetDomain(d2);
    EXPECT_FALSE(editor.DomainIsCodingCheckBox->isEnabled());
    EXPECT_FALSE(editor.DomainCodonStartComboBox->isEnabled());
    TDomainInfo copy;
    copy.Assign(*d2);
    // Set once more so that the check does not depend on what Assign copies. Only GetDomain can
    // then have changed the flag.
    copy.IsCoding = true;
    editor.GetDomain(copy);
    EXPECT_TRUE(copy.IsCoding);
}

TEST(GeneDomainDialog, SiteLabelsTakeLabelCharactersOnly)
{
    TExplorerWindowFixture f(ThreeDomains(), false);
    TGeneDomainDlg &dlg = f.Window->GeneDomainDlg();
    dlg.GoToSite(4);
    // The organizer's GoToSite takes a zero-based position, so 4 is shown as site 5, and the name
    // is written as gene(domain).
    EXPECT_EQ(dlg.SiteNumEdit->text(), "Site #5");
    EXPECT_EQ(dlg.GeneDomainNameSText->text(), "G2(D2)");
    dlg.TypeLabel(QLatin1Char('x'));
    EXPECT_EQ(f.Data->DomainMarks->SiteLabel(4), QLatin1Char('x'));
    // A character that is no label is ignored and the earlier label stays, whereas an underscore
    // clears it: the raw label becomes a blank and the site no longer counts as labelled.
    dlg.TypeLabel(QLatin1Char('#'));
    EXPECT_EQ(f.Data->DomainMarks->SiteLabel(4), QLatin1Char('x'));
    dlg.TypeLabel(QLatin1Char('_'));
    EXPECT_EQ(f.Data->DomainMarks->RawLabel(4), ' ');
    EXPECT_EQ(f.Data->DomainMarks->NoOfLabelledSites(), 0);
    dlg.GoToSite(10);
    EXPECT_EQ(dlg.GeneDomainNameSText->text(), "");
}

TEST(GeneDomainFiles, EditedGenesAndDomainsAreWrittenAndReadBack)
{
    // Declared ahead of the opened files, like the message sink, so both are still in place when
    // the files are closed.
    TYesToEverything yes;
    RecordingMessageSink sink;
    QTemporaryDir dir;
    const QString native = dir.filePath(QStringLiteral("edited.vex"));
    const QString session = dir.filePath(QStringLiteral("edited.vdsx"));
    // Kept outside the block so that the text from the edited data can be compared after those
    // data are closed.
    QString edited;
    {
        TOpenedFile file(Fixture);
        ASSERT_NE(file.Explorer, nullptr) << sink.shown.join('\n').toStdString();
        TGeneDomainDlg &dlg = file.Dialog();
        EXPECT_EQ(S(ListText(dlg.List())),
                  "G1 1-15 coding@1\n  D1 1-6 coding@1\n  D3 10-15 coding@1\nG2 7-9\n  D2 7-9");
        EXPECT_EQ(dlg.List().IndependentSiteCount(), 2);
        // Through the dialog: D2 renamed and cut to two sites, a coding domain
        // added to G2 on the freed site and the independent ones.
        file.Explorer->ExecGeneDomainDlg = [&](TGeneDomainDlg &ADialog) {
            // Row 4 is D2 and row 3 its gene G2. Cutting D2 from 7-9 to 7-8 frees site 9, so 9, 16
            // and 17 are independent when D4 is added.
            file.Explorer->ExecPropertiesEditor =
                FillEditor(QStringLiteral("D2b"), QString(), QStringLiteral("8"));
            ADialog.ClickEditButton(4);
            ADialog.SelectRow(3);
            // Replaced before the add command, which opens the same editor and would otherwise
            // fill D4 with the values meant for D2.
            file.Explorer->ExecPropertiesEditor =
                FillEditor(QStringLiteral("D4"), QStringLiteral("16"), QStringLiteral("17"), 1);
            ADialog.AddDomainToGeneAction->trigger();
            return true;
        };
        file.Explorer->Action("ActionEditGenesDomains")->trigger();
        edited = ListText(dlg.List());
        // G2 now reads 7-17 and so spans D3 of G1 at 10-15: a gene's range runs from its first to
        // its last domain, whoever owns the sites between. It also became coding through D4.
        EXPECT_EQ(S(edited), "G1 1-15 coding@1\n  D1 1-6 coding@1\n  D3 10-15 coding@1\nG2 7-17 "
                             "coding@1\n  D2b 7-8\n"
                             "  D4 16-17 coding@1");
        EXPECT_EQ(dlg.List().IndependentSiteCount(), 1)
            << "site 9 is free again, 16 and 17 are D4's";
        EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();

        TSeqExportOptions options;
        options.SetExportFormat(efVexa);
        options.IsCodingData = true;
        options.CodonMode = true;
        QStringList lines;
        // Both files are written inside this block, because its end closes the active data that
        // D_InputSeqData refers to.
        ASSERT_TRUE(D_InputSeqData->ExportSequenceData(options, native, lines));
        ASSERT_TRUE(D_InputSeqData->SaveSession(session, QStringLiteral("t"), QStringLiteral("d")));
    }
    // The written native file and the saved session give the same records.
    {
        TOpenedFile file(native);
        ASSERT_NE(file.Explorer, nullptr) << sink.shown.join('\n').toStdString();
        EXPECT_EQ(S(ListText(file.Dialog().List())), "G1 1-15 coding@1\n  D1 1-6 coding@1\n  D3 "
                                                     "10-15 coding@1\nG2 7-17 coding@1\n  D2b 7-8\n"
                                                     "  D4 16-17 coding@1");
    }
    {
        TOpenedFile file(session);
        ASSERT_NE(file.Explorer, nullptr) << sink.shown.join('\n').toStdString();
        EXPECT_EQ(S(ListText(file.Dialog().List())), S(edited));
    }
}

TEST(OutgroupPrompt, TheClockTestAsksInTheTaxaDialogsOutgroupSheet)
{
    TYesToEverything yes;
    TOpenedFile opened(Fixture);
    ASSERT_TRUE(opened.Explorer);
    TTaxaGpsDlg *dialog = opened.Windows.TaxaGpsDlg();
    ASSERT_TRUE(dialog);
    bool onOutgroupSheet = false;
    // Queued before the prompt, which blocks until the dialog is closed. The timer fires once the
    // dialog's event loop runs, notes which sheet is shown and closes the dialog; without it the
    // test would hang.
    QTimer::singleShot(0, dialog, [&] {
        onOutgroupSheet = dialog->isVisible() && dialog->ThePageControl->currentIndex() == 2;
        dialog->close();
    });
    TAnalysisInfo info;
    info.InitialUsrOperation = dtdoMLClockTest;
    // Closed without an outgroup: the launcher hears No, not a cancelled question.
    EXPECT_EQ(PromptForOutgroup(info), TOutgroupPromptResult::No);
    EXPECT_EQ(
        yes.Asked,
        QStringList{"Clock test requires that you specify an outgroup. Do you want to continue?"});
    // Set inside the timer and checked here, because by now the dialog is closed and back on its
    // first sheet.
    EXPECT_TRUE(onOutgroupSheet);
    EXPECT_EQ(dialog->ThePageControl->currentIndex(), 0)
        << "the editor opens on its groups sheet again";
}
