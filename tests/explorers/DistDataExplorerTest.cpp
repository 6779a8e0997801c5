// The distance data explorer on a distance file opened as the program opens
// it: group averages against R (ape's dist.dna with failed pairs), the cell
// and name texts, the used-taxa rules, exports and the data session.
#include "explorers/ui/DistDataExplorer.h"
#include "datafiles/ActiveDataSets.h"
#include "datafiles/OpenDataFile.h"
#include "datamodel/DistDataExplorerState.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputDistData.h"
#include "datamodel/OtuInfo.h"
#include "explorers/DistDataExplorerModel.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "foundation/VexaWindowInfo.h"
#include "results/DisplayMatrix.h"
#include "results/ui/DisplayMatrixDlg.h"
#include "results/ui/MatrixWindowHelpers.h"

#include "QueueMouseEvent.h"
#include "RecordingMessageSink.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The macro is joined to the path by literal concatenation, so it must expand to a string literal.
const QString Fixture = QStringLiteral(VEXA_TEST_DATA_DIR "/distexplorer/woodmouse_k80.vex");

// The fixture opened through the data opener, in the explorer it makes.
struct TOpenedDistFile
{
    TSeqDataExplorerWindows Windows;
    TV_DistDataExplorer *Explorer = nullptr;

    // Install comes before OpenDataFile so that the windows are in place when the data arrive. If
    // the file is refused, Explorer stays null, and each test asserts on it before using anything
    // else here.
    explicit TOpenedDistFile(const QString &AFile = Fixture)
    {
        Windows.Install();
        if (OpenDataFile(AFile, true))
            Explorer = Windows.DistDataExplorer();
    }
    // The destructor body runs before the members are destroyed, so the data are closed while
    // Windows still exists.
    ~TOpenedDistFile() { CloseActiveData(); }
    // Dereferences Explorer without a check, so it may be called only after the file has opened.
    TDistDataExplorerModel &Model() const { return Explorer->Model(); }
    // Finds a taxon by its displayed name in the current row order, or gives -1. Rows change when
    // taxa are sorted, moved or hidden, so look the row up again after such a step.
    int RowOf(const QString &AName) const
    {
        for (int r = 0; r < Model().RowCount(); ++r)
            if (D_InputDistData->GetDispTaxaName(r) == AName)
                return r;
        return -1;
    }
};

// One line of the reference table. Group2 stays empty where the average concerns a single group,
// and AverageOf relies on that to choose the column.
struct TExpectedAverage
{
    QString Kind, Group1, Group2;
    double Value;
};

// Drops the heading line and keeps only lines with exactly four fields. A file that cannot be
// opened gives an empty list, which the caller catches by checking the number of rows.
std::vector<TExpectedAverage> ReadExpectedAverages()
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/distexplorer/woodmouse_k80_averages.csv"));
    std::vector<TExpectedAverage> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    (void)file.readLine();
    while (!file.atEnd()) {
        const QStringList f = QString::fromUtf8(file.readLine()).trimmed().split(QLatin1Char(','));
        if (f.size() == 4)
            rows.push_back({f[0], f[1], f[2], f[3].toDouble()});
    }
    return rows;
}

// The value a matrix of group averages holds for one or two groups.
double AverageOf(const TD_DisplayMatrix &AMatrix, const QString &AGroup1, const QString &AGroup2)
{
    // Group indices count from 0, with -1 for a name not found. The names are compared exactly, so
    // the reference table must spell a group as the matrix does.
    int a = -1, b = -1;
    for (int g = 0; g < AMatrix.NoOfGroups(); ++g) {
        if (AMatrix.GetGroupName(g) == AGroup1)
            a = g;
        if (AMatrix.GetGroupName(g) == AGroup2)
            b = g;
    }
    if (a < 0)
        return -1;
    // A single-group average stands in the first column of the group's row. GetValue counts from
    // 1, so the group at index 2 is read at (3, 1).
    if (AGroup2.isEmpty())
        return AMatrix.GetValue(a + 1, 1).Value;
    // Pair averages are read from the lower-left half, with the larger index as the row. Groups 0
    // and 2 are read at (3, 1) whichever of them is named first.
    return AMatrix.GetValue(std::max(a, b) + 1, std::min(a, b) + 1).Value;
}

} // namespace

TEST(DistDataExplorer, OpeningADistanceFileShowsItInTheExplorer)
{
    // Declared before the opened file and therefore destroyed after it, so messages shown while
    // opening and while closing both find the sink in place.
    RecordingMessageSink sink;
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr) << sink.shown.join('\n').toStdString();
    EXPECT_TRUE(open.Explorer->isVisible());
    EXPECT_TRUE(
        open.Explorer->windowTitle().endsWith(": Distance Data Explorer (woodmouse_k80.vex)"))
        << open.Explorer->windowTitle().toStdString();
    EXPECT_EQ(open.Model().RowCount(), 12);
    EXPECT_EQ(open.Explorer->Grid()->model()->columnCount(), 12);
    EXPECT_EQ(open.Model().Precision(), 4);
    // "Explore Active Data" brings a closed explorer back; closing only hid it.
    open.Explorer->close();
    EXPECT_FALSE(open.Explorer->isVisible());
    // The same explorer object is shown again: the pointer taken at opening is still the one
    // tested on the next line.
    EXPECT_TRUE(open.Windows.ShowDataExplorer());
    EXPECT_TRUE(open.Explorer->isVisible());
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
}

// Within, between, net and overall means recomputed in R from the same file:
// failed pairs and the negative value count nowhere, groups match without
// regard to case, the ungrouped taxon takes part in the overall mean only.
TEST(DistDataExplorer, AveragesMatchRWithFailedPairsLeftOut)
{
    RecordingMessageSink sink;
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr) << sink.shown.join('\n').toStdString();
    const std::vector<TExpectedAverage> expected = ReadExpectedAverages();
    // Without this check an unreadable table would leave the loop below empty and the test would
    // pass. Three groups give three within means, three pairs for between and three for net; the
    // overall mean makes ten.
    ASSERT_EQ(expected.size(), 10u);
    std::unique_ptr<TD_DisplayMatrix> within =
        open.Model().NewGroupAveragesMatrix(gdWithinGroupMean);
    std::unique_ptr<TD_DisplayMatrix> between =
        open.Model().NewGroupAveragesMatrix(gdBetweenGroupMean);
    std::unique_ptr<TD_DisplayMatrix> net = open.Model().NewGroupAveragesMatrix(gdNetGroupMean);
    ASSERT_EQ(within->NoOfGroups(), 3) << "west and WEST are one group";
    for (const TExpectedAverage &e : expected) {
        SCOPED_TRACE((e.Kind + " " + e.Group1 + " " + e.Group2).toStdString());
        if (e.Kind == "overall") {
            // The overall mean belongs to no group and has no matrix, so it is asked of the data
            // directly and the lookup below is skipped.
            EXPECT_NEAR(D_InputDistData->GetOverallMean(), e.Value, 1e-11);
            continue;
        }
        const TD_DisplayMatrix &m = e.Kind == "within"    ? *within
                                    : e.Kind == "between" ? *between
                                                          : *net;
        EXPECT_NEAR(AverageOf(m, e.Group1, e.Group2), e.Value, 1e-11);
    }
    // The windows of averages show what the matrix holds.
    TDisplayMatrixDlg *window = open.Explorer->ShowInputDistanceAverages(gdNetGroupMean);
    ASSERT_NE(window, nullptr);
    // Only the text after the first colon is compared, so the prefix of the title may differ.
    EXPECT_EQ(window->windowTitle().section(':', 1).trimmed(), "Avg. net distance between groups");
    EXPECT_EQ(window->DisplayMatrix()->FMethodName, "Average distances from Input distance data");
    // Three groups make a narrow table; the window is still as wide as its title as the window
    // manager shows it.
    const QString shown =
        window->windowTitle() + QStringLiteral(" \u2014 ") + QApplication::applicationDisplayName();
    EXPECT_GT(window->width(), window->fontMetrics().horizontalAdvance(shown) + 100)
        << "room for the buttons as well";
    window->close();
    // The overall mean opens no table; it is reported as a message, here with four decimals.
    open.Explorer->AvgAllItemClick();
    ASSERT_FALSE(sink.shown.isEmpty());
    EXPECT_EQ(sink.shown.last(), "The overall average is 0.0131");
}

TEST(DistDataExplorer, CellAndNameTexts)
{
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    TDistDataExplorerModel &m = open.Model();
    // The failed pair is addressed by taxon name. The taxon used as the row must lie below the one
    // used as the column, because a cell above the diagonal is blank and would never show "n/c".
    const int r5 = open.RowOf("No0908S"), r2 = open.RowOf("No304");
    const struct
    {
        int Row, Col, Precision;
        const char *Text;
    } cases[] = {
        {1, 0, 4, "0.0145 "},        // a value with four decimals and a trailing blank
        {1, 0, 0, "0 "},             // whole numbers at no decimals
        {1, 0, 10, "0.0144937684 "}, // all ten
        {0, 1, 4, ""},               // above the diagonal
        {3, 3, 4, ""},               // the diagonal
        {r5, r2, 4, "n/c"},          // a failed pair
        {11, 0, 4, "n/c"},           // the file's negative value reads as a failed pair
    };
    for (const auto &c : cases) {
        // Each case sets its own precision, so the cases do not depend on their order.
        m.SetPrecision(c.Precision);
        EXPECT_EQ(m.CellText(c.Row, c.Col), c.Text) << c.Row << "," << c.Col << " p" << c.Precision;
    }
    EXPECT_TRUE(m.IsMissing(r5, r2));
    EXPECT_EQ(m.NameText(0), "1. No305 {North}");
    EXPECT_EQ(m.NameText(11), "12. No1114S");
    // Group names are shown at first, so this one trigger switches them off.
    open.Explorer->Action("DispGpNamesItem")->trigger();
    EXPECT_EQ(m.NameText(0), "No305") << "without group names the row numbers go too";
    EXPECT_TRUE(m.ViewChanged);

    // Decimals stop at 0 and 10.
    m.SetPrecision(1);
    open.Explorer->DecPrecisionClick();
    EXPECT_EQ(m.Precision(), 0);
    EXPECT_FALSE(open.Explorer->Action("DecPrecisionSBtn")->isEnabled());
    open.Explorer->DecPrecisionClick();
    EXPECT_EQ(m.Precision(), 0);
    // The same at the upper end: 9 goes to 10, and the second click must leave it there.
    m.SetPrecision(9);
    open.Explorer->IncPrecisionClick();
    open.Explorer->IncPrecisionClick();
    EXPECT_EQ(m.Precision(), 10);
    EXPECT_FALSE(open.Explorer->Action("IncPrecisionSBtn")->isEnabled());

    // The status bar names the focused cell's two taxa.
    open.Explorer->Grid()->setCurrentIndex(open.Explorer->Grid()->model()->index(2, 1));
    EXPECT_EQ(open.Explorer->StatusText(), "No306-No304");
}

TEST(DistDataExplorer, AtLeastTwoTaxaStayUsedAndOnlySelectedHidesRowAndColumn)
{
    RecordingMessageSink sink;
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    TDistDataExplorerModel &m = open.Model();
    open.Explorer->Action("DispSelTaxaItem")->trigger();
    ASSERT_TRUE(m.ShowOnlySelected());
    // Row 0 is toggled nine times because an unchecked taxon leaves the view and the next one
    // moves up into its place. Of twelve taxa, three remain.
    for (int k = 0; k < 9; ++k)
        open.Explorer->ToggleTaxon(0);
    EXPECT_EQ(m.RowCount(), 3) << "each unchecked taxon leaves at once";
    EXPECT_EQ(open.Explorer->Grid()->model()->columnCount(), 3);
    EXPECT_TRUE(m.DataSubsetChanged);
    EXPECT_FALSE(D_InputDistData->OtuInfos->IsDirty) << "the click clears the flag it set";
    // Going from three taxa to two is still allowed and must not produce a message.
    open.Explorer->ToggleTaxon(2);
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_TRUE(sink.shown.isEmpty());
    // Both remaining taxa are tried, and each refusal shows its own message, hence the two entries
    // checked below.
    open.Explorer->ToggleTaxon(0);
    open.Explorer->ToggleTaxon(1);
    EXPECT_EQ(m.RowCount(), 2) << "the last two taxa are locked";
    ASSERT_EQ(sink.shown.size(), 2);
    EXPECT_EQ(sink.shown[0], "Sorry, at least two taxa must be selected at all times.");
    // Two taxa of one group: within means work, between means need two groups.
    EXPECT_EQ(open.Model().NewGroupAveragesMatrix(gdWithinGroupMean)->NoOfGroups(), 1);
    EXPECT_THROW(open.Model().NewGroupAveragesMatrix(gdBetweenGroupMean), EVexaError);
    // The model throws, but the menu action must turn the same failure into a message: the
    // exception's text arrives at the end of it.
    open.Explorer->Action("BetweenGpsAvgItem")->trigger();
    EXPECT_TRUE(sink.shown.last().endsWith("At least two groups must be defined and selected."))
        << sink.shown.last().toStdString();
}

TEST(DistDataExplorer, SortsAndRowMovesReorderTheTaxa)
{
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    TDistDataExplorerModel &m = open.Model();
    // Kept from the file's order, to show after the sorts that the distances came back together
    // with the names.
    const QString before = m.CellText(1, 0);
    open.Explorer->Action("DispSortAlphaItem")->trigger();
    EXPECT_EQ(D_InputDistData->GetDispTaxaName(0), "No0906S");
    open.Explorer->Action("DispSortGpItem")->trigger();
    EXPECT_EQ(D_InputDistData->GetDispTaxaName(11), "No1114S") << "ungrouped last";
    open.Explorer->Action("DispAsInInputFileItem")->trigger();
    EXPECT_EQ(D_InputDistData->GetDispTaxaName(0), "No305");
    EXPECT_EQ(m.CellText(1, 0), before);
    // A dragged row header moves the taxon; the distances move with it.
    open.Explorer->Grid()->verticalHeader()->moveSection(0, 2);
    EXPECT_EQ(D_InputDistData->GetDispTaxaName(2), "No305");
    // The move is carried out in the data, so the header has to go back to its natural order. If
    // it also kept the moved section, the taxon would appear displaced twice.
    EXPECT_EQ(open.Explorer->Grid()->verticalHeader()->visualIndex(0), 0)
        << "the header keeps its own order";
    // After the move the old rows 1, 2 and 0 stand at 0, 1 and 2. Cell (2, 0) is thus the pair
    // that was at (1, 0), whose ten-decimal value is 0.0144937684.
    m.SetPrecision(10);
    EXPECT_EQ(m.CellText(2, 0), "0.0144937684 ");
    EXPECT_TRUE(m.ViewChanged);
}

TEST(DistDataExplorer, ExportsGoToTheEditorOrAWorkbookAndABadPlaceKeepsTheOldFile)
{
    // The last export choice outlives a single explorer, so one left by an earlier test would
    // change what is offered here. It is cleared before the explorer exists and again at the end.
    ForgetDistExportChoice();
    RecordingMessageSink sink;
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    QStringList shownTitles, shownLines, opened;
    // These callbacks take the place of the text editor, the program that opens documents and the
    // options page, so the exports run without a dialog and leave a record of what was passed.
    open.Explorer->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
        shownLines = ALines;
        shownTitles << ATitle;
    };
    open.Explorer->OpenDocument = [&](const QString &AFile) { opened << AFile; };
    QStringList asked;
    open.Explorer->AskExportOptions = [&](const QString &AEntry, int APrecision,
                                          QStringList &AReply) {
        // Records what the explorer offers: the format asked for, empty if none was named, and the
        // decimal places.
        asked << AEntry + "|" + QString::number(APrecision);
        // The reply is a list read by position, with the format first and the decimal places last.
        // The "3" given here is what the next export has to offer in place of 4.
        AReply = {AEntry.isEmpty() ? "Text" : AEntry,
                  "matrix",
                  "lower_left",
                  "opposite_sides",
                  "true",
                  "false",
                  "3"};
        return true;
    };
    // Supplies the data title that the exported text must carry on its second line.
    struct TTitledWindow : IActiveDataWindow
    {
        QString DataFileName() const override { return Fixture; }
        void SetDataFileName(const QString &) override {}
        QString DataTitle() const override { return QStringLiteral("woodmouse K80"); }
    } mainWindow;
    // The registered window is a local object, so it is taken back right after the export and the
    // pointer does not outlive it.
    RegisterActiveDataWindow(&mainWindow);
    open.Explorer->Action("ExportVEXATBtn")->trigger();
    RegisterActiveDataWindow(nullptr);
    ASSERT_EQ(shownTitles, QStringList{"Distance Data"}) << sink.shown.join('\n').toStdString();
    EXPECT_EQ(asked.last(), "VEXA|4");
    // The data's title is written, so a reopened file keeps it.
    EXPECT_EQ(shownLines.value(1).toStdString(), "!Title: woodmouse K80;");
    EXPECT_TRUE(shownLines.join('\n').contains("#No305_{North}"))
        << shownLines.join('\n').toStdString();
    // At the three decimals chosen in the reply, 0.0144937684 is written as 0.014.
    EXPECT_TRUE(shownLines.join('\n').contains("0.014")) << shownLines.join('\n').toStdString();
    // The main window's export passes no format: the last one chosen is
    // offered, with its decimal places.
    open.Windows.ExportExplorerData();
    EXPECT_EQ(asked.last(), "VEXA|3");

    // Workbooks: to a folder that cannot be written, a message and the old file kept.
    QTemporaryDir dir;
    const QString good = dir.filePath("dist.xlsx");
    QFile old(good);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Twelve bytes, the size checked after the failed export to show that this file was left
    // alone.
    old.write("old workbook");
    old.close();
    // The parent folders do not exist, so nothing can be written at this path.
    QString target = dir.filePath("missing/folder/dist.xlsx");
    // The lambda refers to target, so giving target a new value later redirects the next export
    // without setting the callback again.
    open.Explorer->ChooseWorkbookFile = [&](std::uint8_t) { return target; };
    // Passes the options page's reply in directly, so the step that asks for options is left out.
    open.Explorer->ExportDistancesCallback({"Excel Workbook (.xlsx 2007+)", "matrix", "lower_left",
                                            "opposite_sides", "true", "false", "4"});
    ASSERT_FALSE(sink.shown.isEmpty());
    EXPECT_TRUE(sink.shown.last().startsWith("Oh no! An error has occurred: "))
        << sink.shown.last().toStdString();
    // A workbook is handed to the document opener only once it has been written, so a failed
    // export opens nothing.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(QFileInfo(good).size(), 12) << "the old file is untouched";
    target = good;
    open.Explorer->ExportDistancesCallback({"Excel Workbook (.xlsx 2007+)", "matrix", "lower_left",
                                            "opposite_sides", "true", "false", "4"});
    ASSERT_EQ(opened.size(), 1) << sink.shown.join('\n').toStdString();
    // More than 1000 bytes means that a real workbook was written, not the twelve bytes placed
    // there before.
    EXPECT_GT(QFileInfo(opened[0]).size(), 1000);
    // A page that failed says so.
    const int before = int(sink.shown.size());
    // An error from the page arrives in the field that normally holds the format; the other fields
    // are empty and must not be used.
    open.Explorer->ExportDistancesCallback({"RENDER_PROCESS_ERROR: gone", "", "", "", "", "", ""});
    ASSERT_EQ(sink.shown.size(), before + 1);
    EXPECT_TRUE(sink.shown.last().contains("RENDER_PROCESS_ERROR: gone"));
    ForgetDistExportChoice();
}

TEST(DistDataExplorer, SessionNamesGetTheExtensionAndReopenWithTheSameTaxa)
{
    RecordingMessageSink sink;
    QTemporaryDir dir;
    QString saved;
    {
        // Lives in an inner scope so that the data are closed before the saved session is opened
        // below.
        TOpenedDistFile open;
        ASSERT_NE(open.Explorer, nullptr);
        open.Explorer->ToggleTaxon(open.RowOf("No1114S"));
        // A name without the extension gets it, and one that already has it stays as typed. The
        // comparison respects case: "mydata.VDSX" counts as having none and becomes
        // "mydata.VDSX.vdsx".
        for (const auto &[typed, written] :
             {std::pair{"mydata", "mydata.vdsx"}, std::pair{"mydata.VDSX", "mydata.VDSX.vdsx"},
              std::pair{"other.vdsx", "other.vdsx"}}) {
            const QString name = dir.filePath(typed);
            // The lambda refers to name, which lives for one round only, so every round installs a
            // new one before saving.
            open.Explorer->AskSessionFileName = [&] { return name; };
            open.Explorer->SaveSessionClick();
            EXPECT_TRUE(QFileInfo::exists(dir.filePath(written))) << written;
        }
        saved = dir.filePath("mydata.vdsx");
        // An empty name is what a cancelled file dialog gives; saving must then end without a
        // message.
        open.Explorer->AskSessionFileName = [] { return QString(); };
        open.Explorer->SaveSessionClick();
    }
    TOpenedDistFile reopened(saved);
    ASSERT_NE(reopened.Explorer, nullptr) << sink.shown.join('\n').toStdString();
    // One of the twelve taxa was unchecked before saving, so the session has to bring back eleven.
    EXPECT_EQ(D_InputDistData->OtuInfos->GetNoOfSelOtus(), 11);
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
}

// The data closed in the middle of a drag of the name column, with more of
// the drag queued: the explorer goes without touching its half-destroyed grid.
TEST(DistDataExplorer, ClosingTheDataInTheMiddleOfANameColumnDrag)
{
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    // A QPointer turns null when its object is destroyed, so it can still be tested after the
    // explorer has gone, unlike the plain pointer in the fixture.
    QPointer<TV_DistDataExplorer> explorer = open.Explorer;
    StartNameColumnDragWithTheRestQueued(*explorer->Grid());
    // The fixture's destructor calls this once more at the end, so closing must also work when no
    // data are open.
    CloseActiveData();
    // No event loop runs between these lines, so the pending deletions are delivered by hand;
    // without this the explorer would still exist at the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(explorer.isNull());
}

TEST(DistDataExplorer, Screenshot)
{
    TOpenedDistFile open;
    ASSERT_NE(open.Explorer, nullptr);
    // A fixed size, one unchecked taxon and a focused cell below the diagonal make the picture
    // show these states each time.
    open.Explorer->resize(900, 420);
    open.Explorer->ToggleTaxon(3);
    open.Explorer->Grid()->setCurrentIndex(open.Explorer->Grid()->model()->index(5, 2));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(open.Explorer));
    // Exposure does not mean that all painting is finished, so a short wait with event handling
    // follows.
    QTest::qWait(50);
    const QString folder =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output/explorers");
    // Creates missing parent folders as well; saving the picture does not create them and would
    // fail.
    QDir().mkpath(folder);
    EXPECT_TRUE(open.Explorer->grab().save(folder + "/dist_data_explorer.png"));
    TDisplayMatrixDlg *averages = open.Explorer->ShowInputDistanceAverages(gdBetweenGroupMean);
    ASSERT_NE(averages, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(averages));
    EXPECT_TRUE(averages->grab().save(folder + "/dist_between_averages.png"));
    averages->close();
}
