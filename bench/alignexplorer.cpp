// The alignment explorer over 1,000 sequences x 100,000 sites: opening a
// FASTA file of that size in the window (read, convert, fill the grid and
// draw it once) must stay under 3 s; one scroll step (the first shown column
// moved by one and the 1600 x 1000 viewport painted) and one typed letter
// (inserted into a row and the viewport painted) under 16 ms, on one core.
#include "alignment/AlignGrid.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AlignGridView.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/UserQuestions.h"

#include "OffscreenBenchmarkMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <random>

namespace {

// Times scrolling, typing and file opening on one fixed-seed alignment. Rows() makes the letters
// once and keeps them; Big() loads them into a single view that the two scroll benchmarks and the
// typing benchmark share, so a setting or edit left behind by one is seen by the next. The opening
// benchmark instead writes the rows to a temporary FASTA file and loads it through the main form.
// Painting goes into an image, without a window being shown.
constexpr int Sequences = 1000;
constexpr int Sites = 100000;

// Filled on the first call by the static's initializer and returned by reference afterwards, since
// the letters alone take about 100 MB.
std::vector<QByteArray> &Rows()
{
    static std::vector<QByteArray> rows = [] {
        std::mt19937 random(16122026);
        QByteArray root(Sites, 'A');
        for (char &c : root)
            c = "ACGT"[random() % 4];
        std::vector<QByteArray> out;
        for (int s = 0; s < Sequences; ++s) {
            QByteArray seq = root;
            // 100000 / 20 gives 5000 draws per sequence. Places can repeat and a draw can hit the
            // letter already there, so somewhat less than 5% of the sites differ from the root.
            for (int k = 0; k < Sites / 20; ++k)
                seq[int(random() % Sites)] = "ACGT-"[random() % 5];
            out.push_back(seq);
        }
        return out;
    }();
    return rows;
}

struct TBigView
{
    TAlignGridView View;
    QImage Image{1600, 1000, QImage::Format_RGB32};
    TBigView()
    {
        View.Grid().Columns().AddColumn(QStringLiteral("Species/Abbrv"), true);
        View.Grid().Columns().AddColumn(QStringLiteral("Group Name"), true)->SetVisible(false);
        View.Grid().ForceAlignment = true;
        View.Grid().ShowBGColor = true;
        View.resize(1600 + 20, 1000 + 20);
        TSequenceList list;
        for (int s = 0; s < Sequences; ++s) {
            auto seq = std::make_unique<TSequence>();
            seq->SeqName = QStringLiteral("Sequence_number_%1").arg(s + 1);
            seq->SetSeqData(QString::fromLatin1(Rows()[std::size_t(s)]));
            list.Add(std::move(seq));
        }
        View.Grid().AssignSequences(list);
        View.Refresh();
    }
    // The painter is local so that it releases the image on return; the next call can then open a
    // new painter on it.
    void Paint()
    {
        QPainter p(&Image);
        View.PaintCells(p, QRect(0, 0, 1600, 1000));
    }
};

// The view is a widget and needs the application object, so it is built on the first call from a
// benchmark, after main has made the application, and not as a global. The callers fetch it before
// their timed loops, which keeps the building out of the figures.
TBigView &Big()
{
    static TBigView view;
    return view;
}

void BM_ScrollStep(benchmark::State &AState)
{
    TBigView &big = Big();
    QScrollBar *bar = big.View.horizontalScrollBar();
    bar->setValue(0);
    // One paint before the loop, so that first-time drawing work is not counted as a scroll step.
    big.Paint();
    for (auto _ : AState) {
        // Goes back to the first column one step before the end: with a maximum of 99, the step
        // from 98 leads to 0.
        bar->setValue(bar->value() + 1 >= bar->maximum() ? 0 : bar->value() + 1);
        big.Paint();
    }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kMillisecond);

// The same scroll step with frequent-letter and motif highlighting switched on. It starts from
// wherever the scroll bar was left.
void BM_ScrollStepHighlighted(benchmark::State &AState)
{
    TBigView &big = Big();
    big.View.Grid().HighlightFrequent = true;
    big.View.Grid().HighlightSearchBox = true;
    big.View.Grid().SetSearchMotif(QStringLiteral("ACGT"));
    QScrollBar *bar = big.View.horizontalScrollBar();
    big.Paint();
    for (auto _ : AState) {
        bar->setValue(bar->value() + 1 >= bar->maximum() ? 0 : bar->value() + 1);
        big.Paint();
    }
    // The grid is shared, so the highlighting has to be switched off again or later benchmarks
    // would be timed with it.
    big.View.Grid().HighlightFrequent = false;
    big.View.Grid().HighlightSearchBox = false;
    big.View.Grid().SetSearchMotif(QString());
}
BENCHMARK(BM_ScrollStepHighlighted)->Unit(benchmark::kMillisecond);

void BM_KeystrokeEdit(benchmark::State &AState)
{
    TBigView &big = Big();
    TAlignGrid &grid = big.View.Grid();
    // The middle of the alignment: site 50000 in the row 500 below the fixed rows.
    grid.SetCurrentCell(grid.ColumnOfSite(Sites / 2), grid.FixedRows() + Sequences / 2);
    big.View.Refresh();
    big.Paint();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("A"));
    for (auto _ : AState) {
        // sendEvent delivers directly and returns after the view has handled the key, so the paint
        // that follows shows the edit. It does not take the event over, which lets one object
        // serve all passes. The loop does not undo the letter.
        QApplication::sendEvent(&big.View, &key);
        big.Paint();
    }
}
BENCHMARK(BM_KeystrokeEdit)->Unit(benchmark::kMillisecond);

// Nobody answers in a benchmark; every question gets No.
class TNoQuestions : public IUserQuestions
{
public:
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::No;
    }
};

void BM_OpenAlignmentFile(benchmark::State &AState)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.fas"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            AState.SkipWithError("cannot write the FASTA file");
            return;
        }
        // This inner block closes the file, and so flushes it, before the form reads it.
        for (int s = 0; s < Sequences; ++s) {
            file.write(">Sequence_number_" + QByteArray::number(s + 1) + "\n");
            file.write(Rows()[std::size_t(s)]);
            file.write("\n");
        }
    }
    TNoQuestions no;
    // From here questions go to the local object. The earlier handler must be put back before the
    // function returns, or the program would keep a pointer to a destroyed object.
    IUserQuestions *previous = SetUserQuestions(&no);
    TAlignEditMainForm *form = GetAlignEditMainForm(false);
    form->resize(1600, 1000);
    QImage image(1600, 1000, QImage::Format_RGB32);
    for (auto _ : AState) {
        form->DnaGrid().IsModified = false;
        if (!form->OpenAlignmentFile(path) || form->DnaGrid().NoOfSeqs() != Sequences) {
            AState.SkipWithError("the file did not open");
            // Leaves the loop rather than the function, so that the form is still deleted and the
            // earlier question handler restored.
            break;
        }
        QPainter p(&image);
        form->DnaGridView->PaintCells(p, QRect(0, 0, 1600, 1000));
    }
    form->DnaGrid().IsModified = false;
    // Deleted while the No-answering object is still installed, so a question raised during
    // destruction would not wait for a user.
    delete form;
    SetUserQuestions(previous);
}
BENCHMARK(BM_OpenAlignmentFile)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    return RunOffscreenBenchmarks<QApplication>(argc, argv);
}
