// Editing the alignment grid and undoing the edit, on alignments of 100 x
// 10,000, 1,000 x 10,000 and 1,000 x 100,000 sites. Each edit touches a few
// cells at a random place; its cost and its undo's must follow what they
// change (a few sequences), not the alignment's size: the number of
// sequences does not enter at all, and the length of a sequence only as the
// move of its text behind the edited place.
#include "alignment/AlignGrid.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"

#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {

// Times an edit together with its undo on a grid that is kept between runs. GridOf supplies the
// grid for a size, EditAndUndo picks the places and runs the loop, and each benchmark passes in
// one edit as a lambda. Since the undo restores the grid, passes can follow one another without
// rebuilding it. GridOf keeps one size at a time, so a reference it returned is invalid once
// another size is asked for.
TAlignGrid &GridOf(int ASeqs, int ASites)
{
    static std::map<std::pair<int, int>, std::unique_ptr<TAlignGrid>> grids;
    auto &grid = grids[{ASeqs, ASites}];
    if (!grid) {
        // Only one large alignment lives at a time.
        grids.clear();
        // Clearing the map also destroyed the entry that grid refers to, so the entry is made
        // again and reached through a new reference; grid must not be used after this point.
        auto &fresh = grids[{ASeqs, ASites}];
        fresh = std::make_unique<TAlignGrid>();
        fresh->Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
        // Seeded anew for each build, so a size that is built again gets the same letters.
        std::mt19937 random(7);
        TSequenceList list;
        const char letters[] = "ACGT-";
        for (int i = 0; i < ASeqs; ++i) {
            QString text(ASites, QLatin1Char('A'));
            for (QChar &c : text)
                c = QLatin1Char(letters[random() % 5]);
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = QStringLiteral("seq%1").arg(i);
            seq->SetSeqData(text);
            list.Add(std::move(seq));
        }
        fresh->AssignSequences(list);
        return *fresh;
    }
    return *grid;
}

// Takes sites and sequences counted from 0 and turns them into grid columns and rows. Both ends
// are included: site 5 to 14 selects ten columns, and equal ends select one cell.
void Select(TAlignGrid &AGrid, int AFromSite, int AFromSeq, int AToSite, int AToSeq)
{
    AGrid.SetCurrentCell(AGrid.ColumnOfSite(AFromSite), AFromSeq + AGrid.FixedRows());
    AGrid.SetGridSelection({AGrid.ColumnOfSite(AFromSite), AFromSeq + AGrid.FixedRows(),
                            AGrid.ColumnOfSite(AToSite), AToSeq + AGrid.FixedRows()});
}

// Building the grid happens before the loop and is not timed; the edit and its undo are timed as
// one figure. The fixed seed gives the same series of places in each run.
template <typename TEdit> void EditAndUndo(benchmark::State &AState, TEdit AEdit)
{
    const int seqs = int(AState.range(0)), sites = int(AState.range(1));
    TAlignGrid &grid = GridOf(seqs, sites);
    std::mt19937 random(11);
    for (auto _ : AState) {
        // Leaves room for a ten-row block: with 100 sequences the start is 0 to 89, so the last
        // row touched is at most 98. There must be more than ten sequences, as the modulus would
        // otherwise be zero or wrap around.
        const int seq = int(random() % unsigned(seqs - 10));
        // With 10000 sites the start is 2 to 9981, so a block of ten ends at 9990 at the latest,
        // inside the sequence. This needs more than 20 sites.
        const int site = 2 + int(random() % unsigned(sites - 20));
        AEdit(grid, seq, site);
        grid.Undo();
    }
    // A record left over means that some edit made more undo steps than the single Undo took back,
    // which would also let the shared grid drift from its starting state.
    if (grid.UndoRecords.Count() != 0)
        AState.SkipWithError("an edit was not taken back");
    AState.counters["sequences"] = seqs;
    AState.counters["sites"] = sites;
}

void BM_InsertGapAndUndo(benchmark::State &AState)
{
    EditAndUndo(AState, [](TAlignGrid &AGrid, int ASeq, int ASite) {
        AGrid.SetCurrentCell(AGrid.ColumnOfSite(ASite), ASeq + AGrid.FixedRows());
        AGrid.InsertGaps();
    });
}

void BM_DeleteBlockAndUndo(benchmark::State &AState)
{
    EditAndUndo(AState, [](TAlignGrid &AGrid, int ASeq, int ASite) {
        Select(AGrid, ASite, ASeq, ASite + 9, ASeq + 9);
        AGrid.DeleteSelection();
    });
}

// Pastes ten lines of ten letters at a single selected cell. The lines are made once outside the
// timed loop and captured by reference.
void BM_PasteBlockAndUndo(benchmark::State &AState)
{
    const QStringList lines(10, QStringLiteral("ACGTACGTAC"));
    EditAndUndo(AState, [&](TAlignGrid &AGrid, int ASeq, int ASite) {
        Select(AGrid, ASite, ASeq, ASite, ASeq);
        AGrid.InsertBlock(lines);
    });
}

void BM_MoveBlockRightAndUndo(benchmark::State &AState)
{
    EditAndUndo(AState, [](TAlignGrid &AGrid, int ASeq, int ASite) {
        Select(AGrid, ASite, ASeq, ASite + 9, ASeq + 9);
        AGrid.MoveRight();
    });
}

void BM_UpperCaseBlockAndUndo(benchmark::State &AState)
{
    EditAndUndo(AState, [](TAlignGrid &AGrid, int ASeq, int ASite) {
        Select(AGrid, ASite, ASeq, ASite + 9, ASeq + 9);
        AGrid.ToUpperCase();
    });
}

// The site is ignored here, because the selection runs from column 0 to the last column and so
// covers the entire row.
void BM_DeleteRowAndUndo(benchmark::State &AState)
{
    EditAndUndo(AState, [](TAlignGrid &AGrid, int ASeq, int) {
        AGrid.SetCurrentCell(AGrid.FixedCols(), ASeq + AGrid.FixedRows());
        AGrid.SetGridSelection(
            {0, ASeq + AGrid.FixedRows(), AGrid.ColCount() - 1, ASeq + AGrid.FixedRows()});
        AGrid.DeleteSequences();
    });
}

// The pairs are sequences and sites, read back as range(0) and range(1). Run in registration
// order, the size changes from one run to the next, so GridOf builds a new grid for each.
void Sizes(benchmark::internal::Benchmark *ABench)
{
    ABench->Args({100, 10000})
        ->Args({1000, 10000})
        ->Args({1000, 100000})
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_InsertGapAndUndo)->Apply(Sizes);
BENCHMARK(BM_DeleteBlockAndUndo)->Apply(Sizes);
BENCHMARK(BM_PasteBlockAndUndo)->Apply(Sizes);
BENCHMARK(BM_MoveBlockRightAndUndo)->Apply(Sizes);
BENCHMARK(BM_UpperCaseBlockAndUndo)->Apply(Sizes);
BENCHMARK(BM_DeleteRowAndUndo)->Apply(Sizes);

} // namespace
