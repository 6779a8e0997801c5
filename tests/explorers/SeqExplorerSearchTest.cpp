// The sequence data explorer's motif, name and group searches and its search bar.
#include "ExplorerTestSupport.h"
#include "FixedAnswers.h"
#include "NullProgressView.h"

#include "explorers/SeqExplorerSearch.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaWindowInfo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using SeqExplorerSearch::TMotifPosition;

} // namespace

// The motif cases, forwards and backwards, as a table: each names the
// sequences, the motif, where the search starts and the hit (-1: none).
TEST(SeqExplorerSearch, MotifCases)
{
    // Rows and sites count from 0, and the starting site itself is part of the search. A "next"
    // search therefore starts one site after the last hit: in ACGACG, a hit at 0 is followed by a
    // search from 1, which finds 3. In TTTACG the hit at 3 is followed by a search from 4, where
    // ACG no longer fits, so the search moves to site 0 of the next row.
    const struct
    {
        const char *Case;
        // A row marked unused still counts in the row numbers: with ACGTTT unused in row 0, the
        // hit in TTACGT is reported as row 1, site 2.
        std::vector<std::pair<const char *, bool>> Taxa; // sequence, used
        // Gaps are stepped over while matching, and the hit is the site of the first matched
        // letter: in TTA-CG-TT, ACGT takes sites 2, 4, 5 and 7 and is reported at 2. An ambiguity
        // code in the sequence matches a base it stands for, so AG fits RG, but an R in the motif
        // does not match a plain A.
        const char *Motif;
        // Backwards, the search runs towards lower sites and then into earlier rows: from row 1,
        // site 5 it reaches the hit at row 0, site 0. From site 1 of TTACGT it finds nothing,
        // because the hit at 2 lies ahead.
        bool Forward;
        int FromRow, FromSite, Row, Site;
    } cases[] = {
        {"gaps inside the sequence are skipped", {{"TTA-CG-TT", true}}, "ACGT", true, 0, 0, 0, 2},
        {"AG is found where the sequence reads RG", {{"TTRGTT", true}}, "AG", true, 0, 0, 0, 2},
        {"RG is not found where the sequence reads AG",
         {{"TTAGTT", true}},
         "RG",
         true,
         0,
         0,
         -1,
         -1},
        {"a motif at the very first site", {{"ACGTTT", true}}, "ACG", true, 0, 0, 0, 0},
        {"a motif running past the end is not reported",
         {{"TTTTAC", true}},
         "ACG",
         true,
         0,
         0,
         -1,
         -1},
        {"the last possible start, forwards", {{"TTTACG", true}}, "ACG", true, 0, 0, 0, 3},
        {"the last possible start, backwards", {{"TTTACG", true}}, "ACG", false, 0, 5, 0, 3},
        {"unused taxa are never reported",
         {{"ACGTTT", false}, {"TTACGT", true}},
         "ACG",
         true,
         0,
         0,
         1,
         2},
        {"next after a match moves on in the row", {{"ACGACG", true}}, "ACG", true, 0, 1, 0, 3},
        {"next after a match at the last start goes to the next row",
         {{"TTTACG", true}, {"ACGTTT", true}},
         "ACG",
         true,
         0,
         4,
         1,
         0},
        {"previous looks back into earlier rows",
         {{"ACGTTT", true}, {"TTTTTT", true}},
         "ACG",
         false,
         1,
         5,
         0,
         0},
        {"previous before the first match finds none",
         {{"TTACGT", true}},
         "ACG",
         false,
         0,
         1,
         -1,
         -1},
        {"letter case does not matter", {{"ttacgt", true}}, "AcG", true, 0, 0, 0, 2},
    };
    for (const auto &c : cases) {
        // Names the failing case in the output, since the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.Case);
        TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
        int k = 0;
        // The taxa are named t1, t2 and so on, with an empty group, so the used flag and the
        // letters are what differ between cases.
        for (const auto &[seq, used] : c.Taxa)
            builder.Taxon(QStringLiteral("t%1").arg(++k), seq, QString(), used);
        TExplorerWindowFixture f(builder, false);
        TMotifPosition hit;
        const bool found =
            c.Forward
                ? SeqExplorerSearch::FindNextMotif(*f.Data, c.Motif, c.FromRow, c.FromSite, hit)
                : SeqExplorerSearch::FindPrevMotif(*f.Data, c.Motif, c.FromRow, c.FromSite, hit);
        // A row of -1 in the table means that no hit is expected. The position is compared just
        // for real hits, as it has no expected value otherwise.
        EXPECT_EQ(found, c.Row >= 0);
        if (found) {
            EXPECT_EQ(hit.Row, c.Row);
            EXPECT_EQ(hit.Site, c.Site);
        }
    }
}

TEST(SeqExplorerSearch, MotifsAndRowRangesThatAreNotValid)
{
    using SeqExplorerSearch::InvalidMotifMessage;
    // The flag selects the alphabet, true for nucleotides. The ambiguity codes R, Y and N pass
    // along with the four bases, and an empty message means the motif is valid.
    EXPECT_TRUE(InvalidMotifMessage("ACGTRYN", true).isEmpty());
    // The message quotes the offending character, so the user can see which letter to change.
    EXPECT_EQ(InvalidMotifMessage("AC1T", true),
              "The motif may hold only nucleotide letters; \"1\" is not one.");
    EXPECT_EQ(InvalidMotifMessage("MKL?", false),
              "The motif may hold only amino acid letters; \"?\" is not one.");
    EXPECT_FALSE(InvalidMotifMessage("LE", true).isEmpty()) << "L is no nucleotide";
    int first = 0, last = 0;
    // Surrounding spaces are ignored, and the bounds come back as row numbers counted from 1 with
    // both ends included.
    EXPECT_TRUE(SeqExplorerSearch::ParseRowRange(" 3-5 ", 6, first, last));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 5);
    // A single number is accepted as a range, and the row count itself is still valid.
    EXPECT_TRUE(SeqExplorerSearch::ParseRowRange("6", 6, first, last));
    // With six rows, "0" and "7" fall just outside the limits, "5-3" runs backwards, and the rest
    // lack a number where one is needed.
    for (const char *bad : {"0", "5-3", "2-x", "7", "", "x"})
        EXPECT_FALSE(SeqExplorerSearch::ParseRowRange(bad, 6, first, last)) << bad;
}

TEST(SeqExplorerSearch, BarSearchesMovesTheCellAndKeepsTheMotifHistory)
{
    // ACG occurs once in every row, at sites 2, 0 and 5, so each step of the search has one
    // possible target.
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("Homo sapiens"), "TTACGTTT")
                                 .Taxon(QStringLiteral("Pan"), "ACGTTTTT")
                                 .Taxon(QStringLiteral("Homo"), "TTTTTACG"));
    TV_SeqDataExplorer &w = *f.Window;
    // Ctrl+F opens the bar in motif mode and takes the single-key shortcuts away.
    f.Action("ActionShowFind")->trigger();
    EXPECT_TRUE(w.SearchPanel()->isVisible());
    EXPECT_EQ(w.SearchTypeBox()->currentText(), "Motif");
    // Plain letters such as C serve as shortcuts in this window, so they must be off while the
    // user types letters into the search box.
    EXPECT_TRUE(f.Action("ActionHighlightConserved")->shortcut().isEmpty());
    w.SearchBox()->setEditText("ACG");
    w.SearchBtnClick();
    // The name columns come before the sites in the grid, so site s is in column names + s. Grid
    // rows count from 1, which puts the hit at data row 0, site 2 in row 1, column names + 2.
    const int names = w.Model().VisibleNameColumns();
    EXPECT_EQ(f.Grid().CurrentRow(), 1);
    EXPECT_EQ(f.Grid().CurrentCol(), names + 2);
    // After a successful search the button goes away, and the query has become the first entry of
    // the history.
    EXPECT_FALSE(w.SearchButton()->isVisible());
    EXPECT_EQ(w.SearchBox()->itemText(0), "ACG");
    // The search goes on from the current cell, so the one hit in row 1 is passed and the start of
    // row 2 is reached.
    f.Action("ActionFindNext")->trigger();
    EXPECT_EQ(f.Grid().CurrentRow(), 2);
    EXPECT_EQ(f.Grid().CurrentCol(), names);
    f.Action("ActionFindNext")->trigger();
    EXPECT_EQ(f.Grid().CurrentRow(), 3);
    EXPECT_EQ(f.Grid().CurrentCol(), names + 5);
    // The third hit was the last one. The search does not wrap round to row 1 but reports the end.
    f.Action("ActionFindNext")->trigger();
    ASSERT_FALSE(f.Sink.shown.isEmpty());
    EXPECT_EQ(f.Sink.shown.last(), "There are no more matches to the motif.");
    EXPECT_EQ(f.Grid().CurrentRow(), 3) << "a failed search leaves the cell where it was";
    // Stepping back starts before the current hit at site 5 of row 3, finds nothing else there and
    // moves up to row 2.
    f.Action("ActionFindPrevious")->trigger();
    EXPECT_EQ(f.Grid().CurrentRow(), 2);
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/explorers");
    QDir().mkpath(folder);
    EXPECT_TRUE(w.grab().save(folder + "/seq_search_bar.png"));
    // Editing the query brings the Search button back; bad letters are refused.
    w.SearchBox()->setEditText("AC!");
    // isVisibleTo asks whether the button would show when its panel does, so the answer does not
    // depend on the state of the windows above the panel.
    EXPECT_TRUE(w.SearchButton()->isVisibleTo(w.SearchPanel()));
    w.SearchBtnClick();
    EXPECT_EQ(f.Sink.shown.last(), "The motif may hold only nucleotide letters; \"!\" is not one.");
    // An empty query has a message of its own, separate from the one about bad letters.
    w.SearchBox()->setEditText("");
    w.SearchBtnClick();
    EXPECT_EQ(f.Sink.shown.last(), "Please specify a motif to search for.");
    // Closing the bar gives the keys back.
    w.ActionHideFind();
    EXPECT_FALSE(w.SearchPanel()->isVisible());
    EXPECT_EQ(f.Action("ActionHighlightConserved")->shortcut().toString(), "C");
    EXPECT_EQ(f.Action("ActionTranslate")->shortcut().toString(), "T");
}

// Nucleotide and amino-acid motifs are offered each in their own view.
TEST(SeqExplorerSearch, TranslatingSwapsTheMotifHistory)
{
    // One coding domain covers sites 0 to 11, so the four codons ATG AAA CCC GGG translate to M K
    // P G. AAACCC is found in the nucleotide view and KP in the protein view.
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Coding)
                                 .Taxon(QStringLiteral("a"), "ATGAAACCCGGG")
                                 .Taxon(QStringLiteral("b"), "ATGAAACCCGGA")
                                 .Domain(QStringLiteral("gene"), 0, 11, true));
    TV_SeqDataExplorer &w = *f.Window;
    f.Action("ActionShowFind")->trigger();
    w.SearchBox()->setEditText("AAACCC");
    w.SearchBtnClick();
    // The count shows that the motif entered the history. The messages shown to the user are
    // printed on failure because a refused search would explain a missing entry.
    ASSERT_EQ(w.SearchBox()->count(), 1) << f.Sink.shown.join('\n').toStdString();
    w.ActionHideFind();
    f.Action("ActionTranslate")->trigger();
    ASSERT_TRUE(f.Data->IsTranslatedView());
    // The nucleotide motif is set aside while the protein view is on, and the box falls back to
    // its prompt text.
    EXPECT_EQ(w.SearchBox()->count(), 0);
    EXPECT_EQ(w.SearchBox()->currentText(), "Search for a Motif");
    f.Action("ActionShowFind")->trigger();
    w.SearchBox()->setEditText("KP");
    w.SearchBtnClick();
    ASSERT_EQ(w.SearchBox()->count(), 1) << f.Sink.shown.join('\n').toStdString();
    w.ActionHideFind();
    f.Action("ActionTranslate")->trigger();
    ASSERT_FALSE(f.Data->IsTranslatedView());
    // Translating back restores the nucleotide history with one entry, so KP did not leak into it,
    // and AAACCC is the current text again.
    ASSERT_EQ(w.SearchBox()->count(), 1);
    EXPECT_EQ(w.SearchBox()->itemText(0), "AAACCC");
    EXPECT_EQ(w.SearchBox()->currentText(), "AAACCC");
}

TEST(SeqExplorerSearch, StoredMotifHitsAreExportedAsText)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("alpha"), "TTACGTTT")
                                 .Taxon(QStringLiteral("beta"), "ACGTTTTT"));
    // The hits are placed on the data directly, without the search bar: ACG starts at site 2 of
    // alpha and at site 0 of beta.
    ASSERT_TRUE(f.Data->MatchMotifAt(QStringLiteral("ACG"), 0, 2, 0, true));
    ASSERT_TRUE(f.Data->MatchMotifAt(QStringLiteral("ACG"), 1, 0, 0, true));
    QTemporaryDir dir;
    QString offered;
    // Notes the name the window offers, then moves the file into the temporary folder under that
    // same name, so that nothing is written to /data.
    f.Window->AskSaveFileName = [&](QString &AFileName, const TSaveFileRequest &) {
        offered = AFileName;
        AFileName = dir.filePath(QFileInfo(AFileName).fileName());
        return true;
    };
    // The active data file name is shared by the whole program. It supplies the "primates" part of
    // the offered name and is cleared after the export so that later tests do not inherit it.
    SetActiveDataFileName(QStringLiteral("/data/primates.vex"));
    f.Action("ActionExportSearchResults")->trigger();
    SetActiveDataFileName(QString());
    EXPECT_EQ(QFileInfo(offered).fileName(), "primates-Search-Results.txt");
    QFile out(dir.filePath(QStringLiteral("primates-Search-Results.txt")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << f.Sink.shown.join('\n').toStdString();
    const QStringList lines = QString::fromUtf8(out.readAll()).trimmed().split(QLatin1Char('\n'));
    // Trimming removes the final line break, which would otherwise count as a fifth line. The two
    // hits take the last two lines, in row order.
    ASSERT_EQ(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0].trimmed(), "Search Results:");
    EXPECT_TRUE(lines[2].startsWith("alpha")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("beta")) << lines[3].toStdString();
}

TEST(SeqExplorerSearch, NameSearchPrefersAnExactMatchAndAsksToGoToTheTop)
{
    // Rows 1 and 3 both fit the query "HOMO", one by its beginning and one as a whole. The groups
    // put "apes" in rows 1 and 2 and "mice" in row 4.
    TExplorerWindowFixture f(
        TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
            .Taxon(QStringLiteral("Homo sapiens"), "ACGT", QStringLiteral("apes"))
            .Taxon(QStringLiteral("Pan"), "ACGT", QStringLiteral("apes"))
            .Taxon(QStringLiteral("homo"), "ACGT")
            .Taxon(QStringLiteral("Mus"), "ACGT", QStringLiteral("mice")));
    TV_SeqDataExplorer &w = *f.Window;
    f.Action("ActionFindSeqName")->trigger();
    EXPECT_EQ(w.SearchTypeBox()->currentText(), "Name");
    w.SearchBox()->setEditText("HOMO");
    w.SearchBtnClick();
    EXPECT_EQ(f.Grid().CurrentRow(), 3)
        << "the whole name farther down beats the beginning nearer by";
    // The model keeps the name as it is written in the data, not as it was typed.
    EXPECT_EQ(w.Model().FoundTaxonName, "homo");
    // Stepping back accepts a name that merely begins with the query, so "Homo sapiens" in row 1
    // is found from row 3.
    f.Action("ActionFindPrevSeq")->trigger();
    EXPECT_EQ(f.Grid().CurrentRow(), 1);
    f.Action("ActionFindPrevSeq")->trigger();
    EXPECT_EQ(f.Sink.shown.last(), "No more instances of the query name were found.");
    // Group search from below the last group: asked to go to the top.
    w.SearchTypeBox()->setCurrentIndex(1);
    w.SearchBox()->setEditText("apes");
    // Row 4 lies below both "apes" rows, so a downward search finds nothing until it starts again
    // from the top.
    f.Grid().SetCurrentCell(f.Grid().CurrentCol(), 4);
    {
        // Answers the question with Yes and records its text. The block keeps this answer limited
        // to the one search.
        TFixedAnswers yes(TQuestionAnswer::Yes);
        w.SearchBtnClick();
        EXPECT_EQ(
            yes.Asked,
            QStringList{"Query name not found. Do you want to go to the top and search again?"});
    }
    EXPECT_EQ(f.Grid().CurrentRow(), 1);
    f.Action("ActionFindNext")->trigger();
    EXPECT_EQ(f.Grid().CurrentRow(), 2);
    // Find Next past the last match reports the end without offering to go back to the top, unlike
    // the first search.
    f.Action("ActionFindNext")->trigger();
    EXPECT_EQ(f.Sink.shown.last(), "No more instances of the group name were found.");
    w.SearchBox()->setEditText("nowhere");
    {
        // Declining the offer ends the search with the plain message.
        TFixedAnswers no(TQuestionAnswer::No);
        w.SearchBtnClick();
    }
    EXPECT_EQ(f.Sink.shown.last(), "Query name not found.");
}

// A first name search shows a progress window while it runs; the window is
// out of the way while the user is asked to search again from the top.
TEST(SeqExplorerSearch, AFirstNameSearchShowsItsProgress)
{
    // Logs when the progress window is shown and hidden, so that its order relative to the
    // question can be checked afterwards.
    struct TView : TNullProgressView
    {
        TRuntimeProgress &Progress;
        QStringList &Log;
        bool Visible = false;
        TView(TRuntimeProgress &AProgress, QStringList &ALog) : Progress(AProgress), Log(ALog) {}
        void ShowWindow() override
        {
            Visible = true;
            // The status text is read at the moment of showing, which proves that it was set
            // before the window appeared.
            Log << "shown: " + Progress.RunStatusInfo(QStringLiteral("Status"));
        }
        void HideWindow() override
        {
            Visible = false;
            Log << QStringLiteral("hidden");
        }
        bool IsWindowVisible() const override { return Visible; }
    };
    QStringList log;
    // The factory is global and its lambda refers to the local log, so it must not outlive this
    // test.
    SetRuntimeProgressViewFactory([&](TRuntimeProgress &AProgress, QObject *) {
        return std::unique_ptr<IRuntimeProgressView>(new TView(AProgress, log));
    });
    // Removes the factory on the way out, even when the test leaves early. It is declared after
    // the log and is therefore destroyed before it.
    struct TFactoryScope
    {
        ~TFactoryScope() { SetRuntimeProgressViewFactory({}); }
    } scope;
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("Pan"), "ACGT")
                                 .Taxon(QStringLiteral("Mus"), "ACGT"));
    TV_SeqDataExplorer &w = *f.Window;
    f.Action("ActionFindSeqName")->trigger();
    w.SearchBox()->setEditText("Pan");
    // Starting from row 2 puts "Pan" in row 1 out of reach of the first pass, which forces the
    // question.
    f.Grid().SetCurrentCell(f.Grid().CurrentCol(), 2);
    TFixedAnswers yes(TQuestionAnswer::Yes);
    w.SearchBtnClick();
    EXPECT_EQ(f.Grid().CurrentRow(), 1);
    // The first pass shows the window, the question hides it, and the second pass from the top
    // shows it again.
    EXPECT_EQ(log, QStringList({"shown: Searching for sequence", "hidden",
                                "shown: Searching for sequence"}));
    EXPECT_EQ(yes.Asked.size(), 1);
}
