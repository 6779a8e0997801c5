// The trace control and the trace editor window: layout, selection, finding,
// base editing with undo, masks, files, printing and the window's commands.
#include "alignment/ui/TraceEditForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "app/HelpFiles.h"
#include "datamodel/Sequences.h"

#include "ErrorMessageOf.h"
#include "RecordingMessageSink.h"
#include "TestFiles.h"
#include "TrayRecorder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPdfWriter>
#include <QPointer>
#include <QProcess>
#include <QScrollBar>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

QString TraceFixture(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/traces/") + AName;
}

// Unlike a failed assertion, a file that cannot be opened quietly gives an empty array here; the
// comparison in the calling test then shows the difference.
QByteArray ReadBytes(const QString &APath)
{
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<int> Ints(const QJsonValue &AValue)
{
    std::vector<int> out;
    for (const QJsonValue &v : AValue.toArray())
        out.push_back(v.toInt());
    return out;
}

// A trace of ABases letters with a peak every ASpacing samples (the first at
// ASpacing), masks none.
std::unique_ptr<TTraceData> MakeTrace(const QByteArray &ABases, int ASpacing = 10)
{
    auto d = std::make_unique<TTraceData>();
    // One spacing more than there are letters keeps the last peak inside the trace: 10 letters at
    // spacing 10 give 110 samples and a last peak at 100.
    d->SetNoOfSamples(ASpacing * (int(ABases.size()) + 1));
    d->SetNoOfBases(int(ABases.size()));
    d->Bases = ABases;
    for (int i = 0; i < d->NoOfBases; ++i)
        d->PeakPos[size_t(i)] = ASpacing * (i + 1);
    // The formula gives repeatable values from 100 to 649 that differ between the channels, so a
    // mix-up of channels or positions would show. Sample 1 of channel 0 is 100 + 37 = 137.
    for (int c = 0; c < 4; ++c)
        for (int s = 0; s < d->NoOfSamples; ++s)
            d->Trace[size_t(c)][size_t(s)] = std::int16_t(100 + 50 * c + (s * 37 + c * 11) % 400);
    // The maximum is taken from the samples, so this has to come after they are filled in.
    d->UpdateMaxIntensity();
    d->LeftClip = 0;
    d->RightClip = d->NoOfBases + 1;
    d->SampleName = QStringLiteral("sample1");
    return d;
}

// A trace control without a window around it, loaded with a made-up trace and open for editing.
// Changes and Moves count the calls of the control's two callbacks, so a test can tell whether an
// action was reported.
struct TControl
{
    TTraceEdit Edit;
    int Changes = 0, Moves = 0;
    explicit TControl(const QByteArray &ABases = "ACGTACGTAC", int ASpacing = 10)
    {
        Edit.resize(600, 200);
        Edit.EditEnabled = true;
        Edit.SetData(MakeTrace(ABases, ASpacing));
        // The callbacks are set after the data, so the loading itself is not counted.
        Edit.OnChange = [this] { ++Changes; };
        Edit.OnMoved = [this] { ++Moves; };
    }
    TTraceData &D() { return *Edit.Data(); }
    QByteArray Bases() { return D().Bases; }
    // The length goes back to 1 before the start moves, so the new start is never combined with
    // the length of an earlier selection.
    void Select(int AStart, int ALength = 1)
    {
        Edit.SetSelLength(1);
        Edit.SetSelStart(AStart);
        Edit.SetSelLength(ALength);
    }
    void Key(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
    {
        QTest::keyClick(&Edit, AKey, AModifiers);
    }
    // The client point of base ABase's letter.
    QPoint Letter(int ABase)
    {
        // BaseX counts from the start of the whole drawing, so the scroll offset is taken off to
        // get a point in the visible area. One and a half font heights down lies in the row of
        // letters.
        return QPoint(Edit.BaseX(ABase) - Edit.ScrollPos(), Edit.FontHeight() * 3 / 2);
    }
};

} // namespace

TEST(TraceEdit, LayoutScalesAndScrolling)
{
    // 400 bases at spacing 10 make 4010 samples, far wider than the 600 pixel control, so there is
    // something to scroll.
    TControl t(QByteArray("ACGT").repeated(100));
    TTraceEdit &e = t.Edit;
    // Every point lies inside the client, peaks cut flat below the letter band.
    const int band = int(e.FontHeight() * 2.5);
    for (const auto &channel : e.Points())
        for (const QPoint &p : channel)
            EXPECT_TRUE(p.y() >= band + 1 && p.y() <= e.ClientHeight() - 1) << p.y();
    e.SetHorzScale(0.5);
    // Sample 101 at scale 0.5 lies at 50.5, which is cut to 50.
    EXPECT_EQ(e.Points()[0][101].x(), 50);
    // A scale far too small or too large is ignored, and the one set before stays.
    for (double bad : {1e-13, 2e11}) {
        e.SetHorzScale(bad);
        EXPECT_EQ(e.HorzScale(), 0.5) << bad;
        e.SetVertScale(bad);
        EXPECT_EQ(e.VertScale(), 1.0) << bad;
    }
    e.SetHorzScale(1);
    // At scale 1 pixel 200 is sample 200; at scale 2 the same sample is drawn at pixel 400.
    e.SetCursorX(200);
    e.SetHorzScale(2);
    EXPECT_EQ(e.CursorX(), 400) << "the cursor stays at its sample";
    // Scrolling is in steps of samples per base; the offset never passes the end.
    EXPECT_EQ(e.ScrollStep(), 10);
    EXPECT_EQ(e.ScrollMax() % 10, 0);
    // The drawing is 4010 * 2 = 8020 pixels wide. The largest offset must uncover its right end,
    // and it is a multiple of the step, so it may lie a little beyond the exact difference.
    EXPECT_GE(e.ScrollMax(), int(std::ceil(e.Data()->NoOfSamples * 2.0 - e.ClientWidth())));
    e.SetScrollPos(1234);
    // Offsets are cut down to a whole step of 10, so 1234 becomes 1230.
    EXPECT_EQ(e.ScrollPos(), 1230);
    e.ScrollBySteps(1);
    EXPECT_EQ(e.ScrollPos(), 1240);
    // Offsets outside the range are pulled to its nearer end instead of being refused.
    e.SetScrollPos(1 << 30);
    EXPECT_EQ(e.ScrollPos(), e.ScrollMax());
    e.SetScrollPos(-5);
    EXPECT_EQ(e.ScrollPos(), 0);
    // With spacing 10 and scale 2, base 1 is drawn at 40 and base 2 at 60, so x = 41 already
    // belongs to base 2. Left of the first base the answer is 0, and past the end it is the last
    // base, 399.
    EXPECT_EQ(e.BaseAtX(0), 0);
    EXPECT_EQ(e.BaseAtX(41), 2) << "the first base at or right of x (scale 2)";
    EXPECT_EQ(e.BaseAtX(1 << 20), 399);
    // Ten samples from one peak to the next, at two pixels each.
    EXPECT_EQ(e.GetBaseWidth(), 20);
}

TEST(TraceEdit, BaseNumbersCountTheUnmaskedBases)
{
    TControl t(QByteArray("ACGTACGTAC").repeated(3));
    // The first three bases are masked, and so are those from number 28 on. Counting starts at
    // index 3, which makes index 12 the 10th unmasked base and index 22 the 20th. A 30th would be
    // at index 32, beyond the trace; the other bases get 0, meaning no number is drawn.
    t.D().LeftClip = 3;
    t.D().RightClip = 28;
    std::vector<int> numbered;
    for (int i = 0; i < 30; ++i)
        if (t.Edit.BaseNumber(i))
            numbered.push_back(i);
    EXPECT_EQ(numbered, (std::vector<int>{12, 22}));
    EXPECT_EQ(t.Edit.BaseNumber(12), 10);
    EXPECT_EQ(t.Edit.BaseNumber(22), 20);
}

TEST(TraceEdit, ArrowKeysStayInsideTheBases)
{
    const struct
    {
        // Start and Length are the selection before the key, WantStart and WantLength the one
        // expected after it. A plain arrow ends with one selected base next to the old selection:
        // right from start 2 with length 3 goes to 2 + 3 = 5. Shift keeps the start and changes
        // the length by one.
        const char *Name;
        int Start, Length;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int WantStart, WantLength;
    } cases[] = {
        {"left on the first base", 0, 1, Qt::Key_Left, Qt::NoModifier, 0, 1},
        {"left", 4, 1, Qt::Key_Left, Qt::NoModifier, 3, 1},
        {"left collapses a selection", 4, 3, Qt::Key_Left, Qt::NoModifier, 3, 1},
        {"shift+left drops the last base", 4, 3, Qt::Key_Left, Qt::ShiftModifier, 4, 2},
        {"right moves past the selection", 2, 3, Qt::Key_Right, Qt::NoModifier, 5, 1},
        {"right on the last base", 9, 1, Qt::Key_Right, Qt::NoModifier, 9, 1},
        {"shift+right grows", 2, 1, Qt::Key_Right, Qt::ShiftModifier, 2, 2},
        {"shift+right at the end", 7, 3, Qt::Key_Right, Qt::ShiftModifier, 7, 3},
    };
    for (const auto &c : cases) {
        // Each case gets a control of its own, so no selection is carried over from the case
        // before.
        TControl t;
        t.Select(c.Start, c.Length);
        t.Key(c.Key, c.Modifiers);
        EXPECT_EQ(t.Edit.SelStart(), c.WantStart) << c.Name;
        EXPECT_EQ(t.Edit.SelLength(), c.WantLength) << c.Name;
        EXPECT_EQ(t.Bases(), "ACGTACGTAC") << c.Name;
    }
}

TEST(TraceEdit, FindingComparesLettersAndSelectsTheMatch)
{
    // "ACG" stands at 0, 5 and 9, and N at 3, 4 and 12; the positions expected below come from
    // this string.
    TControl t("ACGNNACGTACGNA");
    TTraceEdit &e = t.Edit;
    // An empty query finds nothing, although an empty text could be said to match anywhere.
    EXPECT_FALSE(e.FindFirst(QString()));
    EXPECT_TRUE(e.FindFirst(QStringLiteral("acg")));
    EXPECT_EQ(e.SelStart(), 0);
    EXPECT_EQ(e.SelLength(), 3);
    EXPECT_TRUE(e.FindNext(QStringLiteral("ACG")));
    EXPECT_EQ(e.SelStart(), 5);
    EXPECT_TRUE(e.FindNext(QStringLiteral("ACG")));
    EXPECT_EQ(e.SelStart(), 9);
    // The search does not wrap round to the match at 0.
    EXPECT_FALSE(e.FindNext(QStringLiteral("ACG")));
    EXPECT_EQ(e.SelStart(), 9) << "no match keeps the selection";
    // R stands for A or G in the IUPAC code and would match base 0 if codes were resolved.
    EXPECT_FALSE(e.FindFirst(QStringLiteral("R"))) << "no IUPAC matching";
    // The failed searches left the selection at 9, so the next N is the one at 12. A search from
    // the front would have stopped at 3.
    EXPECT_TRUE(e.FindNext(QStringLiteral("N")));
    EXPECT_EQ(e.SelStart(), 12);
    // Searching back from base 3 with a query of three letters finds the match at 0.
    t.Select(3);
    EXPECT_TRUE(e.FindPrevious(QStringLiteral("ACG")));
    EXPECT_EQ(e.SelStart(), 0);
    // The match at 0 is selected now, and nothing lies before it.
    EXPECT_FALSE(e.FindPrevious(QStringLiteral("ACG")));
    e.SetCursorX(-1);
    EXPECT_EQ(e.CursorX(), -1);
}

TEST(TraceEdit, MouseSelectsBasesAndPlacesTheCursor)
{
    // A spacing of 24 leaves room between the letters, so that a click 11 pixels right of one
    // falls into the gap and not on a letter.
    TControl t("ACGTACGTAC", 24);
    TTraceEdit &e = t.Edit;
    e.show();
    // The window has to be on screen before mouse events are sent to it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
    // The viewport, not the scrolling frame around it, receives the mouse events and gives the
    // coordinates.
    QWidget *v = e.viewport();
    QTest::mouseClick(v, Qt::LeftButton, {}, t.Letter(4));
    EXPECT_EQ(e.SelStart(), 4);
    EXPECT_EQ(e.SelLength(), 1);
    // Shift extends from the selected base 4 to base 7, both included, which makes four bases.
    QTest::mouseClick(v, Qt::LeftButton, Qt::ShiftModifier, t.Letter(7));
    EXPECT_EQ(e.SelStart(), 4);
    EXPECT_EQ(e.SelLength(), 4);
    // Between two letters: the insertion cursor, no selection.
    QTest::mouseClick(v, Qt::LeftButton, {}, t.Letter(2) + QPoint(11, 0));
    // A start of -1 means that nothing is selected. Selection and insertion cursor exclude each
    // other, so placing the cursor drops the selection.
    EXPECT_EQ(e.SelStart(), -1);
    EXPECT_EQ(e.CursorX(), e.BaseX(2) + 11);
    // A band from the curves into the letter row selects the bases between.
    const int low = e.ClientHeight() - 5;
    // The bases stand 24 pixels apart, and both ends of the band lie 2 pixels right of a base.
    // Base 1 is left outside at the start and base 5 is just inside at the end, so bases 2 to 5
    // are selected.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(e.BaseX(1) + 2, low));
    QTest::mouseMove(v, QPoint(e.BaseX(5) + 2, e.FontHeight() + 2));
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(e.BaseX(5) + 2, e.FontHeight() + 2));
    EXPECT_EQ(e.SelStart(), 2);
    EXPECT_EQ(e.SelLength(), 4);
    // One that stays in the curves selects nothing.
    QTest::mousePress(v, Qt::LeftButton, {}, QPoint(e.BaseX(1), low));
    // The height at which the button is released decides: this drag crosses several bases but
    // never reaches the letter row.
    QTest::mouseRelease(v, Qt::LeftButton, {}, QPoint(e.BaseX(6), low - 3));
    EXPECT_EQ(e.SelStart(), -1);
}

TEST(TraceEdit, CopiesAndFilesRenameTheSample)
{
    TControl t;
    TTraceEdit &e = t.Edit;
    // Clips 2 and 9 on ten bases leave indices 2 to 7, "GTACGT", which the copies of the whole
    // sequence must give.
    t.D().LeftClip = 2;
    t.D().RightClip = 9;
    // A known text on the clipboard shows that the next call leaves it alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    t.Select(4);
    e.CopySelectionToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "before") << "one selected base is not copied";
    t.Select(4, 3);
    e.CopySelectionToClipboard();
    // A selected stretch is copied as it stands: indices 4 to 6 of the trace.
    EXPECT_EQ(QApplication::clipboard()->text(), "ACG");
    e.CopyTextToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "GTACGT");
    e.CopyFASTAToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), ">sample1\r\nGTACGT");

    QTemporaryDir dir;
    e.ExportFASTA(dir.filePath("exported.fas"));
    // The file ends with a line break that the clipboard text does not have. Its header still says
    // sample1, because the sample takes the name of the file only after the export.
    EXPECT_EQ(ReadBytes(dir.filePath("exported.fas")), ">sample1\r\nGTACGT\r\n");
    EXPECT_EQ(t.D().SampleName, "exported");
    t.Select(0);
    // The key without Shift replaces base 0 by a lower-case "t", which gives the save something to
    // clear.
    t.Key(Qt::Key_T);
    EXPECT_TRUE(e.Modified);
    e.SaveToFile(dir.filePath("saved.scf"));
    EXPECT_FALSE(e.Modified);
    EXPECT_EQ(t.D().SampleName, "saved");
    EXPECT_EQ(e.UndoList().Count(), 1) << "saving keeps the undo history";
    // A place that cannot be written: an error, the old file as it was.
    const QByteArray before = ReadBytes(dir.filePath("saved.scf"));
    // Another edit after the save makes the trace in memory differ from the file, so the checks
    // below can tell that a failed save touched neither the file nor the Modified mark.
    t.Key(Qt::Key_G);
    EXPECT_FALSE(
        ErrorMessageOf([&] { e.SaveToFile(dir.filePath("missing/saved.scf")); }).isEmpty());
    EXPECT_FALSE(
        ErrorMessageOf([&] { e.ExportFASTA(dir.filePath("missing/exported.fas")); }).isEmpty());
    EXPECT_TRUE(e.Modified);
    EXPECT_EQ(ReadBytes(dir.filePath("saved.scf")), before);
}

TEST(TraceEdit, DeletingAndUndoingRestoresBasesPeaksMasksAndSelection)
{
    // The second scale shows that deleting and undoing work on samples: pixel positions at scale 2
    // would bring the peaks back at twice their place.
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        TControl t;
        TTraceEdit &e = t.Edit;
        e.SetHorzScale(scale);
        t.D().LeftClip = 2;
        t.D().RightClip = 9;
        const std::vector<std::int32_t> peaks = t.D().PeakPos;
        t.Select(1, 3); // across the left mask's edge
        t.Key(Qt::Key_Delete);
        // Indices 1 to 3, "CGT", are gone from "ACGTACGTAC".
        EXPECT_EQ(t.Bases(), "AACGTAC");
        // The left mask covered indices 0 and 1. One of them was deleted, so one masked base is
        // left.
        EXPECT_EQ(t.D().LeftClip, 1);
        // The three deleted bases all lay before the right mask, so it moves from 9 to 6.
        EXPECT_EQ(t.D().RightClip, 6);
        EXPECT_EQ(e.SelStart(), 1) << "the base that moved into place is selected";
        EXPECT_EQ(t.Changes, 1);
        EXPECT_TRUE(e.Modified);
        e.Undo();
        EXPECT_EQ(t.Bases(), "ACGTACGTAC");
        EXPECT_EQ(t.D().PeakPos, peaks);
        EXPECT_EQ(t.D().LeftClip, 2);
        EXPECT_EQ(t.D().RightClip, 9);
        // Undo brings back the whole selection of three bases, not only the base that was selected
        // after the deletion.
        EXPECT_EQ(e.SelStart(), 1);
        EXPECT_EQ(e.SelLength(), 3);
        EXPECT_TRUE(e.UndoList().IsEmpty());
        // The only edit has been taken back, so the trace counts as unchanged again.
        EXPECT_FALSE(e.Modified);
        EXPECT_EQ(t.Changes, 1) << "undo tells no change";
    }
    TControl t;
    t.Key(Qt::Key_Delete);
    EXPECT_EQ(t.Bases(), "ACGTACGTAC") << "Delete without a selection";
    EXPECT_TRUE(t.Edit.UndoList().IsEmpty());
}

TEST(TraceEdit, TypedLettersReplaceOrInsert)
{
    TControl t;
    TTraceEdit &e = t.Edit;
    // The cursor between bases 2 and 3: a lower-case base goes in there, selected.
    e.SetCursorX(e.BaseX(2) + 4);
    // Base 2 has its peak at 30 and base 3 at 40, so the cursor at 34 makes the new base index 3.
    t.Key(Qt::Key_A);
    EXPECT_EQ(t.Bases(), "ACGaTACGTAC");
    EXPECT_EQ(e.SelStart(), 3);
    // The cursor gives way to the selected new base, so the next letter replaces that base instead
    // of inserting another.
    EXPECT_EQ(e.CursorX(), -1);
    // At scale 1 a pixel is a sample, so the peak of the new base is the cursor's position, 34.
    EXPECT_EQ(t.D().PeakPos[3], e.BaseX(2) + 4);
    t.Key(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(t.Bases(), "ACGATACGTAC")
        << "Shift gives the upper case, and a case change is an edit";
    // The count so far is taken before the same key is sent again, so that a needless undo step
    // would show.
    const int edits = e.UndoList().Count();
    t.Key(Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(e.UndoList().Count(), edits) << "the same letter records nothing";
    t.Key(Qt::Key_E);
    t.Key(Qt::Key_X);
    EXPECT_EQ(t.Bases(), "ACGATACGTAC") << "letters that are no base change nothing";
    // With several bases selected a typed letter replaces none of them, so a stray key cannot
    // overwrite a stretch.
    t.Select(5, 5);
    t.Key(Qt::Key_G);
    EXPECT_EQ(t.Bases(), "ACGATACGTAC");
    EXPECT_EQ(e.SelLength(), 1) << "a letter over five bases only shortens the selection";
    // The two undos take back the case change and then the insertion; the ignored letters left no
    // steps in between.
    e.Undo();
    e.Undo();
    EXPECT_EQ(t.Bases(), "ACGTACGTAC");
    EXPECT_EQ(e.SelStart(), 3) << "the base that moved into the inserted base's place";
    EXPECT_FALSE(e.Modified);
    // Past the end: a cursor after the last base inserts there, a selection beyond is refused.
    e.SetSelStart(-1);
    e.SetCursorX(e.BaseX(9) + 6);
    // The last peak is at 100 and the trace has 110 samples, so the cursor at 106 still lies on
    // the trace and the new base becomes index 10.
    t.Key(Qt::Key_T);
    EXPECT_EQ(t.Bases(), "ACGTACGTACt");
    // A start or a length that reaches beyond the last base leaves the selection as it was, base
    // 10 with length 1, and is not trimmed to fit.
    e.SetSelStart(40);
    EXPECT_EQ(e.SelStart(), 10);
    e.SetSelLength(5);
    EXPECT_EQ(e.SelLength(), 1);
}

TEST(TraceEdit, MasksToggleAndUndo)
{
    TControl t;
    TTraceEdit &e = t.Edit;
    t.Select(5);
    e.MaskLeft();
    // The selected base is masked with those left of it. Its index 5 is number 6 for the clip,
    // which counts from 1.
    EXPECT_EQ(t.D().LeftClip, 6);
    EXPECT_TRUE(e.Modified) << "masks are saved with the trace";
    // The same command on the same base takes the mask away again, and this is an undo step of its
    // own.
    e.MaskLeft();
    EXPECT_EQ(t.D().LeftClip, 0);
    e.Undo();
    EXPECT_EQ(t.D().LeftClip, 6);
    e.Undo();
    EXPECT_EQ(t.D().LeftClip, 0);
    EXPECT_FALSE(e.Modified);
    t.Select(0);
    e.MaskRight();
    // Masking to the right from index 0 covers the first base as well, so the clip is 1 and
    // nothing stays unmasked.
    EXPECT_EQ(t.D().RightClip, 1) << "every base masked";
    QString unmasked;
    t.D().GetUnmaskedBases(unmasked);
    EXPECT_EQ(unmasked, QString());
    e.ClearMask();
    // 11 is one past the ten bases, the value for no right mask.
    EXPECT_EQ(t.D().RightClip, 11);
    t.Select(7);
    e.MaskRight();
    t.Select(2);
    e.MaskLeft();
    EXPECT_EQ(t.D().LeftClip, 3);
    EXPECT_EQ(t.D().RightClip, 8);
    // Both masks go in one step, so the single undo below has to bring both back.
    e.ClearMask();
    EXPECT_EQ(t.D().LeftClip, 0);
    EXPECT_EQ(t.D().RightClip, 11);
    e.Undo();
    EXPECT_EQ(t.D().LeftClip, 3);
    EXPECT_EQ(t.D().RightClip, 8);
}

TEST(TraceEdit, ReverseComplementKeepsTheSelectedBasesAndUndoes)
{
    TControl t("AACGTTTGCA");
    TTraceEdit &e = t.Edit;
    // Selects "CGT" at indices 2 to 4.
    t.Select(2, 3);
    const QByteArray selected = e.GetSelectedBases().toLatin1();
    e.ReverseComplement();
    EXPECT_EQ(t.Bases(), "TGCAAACGTT");
    // The selection goes with its bases: its new start is the number of bases less the old start
    // and the length, 10 - 2 - 3 = 5. The bases there read "ACG", the reverse complement of "CGT".
    EXPECT_EQ(e.SelStart(), 5);
    EXPECT_EQ(e.SelLength(), 3);
    EXPECT_EQ(e.GetSelectedBases(), "ACG");
    EXPECT_TRUE(e.Modified);
    e.Undo();
    EXPECT_EQ(t.Bases(), "AACGTTTGCA");
    EXPECT_EQ(e.SelStart(), 2);
    EXPECT_EQ(e.GetSelectedBases().toLatin1(), selected);
}

// ---- Real traces saved after edits, read by io_lib --------------------------------------------

namespace {

// The edits made through the control: one of each kind of edit that survives a save.
struct TEditedTrace
{
    // Input is the fixture to load, Output the name of the file saved after the edits. Output is
    // also the key of that file's readings in edited_expected.json.
    const char *Input, *Output;
};
const TEditedTrace EditedTraces[] = {{"plain.ab1", "edited_plain.scf"},
                                     {"clipped.scf", "edited_clipped.scf"}};

// The order of the steps matters, since every index counts in the trace as the earlier steps left
// it. A change here has to be repeated in the expectations of the test below, and the saved
// fixtures have to be written again.
QByteArray ApplyEdits(TControl &T)
{
    TTraceEdit &e = T.Edit;
    T.Select(3);
    T.Key(Qt::Key_G); // replace base 3 by "g"
    T.Select(10, 3);
    T.Key(Qt::Key_Delete); // bases 10..12 go
    // Without a selection the next letter is inserted at the cursor; with one it would replace the
    // selected base.
    e.SetSelStart(-1);
    e.SetCursorX(e.BaseX(20) + 3);
    T.Key(Qt::Key_A, Qt::ShiftModifier); // "A" after base 20
    T.Select(1);
    e.MaskLeft(); // two bases masked on the left
    // The count is read only now, after three bases went and one came, so the selected base is the
    // fourth from the end.
    T.Select(T.D().NoOfBases - 4);
    e.MaskRight(); // the last four bases masked
    return T.D().Bases;
}

} // namespace

TEST(TraceEdit, EditedTracesSavedAsScfAreReadByIoLibWithTheEditsAndNothingElse)
{
    const QJsonObject original =
        QJsonDocument::fromJson(ReadBytes(TraceFixture(QStringLiteral("expected.json")))).object();
    const QJsonObject edited =
        QJsonDocument::fromJson(ReadBytes(TraceFixture(QStringLiteral("edited_expected.json"))))
            .object();
    // With this variable set, the test writes the edited files into the fixture folder and skips
    // the comparisons with them. The readings of io_lib are made from those files afterwards, so
    // they cannot be checked in the same run.
    const bool writing = qEnvironmentVariableIsSet("VEXA_WRITE_TRACE_FIXTURES");
    QTemporaryDir dir;
    for (const TEditedTrace &c : EditedTraces) {
        SCOPED_TRACE(c.Input);
        TControl t;
        ASSERT_TRUE(t.Edit.LoadFromFile(TraceFixture(QLatin1String(c.Input))));
        // Bases, peaks and samples are copied before the edits, because the control changes its
        // trace in place.
        const QByteArray originalBases = t.Bases();
        const std::vector<std::int32_t> originalPeaks = t.D().PeakPos;
        const std::array<std::vector<std::int16_t>, 4> samples = t.D().Trace;
        const QByteArray bases = ApplyEdits(t);
        // The edits, worked out here without the control.
        QByteArray want = originalBases;
        want[3] = 'g';
        want.remove(10, 3);
        const int insertAt = 20; // base 20 of the shortened trace lies left of the cursor
        want.insert(insertAt + 1, 'A');
        EXPECT_EQ(bases, want);
        std::vector<std::int32_t> peaks = originalPeaks;
        // The same three places, indices 10 to 12, leave the peaks as they left the bases.
        peaks.erase(peaks.begin() + 10, peaks.begin() + 13);
        // The new peak is copied from the control, so comparing the lists checks all the other
        // peaks. The new one is checked on its own below: 3 samples right of base 20, as the
        // cursor was set at scale 1.
        peaks.insert(peaks.begin() + insertAt + 1, t.D().PeakPos[size_t(insertAt + 1)]);
        EXPECT_EQ(t.D().PeakPos, peaks);
        EXPECT_EQ(t.D().PeakPos[size_t(insertAt + 1)], peaks[size_t(insertAt)] + 3);
        EXPECT_EQ(t.D().LeftClip, 2);
        // The fourth base from the end has index n - 4 and so number n - 3, the first masked one.
        EXPECT_EQ(t.D().RightClip, want.size() - 3);
        EXPECT_EQ(t.D().Trace, samples) << "edits never touch the samples";

        const QString saved =
            writing ? TraceFixture(QLatin1String(c.Output)) : dir.filePath(QLatin1String(c.Output));
        t.Edit.SaveToFile(saved);
        if (writing)
            continue;
        EXPECT_EQ(ReadBytes(saved), ReadBytes(TraceFixture(QLatin1String(c.Output))))
            << "the saved file changed: write the fixtures again and rerun read_edited.py";
        // What io_lib's trace_dump read from the committed file.
        const QJsonObject peer = edited.value(QLatin1String(c.Output)).toObject();
        // A file without readings would give an empty object; stopping here makes the cause
        // plainer than a row of failed comparisons.
        ASSERT_FALSE(peer.isEmpty());
        EXPECT_EQ(peer["bases"].toString().toLatin1(), want);
        EXPECT_EQ(Ints(peer["peaks"]), std::vector<int>(peaks.begin(), peaks.end()));
        // The cutoffs are the inner ends of the two masks, the same numbers as LeftClip and
        // RightClip above.
        EXPECT_EQ(Ints(peer["io_lib_cutoffs"]), (std::vector<int>{2, int(want.size()) - 3}));
        const QJsonObject before =
            original.value(QLatin1String(c.Input)).toObject()["samples"].toObject();
        const QJsonObject after = peer["samples"].toObject();
        // The peer's samples of the saved file must equal its samples of the input, channel by
        // channel, which also shows that the channels were not exchanged.
        for (const char *channel : {"A", "C", "G", "T"})
            EXPECT_EQ(Ints(after[QLatin1String(channel)]), Ints(before[QLatin1String(channel)]))
                << channel;
    }
}

// ---- The window ---------------------------------------------------------------------------

namespace {

// A trace editor window whose dialogs are replaced by answers set beforehand, so a test runs
// without waiting for a user. A test sets ToOpen, SaveAnswer, QueryAnswer or CloseAnswer, triggers
// an action and then reads Sink and Proposed. The structure owns Form and the windows in Others
// and deletes them at the end, so a window that is closed must not delete itself as well.
struct TWindow
{
    // Declared before Form, so it exists before the window is made and still exists when the
    // destructor deletes it.
    RecordingMessageSink Sink;
    TTraceEditForm *Form = new TTraceEditForm;
    QStringList ToOpen;
    // Empty means that the user cancelled the save dialog.
    QString SaveAnswer;
    QStringList Proposed;
    QString QueryAnswer;
    bool QueryOk = true;
    TQuestionAnswer CloseAnswer = TQuestionAnswer::Cancel;
    // Windows made by the NewEditor callback, kept here for the destructor to delete.
    std::vector<TTraceEditForm *> Others;

    TWindow()
    {
        Hook(Form);
        Form->resize(900, 300);
    }
    ~TWindow()
    {
        for (TTraceEditForm *w : Others)
            delete w;
        delete Form;
    }
    // Makes a window answer from this structure. The callbacks hold a pointer to it, so a hooked
    // window must not outlive it.
    void Hook(TTraceEditForm *AForm)
    {
        AForm->AskOpenFileNames = [this](const QString &) { return ToOpen; };
        AForm->AskSaveFileName = [this](const TSaveFileRequest &ARequest) {
            // The proposal is recorded first, so a test can check it even when the answer is a
            // cancelled dialog.
            Proposed << ARequest.Proposed;
            return SettleSaveFileName(ARequest, SaveAnswer);
        };
        AForm->AskQuery = [this](QString &AQuery) {
            // When the dialog is cancelled the caller's text stays as it was.
            if (QueryOk)
                AQuery = QueryAnswer;
            return QueryOk;
        };
        AForm->AskSaveOnClose = [this] { return CloseAnswer; };
        // A further window is hooked like the first before it opens anything, so its own open
        // dialog is answered from the same ToOpen.
        AForm->NewEditor = [this] {
            auto *w = new TTraceEditForm;
            Hook(w);
            Others.push_back(w);
            w->ActionOpenExecute();
            return w;
        };
    }
    QAction *A(const char *AName) const { return Form->Action(QLatin1String(AName)); }
    TTraceEdit &Edit() const { return *Form->TraceEdit(); }
};

} // namespace

TEST(TraceEditorWindow, OpensFilesEachInAWindowAndRefusesOthers)
{
    TWindow w;
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.ab1");
    WriteFileBytes(text, "no trace at all, just words\n");
    // Collects the trace windows among the application's top-level windows, which shows how many
    // were opened without asking the editor itself.
    const auto forms = [] {
        QList<TTraceEditForm *> all;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *f = qobject_cast<TTraceEditForm *>(top))
                all << f;
        return all;
    };
    const auto before = forms().size();
    // The file that is no trace stands between two real ones, so the test also shows that refusing
    // it does not stop the opening of the next.
    w.ToOpen = {TraceFixture("plain.ab1"), text, TraceFixture("clipped.scf")};
    w.A("ActionOpen")->trigger();
    ASSERT_EQ(w.Sink.boxes.size(), 1);
    EXPECT_EQ(w.Sink.boxes[0].kind, "warning");
    EXPECT_EQ(w.Sink.shown[0],
              "Invalid file format. 'notes.ab1' file could not be opened. An ABI trace begins "
              "with \"ABIF\" and an SCF trace with \".scf\", but this file begins with \"no "
              "t\".\n\nFile: " +
                  QDir::toNativeSeparators(text));
    EXPECT_EQ(w.Edit().Data()->FileName, TraceFixture("clipped.scf"))
        << "the last file goes into this window";
    EXPECT_EQ(w.Form->windowTitle(), TraceEditorCaption(TraceFixture("clipped.scf")));
    // Taking this window out leaves the one made for plain.ab1. The size check below also needs no
    // trace window to be left over from an earlier test.
    QList<TTraceEditForm *> others = forms();
    others.removeAll(w.Form);
    ASSERT_EQ(forms().size(), before + 1)
        << "one more window, for plain.ab1; none for the file that is no trace";
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0]->TraceEdit()->Data()->FileName, TraceFixture("plain.ab1"));
    // This window is not in Others, so the destructor of TWindow would not delete it.
    delete others[0];

    // A damaged trace: its message, and the window keeps what it showed.
    QByteArray damaged = ReadBytes(TraceFixture("clipped.scf"));
    // 200 bytes keep the whole 128-byte header and cut off the samples, so the file is recognised
    // as an SCF trace and then found damaged.
    damaged.truncate(200);
    const QString broken = dir.filePath("broken.scf");
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(damaged);
    // Closed here and not at the end of the test, so that the bytes are on disk before the window
    // reads them.
    out.close();
    w.Sink.shown.clear();
    w.ToOpen = {broken};
    w.A("ActionOpen")->trigger();
    ASSERT_EQ(w.Sink.shown.size(), 1);
    EXPECT_EQ(w.Edit().Data()->FileName, TraceFixture("clipped.scf"));
    // Both a damaged trace and a file of another kind give a null pointer, so there is no window
    // for the caller to delete.
    EXPECT_EQ(OpenTraceFile(broken), nullptr);
    EXPECT_EQ(OpenTraceFile(text), nullptr);
    // An empty file and another program's binary file: a warning that says why.
    const std::pair<QByteArray, const char *> notTraces[] = {
        {QByteArray(), "could not be opened. The file is empty."},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), "but this file begins with the bytes 89 50 4e 47."},
    };
    for (const auto &[bytes, reason] : notTraces) {
        SCOPED_TRACE(reason);
        const QString file = dir.filePath("read.ab1");
        WriteFileBytes(file, bytes);
        // Cleared each time, so that the counts below speak of this file alone.
        w.Sink.shown.clear();
        w.Sink.boxes.clear();
        w.ToOpen = {file};
        w.A("ActionOpen")->trigger();
        ASSERT_EQ(w.Sink.boxes.size(), 1);
        EXPECT_EQ(w.Sink.boxes[0].kind, "warning");
        EXPECT_TRUE(w.Sink.shown[0].contains(QLatin1String(reason)))
            << w.Sink.shown[0].toStdString();
        EXPECT_TRUE(w.Sink.shown[0].endsWith("File: " + QDir::toNativeSeparators(file)));
    }
    TTraceEditForm *opened = OpenTraceFile(TraceFixture("plain.ab1"));
    ASSERT_NE(opened, nullptr);
    EXPECT_FALSE(opened->isVisible()) << "the caller shows it";
    delete opened;
}

// The main window's tray has a button for each trace window on screen, and
// loses it when the window goes.
TEST(TraceEditorWindow, TheMainWindowsTrayHearsOfEachWindowShownAndGone)
{
    // The recorder has to exist before the window is shown, or it would miss the first call.
    TTrayRecorder tray;
    TTraceEditForm *opened = OpenTraceFile(TraceFixture("plain.ab1"));
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(tray.Opened.isEmpty()) << "the caller shows it";
    opened->show();
    EXPECT_EQ(tray.Opened, QList<QObject *>{opened});
    // The pointer becomes null when the window is destroyed, which the test cannot learn from the
    // plain pointer.
    QPointer<TTraceEditForm> gone(opened);
    EXPECT_TRUE(opened->close());
    // Closing only posts the deletion. No event loop runs here to carry it out, so the posted
    // event is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(tray.Closed, QList<QObject *>{opened});
}

TEST(TraceEditorWindow, EnablingFollowsTheDataTheSelectionAndTheQuery)
{
    TWindow w;
    // Nothing is loaded yet, so the commands that need data, a selection, a search text or an undo
    // step are all off.
    for (const char *name : {"ActionSave", "ActionPrint", "ActionSend", "ActionFind", "ActionUndo",
                             "ActionMaskLeft", "ActionFindNext", "ActionFindInFile"})
        EXPECT_FALSE(w.A(name)->isEnabled()) << name;
    EXPECT_TRUE(w.A("ActionOpen")->isEnabled());
    EXPECT_FALSE(w.Form->HorzTrackBar()->isEnabled());
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("plain.ab1")));
    EXPECT_TRUE(w.A("ActionFind")->isEnabled());
    EXPECT_FALSE(w.A("ActionFindNext")->isEnabled()) << "until a search text was entered once";
    EXPECT_FALSE(w.A("ActionMaskLeft")->isEnabled());
    w.QueryAnswer = QStringLiteral("CATGCA");
    w.A("ActionFind")->trigger();
    // The search leaves its match selected, and this selection is what turns on the commands
    // checked below.
    EXPECT_EQ(w.Edit().GetSelectedBases(), "CATGCA");
    EXPECT_TRUE(w.A("ActionFindNext")->isEnabled());
    EXPECT_TRUE(w.A("ActionMaskLeft")->isEnabled());
    EXPECT_TRUE(w.A("ActionFindInFile")->isEnabled());
    // Searching only moves the selection and records no undo step; the mask set next does.
    EXPECT_FALSE(w.A("ActionUndo")->isEnabled());
    w.A("ActionMaskLeft")->trigger();
    EXPECT_TRUE(w.A("ActionUndo")->isEnabled());
    w.A("ActionFindNext")->trigger();
    // Comparing the whole list also shows that the first search, which did find its text, gave no
    // message.
    EXPECT_EQ(w.Sink.shown, QStringList{"The query sequence was not found."});
    // Plain Text with two or more bases selected copies only them.
    w.A("ActionCopyText")->trigger();
    // The failed search kept the match selected, so the copy holds those six bases and not the
    // whole sequence.
    EXPECT_EQ(QApplication::clipboard()->text(), "CATGCA");
    EXPECT_EQ(w.A("ActionCopyText")->shortcut(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(w.A("ActionFindPrev")->shortcut(), QKeySequence("Shift+F3"));
}

TEST(TraceEditorWindow, TrackBarsZoomAroundTheViewCentre)
{
    TWindow w;
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("plain.ab1")));
    w.Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Form));
    TTraceEdit &e = w.Edit();
    EXPECT_EQ(e.HorzScale(), 1.0);
    // The horizontal bar grows with the scale: 4 stands for 1.0, 8 for 2.0 and 10 for 2.5. The
    // vertical bar runs the other way, with 9 for 1.0 and 1 for 5.0.
    EXPECT_EQ(w.Form->HorzTrackBar()->value(), 4);
    EXPECT_EQ(w.Form->VertTrackBar()->value(), 9);
    e.SetScrollPos(200);
    // The middle of the view as a sample: the offset and half the width give a pixel of the
    // drawing, and dividing by the scale gives the sample. Samples can be compared across zooms,
    // pixels cannot.
    const int centreSample = int((e.ScrollPos() + e.ClientWidth() / 2) / e.HorzScale());
    w.Form->HorzTrackBar()->setValue(8);
    EXPECT_EQ(e.HorzScale(), 2.0);
    const int after = int((e.ScrollPos() + e.ClientWidth() / 2) / e.HorzScale());
    // The offset is cut to whole steps, so the centre may move by up to one step.
    EXPECT_LE(std::abs(after - centreSample), e.ScrollStep()) << "the view centre stays in place";
    w.Form->VertTrackBar()->setValue(1);
    EXPECT_EQ(e.VertScale(), 5.0);
    // Refreshing the actions also touches the bars; it must not move them away from the scales
    // just chosen.
    w.Form->ActionUpdate();
    EXPECT_EQ(w.Form->HorzTrackBar()->value(), 8);
    EXPECT_EQ(w.Form->VertTrackBar()->value(), 1);
    // From a view that shows the whole trace (the trace ends left of the
    // view's centre) to the largest zoom: the view keeps the trace's middle
    // in its centre, and the bar's thumb follows it, not the trace's end.
    w.Form->HorzTrackBar()->setValue(1);
    // An offset range of 0 means that the whole trace fits in the view, the starting point this
    // case needs.
    ASSERT_EQ(e.ScrollMax(), 0);
    const int middle = e.Data()->NoOfSamples / 2;
    w.Form->HorzTrackBar()->setValue(10);
    EXPECT_EQ(e.HorzScale(), 2.5);
    // An offset at the very end would mean that the zoom had gone to the trace's end instead of
    // its middle.
    EXPECT_LT(e.ScrollPos(), e.ScrollMax());
    EXPECT_LE(std::abs(int((e.ScrollPos() + e.ClientWidth() / 2) / e.HorzScale()) - middle),
              e.ScrollStep());
    // The scroll bar counts steps and the control counts pixels, so the two agree only after
    // multiplying by the step.
    EXPECT_EQ(e.horizontalScrollBar()->value() * e.ScrollStep(), e.ScrollPos());
}

// The zoom slider stays in sight at every width down to the smallest window,
// where the tool bar's buttons no longer all fit.
TEST(TraceEditorWindow, TheZoomSliderIsInSightAtTheSmallestWidth)
{
    TWindow w;
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("plain.ab1")));
    w.Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Form));
    for (const int width : {w.Form->minimumWidth(), 900, 1200}) {
        SCOPED_TRACE(width);
        w.Form->resize(width, w.Form->minimumHeight());
        // The new size reaches the layout through events; the slider's place is read only after
        // they have been handled.
        QCoreApplication::processEvents();
        QSlider *slider = w.Form->HorzTrackBar();
        ASSERT_TRUE(slider->isVisible());
        // The slider sits inside other widgets, so its corner is mapped to the window's
        // coordinates before the two rectangles are compared.
        const QRect inWindow(slider->mapTo(w.Form, QPoint(0, 0)), slider->size());
        EXPECT_TRUE(w.Form->rect().contains(inWindow)) << "slider at " << inWindow.x();
        EXPECT_GE(slider->width(), slider->minimumWidth());
    }
}

TEST(TraceEditorWindow, SavesExportsAndClosesWithoutLosingEdits)
{
    TWindow w;
    QTemporaryDir dir;
    const QString copy = dir.filePath("x.ab1");
    // A copy in the temporary folder lets the test check the proposed folder and, later, that the
    // opened file was not written to.
    ASSERT_TRUE(QFile::copy(TraceFixture("plain.ab1"), copy));
    ASSERT_TRUE(w.Form->OpenFile(copy));
    const QString sample = w.Edit().Data()->SampleName;
    // The proposal: the trace's folder and its sample name.
    w.SaveAnswer.clear();
    w.A("ActionSave")->trigger();
    ASSERT_EQ(w.Proposed.size(), 1);
    EXPECT_EQ(w.Proposed[0], QDir(dir.path()).filePath(sample + ".scf"));
    // An edit, then a save to a place that cannot be written: the message, nothing written.
    w.Edit().SetSelStart(0);
    // Types a lower-case "c" over base 0, which the saved and exported files must both show.
    QTest::keyClick(&w.Edit(), Qt::Key_C);
    w.SaveAnswer = dir.filePath("missing/folder/out.scf");
    w.A("ActionSave")->trigger();
    ASSERT_EQ(w.Sink.shown.size(), 1);
    // A failed save must not clear the mark, or closing would drop the edit without asking.
    EXPECT_TRUE(w.Edit().Modified);
    const QByteArray original = ReadBytes(copy);
    // Closing: Cancel keeps the window; Yes with a cancelled save too.
    w.CloseAnswer = TQuestionAnswer::Cancel;
    EXPECT_FALSE(w.Form->close());
    w.CloseAnswer = TQuestionAnswer::Yes;
    w.SaveAnswer.clear();
    EXPECT_FALSE(w.Form->close()) << "the edits are not lost to a cancelled save";
    // Yes with a file chosen saves and closes.
    w.SaveAnswer = dir.filePath("out.scf");
    // By default the window deletes itself on closing. It is still read below and deleted by
    // TWindow, so this is turned off first.
    w.Form->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(w.Form->close());
    // The save made while closing cleared the mark and gave the window its new title.
    EXPECT_FALSE(w.Edit().Modified);
    EXPECT_EQ(w.Form->windowTitle(), TraceEditorCaption(dir.filePath("out.scf")));
    TTraceData back;
    ASSERT_TRUE(back.LoadFromFile(dir.filePath("out.scf")));
    EXPECT_EQ(back.Bases[0], 'c');
    EXPECT_EQ(ReadBytes(copy), original) << "the opened file is left as it was";
    // Export: ".fas" beside the trace, the sample name taken from the file.
    w.Proposed.clear();
    w.SaveAnswer = dir.filePath("seq.fas");
    w.A("ActionExport")->trigger();
    // The proposal follows the file just saved, out.scf, and no longer the x.ab1 that was opened.
    EXPECT_EQ(w.Proposed.value(0), QDir(dir.path()).filePath("out.fas"));
    // The header says out, the name given by the save; the name of the exported file is not used
    // in its own header.
    EXPECT_TRUE(ReadBytes(dir.filePath("seq.fas")).startsWith(">out\r\nc"));
}

TEST(TraceEditorWindow, SendsTheUnmaskedSequenceToTheAlignmentExplorer)
{
    TWindow w;
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("clipped.scf")));
    TAlignEditMainForm *explorer = GetAlignEditMainForm(false);
    ASSERT_NE(explorer, nullptr);
    TAlignGrid &grid = explorer->DnaGrid();
    // The explorer is not made by this test and may already hold rows, so the new row is found by
    // the count before the call, which is also its index.
    const int before = grid.NoOfSeqs();
    w.A("ActionSend")->trigger();
    ASSERT_EQ(w.Sink.shown, QStringList{"Sequence data added to AlnExplorer successfully."});
    ASSERT_EQ(grid.NoOfSeqs(), before + 1);
    const TSequence *added = grid.GetSequence(before);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->SeqName, w.Edit().Data()->SampleName);
    EXPECT_EQ(added->SeqData(), w.Edit().UnmaskedBases());
    EXPECT_EQ(added->SourceInfo, TraceFixture("clipped.scf"));
    // Of the 34 bases 1 and 5 are masked at the two ends, which leaves 28.
    EXPECT_EQ(added->SeqData().size(), 34 - 1 - 5) << "only the unmasked bases";
    explorer->hide();
}

TEST(TraceEditorWindow, PrintsTheUnmaskedTraceToPdfAndShowsItOnScreen)
{
    TWindow w;
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("clipped.scf")));
    w.Form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.Form));
    // Leaves a selection in the window, so the saved picture shows one.
    w.Edit().FindFirst(QStringLiteral("gtn"));
    QTest::qWait(50);
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/alignment");
    QDir().mkpath(folder);
    EXPECT_TRUE(w.Form->grab().save(folder + "/trace_editor.png"));
    // The image is made by the window itself, so counting its pixels does not depend on the frame
    // or tool bar seen in the grab.
    const QImage image = w.Form->TraceImage();
    int coloured = 0;
    // Only pure blue counts; pixels blended at the edge of a line are left out, and more than 50
    // must remain.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            coloured += image.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(coloured, 50) << "the C channel is drawn in blue";

    const QString pdf = folder + "/trace_print.pdf";
    {
        // The writer lives in a block of its own because the PDF is finished when it is destroyed;
        // its size is checked only after that.
        QPdfWriter writer(pdf);
        writer.setResolution(150);
        w.Form->PrintTo(writer);
    }
    ASSERT_GT(QFileInfo(pdf).size(), 1000);
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    // The picture of the page needs this external tool, so without it the test ends here and is
    // reported as skipped.
    if (pdftoppm.isEmpty())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    QProcess p;
    p.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), pdf,
                       folder + "/trace_print"});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The tool adds the page number to the given name, hence "-1" for the first page.
    const QImage page(folder + "/trace_print-1.png");
    ASSERT_FALSE(page.isNull());
    int inked = 0, red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Lightness runs from 0 to 255, so anything clearly darker than the white paper counts
            // as ink.
            inked += c.lightness() < 200;
            // Red has to exceed both green and blue by more than 60. This accepts the paler shades
            // that converting the page gives to thin lines, but not grey or black.
            red += c.red() - c.green() > 60 && c.red() - c.blue() > 60;
        }
    EXPECT_GT(inked, 200) << "the page carries the trace";
    EXPECT_GT(red, 10) << "the T channel in red";
    // Too small a trace to print is told.
    TTraceEditForm small;
    // One letter at spacing 10 makes a trace of 20 samples.
    small.TraceEdit()->SetData(MakeTrace("A"));
    QPdfWriter writer(folder + "/trace_small.pdf");
    EXPECT_FALSE(ErrorMessageOf([&] { small.PrintTo(writer); }).isEmpty());
}

TEST(TraceEditorWindow, NextNFindInFileAndTheImageCopy)
{
    TWindow w;
    ASSERT_TRUE(w.Form->OpenFile(TraceFixture("plain.ab1")));
    TTraceEdit &e = w.Edit();
    // Next N walks the uncalled bases without a message at the end.
    std::vector<int> found;
    // 40 presses go beyond the last N. A press that finds nothing leaves the selection in place,
    // and the comparison with the last entry keeps it from being listed twice.
    for (int i = 0; i < 40; ++i) {
        w.A("ActionNextN")->trigger();
        if (found.empty() || found.back() != e.SelStart())
            found.push_back(e.SelStart());
    }
    const QByteArray bases = e.Data()->Bases;
    // One entry for each N shows that none was skipped. Had the search started again from the
    // front, there would be more.
    EXPECT_EQ(int(found.size()), int(bases.count('N')));
    for (int at : found)
        EXPECT_EQ(bases[at], 'N') << at;
    EXPECT_TRUE(w.Sink.shown.isEmpty());
    // Find in another file: a new window below this one, asked for the selected bases.
    e.FindFirst(QStringLiteral("CATGCA"));
    w.ToOpen = {TraceFixture("prefixed.ab1")};
    QString offered;
    // Replaces the callback of TWindow so that this test can see the text the new window offers in
    // its search dialog.
    w.Form->NewEditor = [&] {
        auto *other = new TTraceEditForm;
        w.Hook(other);
        // Set after Hook, which would otherwise put its own answer back. The text arrives already
        // filled in, and returning true without changing it accepts the offer.
        other->AskQuery = [&](QString &AQuery) {
            offered = AQuery;
            return true;
        };
        // Handed to TWindow before the file is opened, so the window is deleted even if something
        // below fails.
        w.Others.push_back(other);
        other->ActionOpenExecute();
        return other;
    };
    w.A("ActionFindInFile")->trigger();
    ASSERT_EQ(w.Others.size(), 1u);
    EXPECT_EQ(offered, "CATGCA");
    EXPECT_EQ(w.Others[0]->TraceEdit()->GetSelectedBases(), "CATGCA")
        << "the same bases found there";
    EXPECT_EQ(w.Others[0]->windowTitle(), TraceEditorCaption(TraceFixture("prefixed.ab1")));
    // The image copy is the visible stretch.
    w.A("ActionCopyImage")->trigger();
    const QImage copied = QApplication::clipboard()->image();
    // Only the size is compared, which is enough to tell the visible stretch from the whole trace.
    EXPECT_EQ(copied.size(), w.Form->TraceImage().size());
    // Closing after an edit and answering No closes without saving.
    e.SetSelStart(0);
    QTest::keyClick(&e, Qt::Key_G);
    w.CloseAnswer = TQuestionAnswer::No;
    // TWindow deletes the window later, so closing must not do it too.
    w.Form->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_TRUE(w.Form->close());
}

TEST(TraceEditorWindow, HelpShowsTheWindowsTopic)
{
    TWindow w;
    QStringList topics;
    // The handler is kept outside the window and refers to a local list, so it has to be taken
    // away before the test ends.
    SetHelpTopicHandler([&](const QString &ATopic) { topics << ATopic; });
    w.A("ActionHelpContents")->trigger();
    SetHelpTopicHandler(nullptr);
    // The expected topic is looked up from the help context 2026, so a change of the topic's text
    // in the table does not break the test.
    EXPECT_EQ(topics, QStringList{MapHelpContextToTopic(2026).trimmed()});
    // With no handler set there is nobody to show the topic, and the window has to tell the user
    // so.
    w.A("ActionHelpContents")->trigger();
    EXPECT_EQ(w.Sink.shown,
              QStringList{"The help window of VEXA is not open, so help cannot be shown."});
}
