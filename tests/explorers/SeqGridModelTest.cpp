/*
 * Checks what the sequence grid model reports for small data sets built in memory: cell texts,
 * colours and kinds, the status line, clicks on row boxes and motif marks. Each grid test makes
 * its own fixture, then changes the explorer state, the data or a model flag and asks again, so
 * the model has to answer from current values and not from those at construction. The enabling of
 * the coding actions is tested as a plain function, without a grid.
 */
#include "explorers/SeqGridModel.h"
#include "datamodel/ColList.h"

#include "../datamodel/SeqDataBuilder.h"
#include "datamodel/SeqDataExplorerState.h"

#include <gtest/gtest.h>

namespace {

// The model is constructed from the state, data and columns beside it, so it is declared last:
// members are destroyed in reverse order, and the model goes first.
struct TExplorerFixture
{
    TVS_SeqDataExplorer State;
    std::unique_ptr<TD_InputSeqData> Data;
    TColList Columns;
    std::unique_ptr<TSeqGridModel> Model;
    explicit TExplorerFixture(const TSeqDataBuilder &ABuilder)
    {
        Data = ABuilder.Build(&State);
        for (const char *c : {"Name", "Group", "Species", "Population"})
            Columns.AddColumn(QLatin1String(c), true);
        Model = std::make_unique<TSeqGridModel>(*Data, State, Columns);
        // Widths come from a fixed 7 per character instead of a real font, which keeps the layout
        // the same on every machine.
        Model->LayoutNameColumns([](const QString &s) { return int(s.size()) * 7; }, 13, 20, 600);
    }
};

} // namespace

TEST(SeqGridModel, GeometryAndIdenticalSymbols)
{
    TExplorerFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                           .Taxon(QStringLiteral("a"), "ACGT-")
                           .Taxon(QStringLiteral("b"), "AcTT?"));
    // The taxa have no group, species or population, so of the four ticked columns only the name
    // shows. One name column and five sites make 6 columns; the header row and two taxa make 3
    // rows.
    EXPECT_EQ(f.Model->VisibleNameColumns(), 1);
    EXPECT_EQ(f.Model->ColCount(), 6);
    EXPECT_EQ(f.Model->RowCount(), 3);
    // Set after the model was built; the cells below must follow it. Identical sites show a dot,
    // in the first taxon as well, while the header keeps the letter. Gaps and missing data stay as
    // they are.
    f.State.UseIdenticalSymbol = true;
    EXPECT_EQ(f.Model->Cell(1, 0).Text, QStringLiteral("A"));
    EXPECT_EQ(f.Model->Cell(1, 1).Text, QStringLiteral("."));
    EXPECT_EQ(f.Model->Cell(5, 1).Text, QStringLiteral("-"));
    // The lower-case c of the second taxon counts as identical to the C above it.
    EXPECT_EQ(f.Model->Cell(2, 2).Text, QStringLiteral("."));
    EXPECT_EQ(f.Model->Cell(3, 2).Text, QStringLiteral("T"));
    EXPECT_EQ(f.Model->Cell(5, 2).Text, QStringLiteral("?"));
    EXPECT_EQ(f.Model->Cell(0, 2).Text, QStringLiteral("2. b"));
    // Column 6 and row 3 are each one past the end, since both indexes start at 0.
    EXPECT_EQ(f.Model->Cell(6, 1).Kind, TGridCell::ckOutside);
    EXPECT_EQ(f.Model->Cell(1, 3).Kind, TGridCell::ckOutside);
}

TEST(SeqGridModel, StatusLineFormats)
{
    TExplorerFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                           .Taxon(QStringLiteral("a"), QByteArray(300, 'A')));
    // The index starts at 0 but the text counts from 1, so 11 reads as 12. Index 300 is past the
    // last site, 299, and gives an empty text.
    EXPECT_EQ(f.Model->SiteStatusText(11), QStringLiteral("12/300"));
    EXPECT_EQ(f.Model->SiteStatusText(300), QString());
    f.Data->DomainMarks->SetSiteLabel(11, QChar('A'));
    EXPECT_EQ(f.Model->SiteStatusText(11), QStringLiteral("12/300(A)"));
}

TEST(SeqGridModel, UnusedTaxonIsGreyAndLastTaxonCannotBeUnticked)
{
    // The final false makes taxon b start out unused.
    TExplorerFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                           .Taxon(QStringLiteral("a"), "ACGT")
                           .Taxon(QStringLiteral("b"), "ACGA", QString(), false));
    EXPECT_EQ(f.Model->Cell(1, 2).Fore, GridColors::Grey);
    EXPECT_EQ(f.Model->Cell(1, 1).Fore, GridColors::Black);
    // Taxon a is the only one in use, so unticking it is refused with a message. An empty string
    // means the click was accepted, as for b on the next line.
    EXPECT_EQ(f.Model->ClickRowBox(1), QStringLiteral("Sorry, you cannot unselect all sequences"));
    EXPECT_EQ(f.Model->ClickRowBox(2), QString());
    EXPECT_EQ(f.Model->Cell(1, 2).Fore, GridColors::Black);
}

TEST(SeqGridModel, CodingActionEnabling)
{
    const TCodingActionStates protein = CodingActionStates(false, false, false);
    EXPECT_FALSE(protein.Translate);
    EXPECT_FALSE(protein.DegenerateSites);
    EXPECT_FALSE(protein.NucComposition);
    EXPECT_TRUE(protein.AminoAcidComposition);
    const TCodingActionStates translated = CodingActionStates(true, true, true);
    EXPECT_TRUE(translated.Translate);
    EXPECT_FALSE(translated.DegenerateSites);
    EXPECT_FALSE(translated.NucComposition);
    EXPECT_TRUE(translated.AminoAcidComposition);
}

// Cells of motif matches are marked while the search bar is shown: IUPAC
// codes in the motif, gaps inside a match marked with it, nothing once the
// bar is closed.
TEST(SeqGridModel, MotifMatchesAreMarkedWhileTheSearchBarIsShown)
{
    TExplorerFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                           .Taxon(QStringLiteral("a"), "TACGTTACTG")
                           .Taxon(QStringLiteral("b"), "TA-CGTTCCG")
                           .Taxon(QStringLiteral("c"), "GGGGAGGGCG"));
    f.State.UseIdenticalSymbol = false;
    const struct
    {
        const char *Motif;
        const char *Marks[3]; // per row, "x" for a marked site
    } cases[] = {
        {"ACG", {".xxx......", ".xxxx.....", ".........."}},
        {"ACN", {".xxx..xxx.", ".xxxx.....", ".........."}},
        {"R", {".x.x..x..x", ".x..x....x", "xxxxxxxx.x"}},
    };
    // Sites begin after the name columns and taxa after the header row, hence the offsets v + s
    // and r + 1 below.
    const int v = f.Model->VisibleNameColumns();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Motif);
        f.State.MotifSearchText = QLatin1String(c.Motif);
        f.Model->MotifMarksShown = true;
        for (int r = 0; r < 3; ++r) {
            QString marks;
            for (int s = 0; s < 10; ++s)
                marks += f.Model->Cell(v + s, r + 1).Back == GridColors::Yellow ? QLatin1Char('x')
                                                                                : QLatin1Char('.');
            EXPECT_EQ(marks.toStdString(), c.Marks[r]) << "row " << r;
        }
        f.Model->MotifMarksShown = false;
        // Site 1 of the first taxon is marked in all three cases, so white here proves that the
        // mark went away.
        EXPECT_EQ(f.Model->Cell(v + 1, 1).Back, GridColors::White);
    }
}
