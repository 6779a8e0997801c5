// Thousands of random edits, then undo step by step: every step must give
// back the alignment exactly as it was before that edit.
#include "AlignGridTestSupport.h"

#include <gtest/gtest.h>
#include <random>

namespace {

// Turns one seeded random stream into edits on a grid. Step() selects something, queues the
// answers the dialogs will give and then picks one command, in that order, because many commands
// take their range from the selection. Some arguments lie just outside the grid; the test holds
// such calls to the same rule as others: leave the alignment alone or record an undo.
class TRandomEditor
{
public:
    TRandomEditor(TGridFixture &AFixture, unsigned ASeed) : F(AFixture), R(ASeed) {}

    // Both ends are included, and ALow must not exceed AHigh, as the distribution requires. Row
    // counts are therefore raised to at least 1 or 0 where an empty grid would make the upper end
    // negative.
    int Int(int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(R); }
    bool Coin(int APercent = 50) { return Int(1, 100) <= APercent; }

    // The length runs from 0 to AMax, so an empty text is possible. Letters are drawn by position,
    // so repeating one raises its share: the default has 11 characters, two of them '-', giving
    // gaps 2 in 11.
    QString Text(int AMax, const char *ALetters = "ACGTacgt--N")
    {
        QString text;
        const int n = Int(0, AMax);
        const int k = int(std::strlen(ALetters));
        for (int i = 0; i < n; ++i)
            text += QLatin1Char(ALetters[Int(0, k - 1)]);
        return text;
    }

    // Half the draws (2 and 3) give a block, a quarter a single cell and a quarter whole rows.
    // maxSite is one past the longest sequence, so the column after the end can be selected too.
    void RandomSelection()
    {
        TAlignGrid &g = F.Grid;
        const int maxSite = g.MaxSeqLength() + 1;
        const int n = std::max(1, g.NoOfSeqs());
        switch (Int(0, 3)) {
        case 0:
            F.Current(Int(1, maxSite), Int(0, n - 1));
            break;
        case 1: {
            const int a = Int(0, n - 1), b = Int(a, n - 1);
            F.SelectRows(a, b);
            break;
        }
        default: {
            // The far corner is clamped: with maxSite 10, s1 = 8 and a width draw of 6, s2 is
            // min(10, 14) = 10.
            const int s1 = Int(1, maxSite), s2 = std::min(maxSite, s1 + Int(0, 6));
            const int a = Int(0, n - 1), b = std::min(n - 1, a + Int(0, 3));
            F.Select(s1, a, s2, b);
        }
        }
    }

    std::unique_ptr<TSequence> NewSequence()
    {
        auto seq = std::make_unique<TSequence>();
        // One in five is named "S1", the name the fixture gives its first sequence, and n0 to n99
        // can repeat as well, so adding meets duplicate names.
        seq->SeqName = Coin(20) ? QStringLiteral("S1") : QStringLiteral("n%1").arg(Int(0, 99));
        seq->GroupName = Coin() ? QStringLiteral("g%1").arg(Int(0, 3)) : QString();
        TAlignGrid::FirstFurtherText(*seq) = Coin() ? QStringLiteral("info") : QString();
        seq->SetSeqData(Text(25));
        return seq;
    }

    // One random edit or query; the window's commands and the widget's calls.
    void Step()
    {
        TAlignGrid &g = F.Grid;
        RandomSelection();
        // Assigning replaces answers left over from the step before. A third question within one
        // step finds the queue empty and counts as Cancel.
        F.Dialogs.Answers = {Coin(), Coin()};
        // Runs from -1 to the sequence count, so both ends are invalid row numbers: with 8
        // sequences, -1 and 8.
        const int seq = Int(-1, g.NoOfSeqs());
        // The upper bound must equal the last case label; there is no default, so a new case is
        // not reached until the bound is raised.
        switch (Int(0, 33)) {
        case 0:
            g.InsertText(seq, Int(0, g.MaxSeqLength() + 2), Text(4));
            break;
        case 1:
            g.DeleteText(seq, Int(0, g.MaxSeqLength() + 2), Int(-1, 5));
            break;
        case 2: {
            QStringList lines;
            for (int i = Int(1, 4); i > 0; --i)
                lines << Text(5, "ACGT-");
            g.InsertBlock(lines);
            break;
        }
        case 3:
            g.InsertGaps();
            break;
        case 4: {
            QStringList lines;
            int from, to;
            // Fills from and to; the loop then makes one line per selected row. Each line has the
            // common width with 80 % chance, otherwise a random length, so the block may be
            // ragged.
            g.SelectedSeqRange(from, to);
            const int width = Int(0, 5);
            for (int i = from; i <= to; ++i)
                lines << (Coin(80) ? QString(width, QLatin1Char('A')) : Text(6));
            g.ReplaceBlock(lines);
            break;
        }
        case 5:
            g.DeleteSelection();
            break;
        case 6:
            g.DeleteGaps();
            break;
        case 7:
            // Further thinned to a fifth of its draws, about one step in 170.
            if (Coin(20))
                g.DeleteGapOnlySites();
            break;
        case 8:
            g.ToUpperCase();
            break;
        case 9:
            g.MoveRight();
            break;
        case 10:
            g.MoveLeft();
            break;
        case 11:
            g.MoveSequence(Int(0, g.NoOfSeqs() + 1), Int(0, g.NoOfSeqs() + 1));
            break;
        case 12:
            g.MoveSequencesUp();
            break;
        case 13:
            g.MoveSequencesDown();
            break;
        case 14:
            g.RowMoved(false, Int(0, g.NoOfSeqs() + 1), Int(0, g.NoOfSeqs() + 1));
            break;
        case 15: {
            const int s = Int(1, g.MaxSeqLength() + 1);
            F.Select(s, 0, s, std::max(0, g.NoOfSeqs() - 1));
            g.MarkSite();
            break;
        }
        case 16:
            g.UnmarkSite();
            break;
        case 17:
            g.AlignMarkedSites();
            break;
        case 18:
            g.AddSequence(NewSequence());
            break;
        case 19:
            g.InsertSequence(NewSequence());
            break;
        case 20:
            g.AddEmptySequence();
            break;
        case 21:
            if (Coin(30))
                g.DeleteSequences();
            break;
        case 22:
            g.RenameSequence(seq, Coin() ? QStringLiteral("r%1").arg(Int(0, 9)) : QString());
            break;
        case 23:
            g.SetGroupName(seq, Coin() ? QStringLiteral("grp") : QString());
            break;
        case 24:
            g.ReverseComplement();
            break;
        case 25:
            g.Reverse();
            break;
        case 26:
            g.Complement();
            break;
        case 27:
            g.SortByName(Int(1, 2));
            break;
        case 28: {
            static const char *texts[] = {"AC\nG-\n",      ">a\nACGT\n>b\nAC-T\n",
                                          "hello world\n", "#x\ni\nacc\n1\nACGT\n",
                                          ">c\nACJT\n",    ""};
            // The index range must match the number of texts above.
            F.Clipboard.Put(QString::fromLatin1(texts[Int(0, 5)]));
            g.PasteFromClipboard();
            break;
        }
        case 29:
            g.CopyToClipboard();
            g.PasteFromClipboard();
            break;
        case 30:
            g.CutToClipboard();
            break;
        case 31: {
            int start = 0, length = 0;
            if (Coin())
                g.AcceptNameEdit(
                    seq, Coin() ? QStringLiteral("e%1 ").arg(Int(0, 9)) : QStringLiteral("_no"),
                    start, length);
            else
                g.AcceptGroupNameEdit(seq, QStringLiteral("eg"), start, length);
            break;
        }
        case 32: {
            TSequenceList list;
            // Zero is possible, so an empty list is added now and then.
            for (int i = Int(0, 3); i > 0; --i)
                list.Add(NewSequence());
            g.AddSequences(list);
            break;
        }
        case 33:
            g.SetSearchMotif(QStringLiteral("AC"));
            g.FindMotif();
            g.FindNextMotif();
            g.FindPreviousMotif();
            break;
        }
    }

private:
    TGridFixture &F;
    // The test draws from this generator too, so one extra draw anywhere changes all later steps
    // of a seed.
    std::mt19937 R;
};

// states mirrors the grid's undo steps: it holds the snapshot taken before each recorded edit,
// newest last, so one Undo() must yield states.back().
TEST(AlignGridUndo, RandomEditsUndoneStepByStepGiveBackEveryState)
{
    for (unsigned seed : {1u, 2u, 3u, 42u}) {
        SCOPED_TRACE(seed);
        TGridFixture f;
        TRandomEditor editor(f, seed);
        QStringList texts;
        for (int i = 0; i < 8; ++i)
            texts << editor.Text(30);
        f.Load(texts);
        for (int i = 0; i < f.Grid.NoOfSeqs(); ++i) {
            TSequence &s = *f.Grid.GetSequence(i);
            // Groups, accessions and marks are written straight into the sequences, before the
            // first snapshot, so they belong to the starting state and are not undone.
            s.GroupName = i % 3 == 0 ? QStringLiteral("grp%1").arg(i) : QString();
            TAlignGrid::SecondFurtherText(s) = QStringLiteral("acc%1").arg(i);
            // Sites count from 1 and string positions from 0. The break leaves at most one mark
            // per row, never on a gap.
            for (int p = 1; p <= s.NoOfSites(); ++p)
                if (s.SeqData().at(p - 1) != QLatin1Char('-') && editor.Coin(10)) {
                    s.MarkedSite = p;
                    break;
                }
        }
        std::vector<QString> states;
        int edits = 0;
        for (int step = 0; step < 3000; ++step) {
            const QString before = Snapshot(f.Grid);
            const int records = f.Grid.UndoRecords.Count();
            if (editor.Coin(5) && !states.empty()) {
                f.Grid.Undo();
                ASSERT_EQ(Snapshot(f.Grid), states.back()) << "undo during editing, step " << step;
                states.pop_back();
                continue;
            }
            editor.Step();
            const QString after = Snapshot(f.Grid);
            // One edit may add several records. If the count goes from 5 to 8, Items(5) is the
            // first new one.
            if (f.Grid.UndoRecords.Count() > records) {
                // The first record of every edit ends one undo step.
                ASSERT_FALSE(f.Grid.UndoRecords.Items(records)->Chained) << "step " << step;
                states.push_back(before);
                ++edits;
            } else
                ASSERT_EQ(after, before) << "a change without an undo record at step " << step;
        }
        // Keeps the test from passing on steps that mostly did nothing.
        EXPECT_GT(edits, 1000);
        while (!states.empty()) {
            f.Grid.Undo();
            ASSERT_EQ(Snapshot(f.Grid), states.back()) << states.size() << " steps from the start";
            states.pop_back();
        }
        // Holds only if each edit took exactly one Undo().
        EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);
        EXPECT_FALSE(f.Grid.IsModified);
        f.Grid.Undo(); // nothing recorded: nothing changes
        EXPECT_EQ(f.Grid.NoOfSeqs(), 8);
    }
}

} // namespace
