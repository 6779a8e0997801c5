// The matrix explorer window on the offscreen platform: what the first
// showing sets up, cell texts and colours, layout and precision commands,
// row moves, group-mean windows, the invalid-pair list and the export road.
#include "DisplayMatrixTestSupport.h"

#include "QueueMouseEvent.h"
#include "ResultsTestSupport.h"
#include "SaveDialogDriver.h"

#include "foundation/ui/MessageDialogs.h"
#include "results/ui/DisplayMatrixDlg.h"
#include "results/ui/DistExportOptionsDlg.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window over AData with recorders in place of the editor and the dialogs.
struct TWindow
{
    // The hooks capture this, so a TWindow must stay at its address while its window lives. They
    // are set before show(), so whatever the first showing does already finds the recorders in
    // place.
    explicit TWindow(std::unique_ptr<TD_DisplayMatrix> AData)
    {
        Window = new TDisplayMatrixDlg;
        Window->SetDisplayMatrix(std::move(AData));
        Window->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
        Window->OpenStringsInTextEditor = [this](const QStringList &ALines, const QString &ATitle) {
            EditorLines = ALines;
            EditorTitle = ATitle;
        };
        // Stands in for the options dialog. It records what the window proposes, then replies with
        // Answer. An empty Answer returns false, which the window takes as a cancelled dialog.
        Window->AskExportOptions = [this](const QString &AEntry, bool AErrors, int APrecision,
                                          QStringList &AReply) {
            AskedEntry = AEntry;
            AskedErrors = AErrors;
            AskedPrecision = APrecision;
            AReply = Answer;
            return !Answer.isEmpty();
        };
        Window->OpenDocument = [this](const QString &AFile) { Opened << AFile; };
        Window->show();
    }
    // A window that has already destroyed itself leaves the QPointer null, and deleting null does
    // nothing. So a test may close its window without a second delete here.
    ~TWindow() { delete Window.data(); }
    // There is no null check, so this must not be used once the window has been destroyed.
    TDisplayMatrixDlg *operator->() const { return Window; }
    bool Visible(const char *AName) const
    {
        return Window->Action(QLatin1String(AName))->isVisible();
    }
    bool Enabled(const char *AName) const
    {
        return Window->Action(QLatin1String(AName))->isEnabled();
    }

    // A QPointer and not a plain pointer, because close() can lead to the window's own destruction
    // while this struct still exists.
    QPointer<TDisplayMatrixDlg> Window;
    QStringList EditorLines;
    QString EditorTitle;
    // The reply to give, in the order format, matrix or column, layout, side of the errors, a
    // further flag, errors yes or no, decimals. Left empty, it means cancel.
    QStringList Answer;
    QString AskedEntry;
    bool AskedErrors = false;
    // Starts at -1 because 0 is a real precision, so an export that never asked can be told from
    // one that proposed no decimals.
    int AskedPrecision = -1;
    QStringList Opened;
};

// Takes rows and columns counted from 1, as CellText does, and turns them into the model's indexes
// from 0. The pixel lies 2 in from the cell's top left corner, where the background shows and not
// the text. The cell must be within the visible part of the grid.
QColor CellColour(TDisplayMatrixDlg &AWindow, int ARow, int ACol)
{
    QTableView *grid = AWindow.Grid();
    const QRect rect = grid->visualRect(grid->model()->index(ARow - 1, ACol - 1));
    const QImage image = grid->viewport()->grab().toImage();
    return image.pixelColor(rect.left() + 2, rect.top() + 2);
}

// Builds a matrix of test probabilities from a ragged lower triangle, where row i holds i values:
// {{}, {0.05}, {0.5, 0.02}} is three taxa. Names are T1, T2 and so on.
std::unique_ptr<TD_DisplayMatrix> TestResult(const std::vector<std::vector<double>> &ALower)
{
    QStringList names;
    for (std::size_t i = 0; i < ALower.size(); ++i)
        names << QStringLiteral("T%1").arg(i + 1);
    auto data = std::make_unique<TD_DisplayMatrix>();
    data->FIsTest = true;
    data->FDistType = gdPairwise;
    data->FValueCaption = QStringLiteral("Prob");
    data->FStdErrCaption = QStringLiteral("Stat");
    // The same numbers serve as probabilities and as statistics, so the two triangles mirror each
    // other and tests look at the lower one for the colours.
    data->FDistMatrix = ALower;
    data->FStdErrMatrix = ALower;
    data->SetNoOfTaxa(int(names.size()));
    for (int i = 0; i < names.size(); ++i)
        data->SetTaxonName(i, names[i]);
    // Initialize comes last, when the matrices, the count and the names are all in place.
    data->Initialize();
    return data;
}

} // namespace

TEST(DisplayMatrixDlg, TwoTaxaHideTheNativeExportAndTheAverages)
{
    // One taxon has no pair and two have a single one. Three is the first size at which the native
    // export and the averages are offered.
    for (int taxa : {1, 2}) {
        TWindow w(UniformMatrix(taxa, 0.5));
        EXPECT_FALSE(w.Visible("ExportToVexaAction")) << taxa;
        EXPECT_FALSE(w->Menu(QStringLiteral("AverageMenu"))->menuAction()->isVisible()) << taxa;
        EXPECT_EQ(w->Grid()->model()->rowCount(), taxa);
        // A diagonal cell is blank, even in the matrix of one taxon that has no other cell.
        EXPECT_EQ(w->CellText(1, 1), "");
    }
    TWindow three(UniformMatrix(3, 0.5));
    EXPECT_TRUE(three.Visible("ExportToVexaAction"));
    EXPECT_TRUE(three->Menu(QStringLiteral("AverageMenu"))->menuAction()->isVisible());
    // Without groups there are no group averages and no group sorting.
    EXPECT_FALSE(three.Visible("WithinGpsAvgItem"));
    EXPECT_FALSE(three.Visible("SortGpItem"));
    EXPECT_EQ(three->windowTitle(), "VX: Distance Explorer");
}

// Two results of one kind on one data file, titled alike as the launchers
// title them, are told apart when shown (and so are their tray buttons).
TEST(DisplayMatrixDlg, LikeTitlesAreNumberedWhenShown)
{
    const QString title = QStringLiteral("VX: Pairwise Distances (D1clean.fasta)");
    QStringList shown;
    std::vector<std::unique_ptr<TDisplayMatrixDlg>> windows;
    for (int i = 0; i < 3; ++i) {
        auto window = std::make_unique<TDisplayMatrixDlg>();
        // The unique_ptr owns the window, so it must not also delete itself on closing.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->SetDisplayMatrix(UniformMatrix(3, 0.5));
        window->setWindowTitle(title);
        // The title must be set before this call, because the number is added on showing. The
        // first window keeps the plain title and the next ones get [2] and [3].
        window->show();
        shown << window->windowTitle();
        // Keeps the window open, so the next one shown meets a like title that is still in use.
        windows.push_back(std::move(window));
    }
    EXPECT_EQ(shown, (QStringList{title, title + " [2]", title + " [3]"}));
}

TEST(DisplayMatrixDlg, StartPrecisionFollowsTheSmallestValue)
{
    // Each step of ten downwards adds a decimal: 2e-4 gives 6, 2e-5 gives 7, up to 2e-8 with 10.
    // There it stops, so 5e-9 and 0 also give 10. From 1 upwards it stays at 2.
    const struct
    {
        double Min;
        int Precision;
    } cases[] = {{1, 2},     {0.5, 3},  {0.1, 4},         {0.05, 4}, {0.002, 5},
                 {2e-4, 6},  {2e-5, 7}, {2e-6, 8},        {2e-7, 9}, {2e-8, 10},
                 {5e-9, 10}, {0, 10},   {2147483647.0, 2}};
    for (const auto &c : cases)
        EXPECT_EQ(TDisplayMatrixDlg::ChooseInitialPrecision(c.Min), c.Precision) << c.Min;
    // The same rule seen through a window: 5e-9 starts at the ceiling of 10, so the precision can
    // be lowered but not raised.
    TWindow w(UniformMatrix(3, 5e-9));
    EXPECT_EQ(w->VisualSettings()->FPrecision, 10);
    EXPECT_FALSE(w.Enabled("IncPrecisionAction"));
    EXPECT_TRUE(w.Enabled("DecPrecisionAction"));
}

TEST(DisplayMatrixDlg, CellTextsAndPrecision)
{
    // The last list holds the standard errors, shaped like the distances. The pair c-a has failed
    // but still carries an error of 0.25.
    auto data = PairwiseMatrix({"a", "b", "c"}, {{}, {1.23456}, {NotComputed, 2.5}}, {},
                               {{}, {0.5}, {0.25, 0.125}});
    TWindow w(std::move(data));
    // The smallest computed distance, 1.23456, sets the 2 decimals. Neither the failed pair nor
    // the smaller errors count, since 0.125 would ask for more.
    EXPECT_EQ(w->VisualSettings()->FPrecision, 2);
    EXPECT_EQ(w->CellText(2, 1), "1.23 ");
    // The upper triangle shows the errors, so row 1, column 2 holds the error of the pair whose
    // distance stands in row 2, column 1.
    EXPECT_EQ(w->CellText(1, 2), "0.50 ");
    // The text for a failed pair has no trailing space, unlike the numbers.
    EXPECT_EQ(w->CellText(3, 1), "n/c");
    EXPECT_EQ(w->CellText(2, 2), "");
    // Two steps take the precision from 2 to 0, the lower end, where the action for fewer decimals
    // goes grey.
    w->Action(QStringLiteral("DecPrecisionAction"))->trigger();
    w->Action(QStringLiteral("DecPrecisionAction"))->trigger();
    EXPECT_EQ(w->VisualSettings()->FPrecision, 0);
    EXPECT_EQ(w->CellText(2, 1), "1 ");
    EXPECT_EQ(w->CellText(3, 2), "2 "); // halves to even
    EXPECT_FALSE(w.Enabled("DecPrecisionAction"));
    EXPECT_TRUE(w.Enabled("IncPrecisionAction"));
    // A failed pair is drawn in red.
    EXPECT_EQ(CellColour(*w.Window, 3, 1), QColor(0xFF, 0, 0));
    // Hidden and shown again, the window starts again from three decimals.
    w->hide();
    w->show();
    // The three decimals do not come from the data, which gave 2 at the first showing, nor from
    // the 0 chosen before hiding.
    EXPECT_EQ(w->VisualSettings()->FPrecision, 3);
    EXPECT_EQ(w->CellText(2, 1), "1.235 ");
    EXPECT_TRUE(w.Enabled("DecPrecisionAction"));
}

TEST(DisplayMatrixDlg, LayoutSwitchMovesValuesAndErrors)
{
    TWindow w(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}, {},
                             {{}, {0.05}, {0.025, 0.075}}));
    // False puts the distances in the upper right, and the errors change places with them: 0.5 of
    // pair b-a moves to row 1, column 2 and its error 0.05 to row 2, column 1.
    w->FormatSBtnClick(false);
    EXPECT_TRUE(w->Action(QStringLiteral("UpperRightAction"))->isChecked());
    EXPECT_FALSE(w->Action(QStringLiteral("LowerLeftAction"))->isChecked());
    EXPECT_EQ(w->CellText(1, 2), "0.500 ");
    EXPECT_EQ(w->CellText(2, 1), "0.050 ");
    // Names are compared because they hold the red, green and blue parts alone, whatever way the
    // colour is stored.
    EXPECT_EQ(CellColour(*w.Window, 3, 1).name(), QColor(Qt::white).name());
    // Without errors there is nothing to swap in, so the triangle the distances leave turns blank.
    TWindow plain(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}));
    plain->FormatSBtnClick(false);
    EXPECT_EQ(plain->CellText(1, 3), "0.250 ");
    EXPECT_EQ(plain->CellText(3, 1), "");
}

TEST(DisplayMatrixDlg, TestProbabilitiesAtTheLevelAreHighlighted)
{
    // The level is inclusive: exactly 0.05 turns yellow, while 0.0500001 stays white. The negative
    // value -0.01 is no probability and gets grey, although it is below the level.
    TWindow w(TestResult({{}, {0.05}, {0.0500001, -0.01}}));
    // The selection and the current cell are taken away first, since their own drawing could cover
    // the background colour being read.
    w->Grid()->clearSelection();
    w->Grid()->setCurrentIndex(QModelIndex());
    EXPECT_EQ(CellColour(*w.Window, 2, 1), QColor(0xFF, 0xFF, 0x00));
    EXPECT_EQ(CellColour(*w.Window, 3, 1), QColor(Qt::white));
    EXPECT_EQ(CellColour(*w.Window, 3, 2), QColor(0xC0, 0xC0, 0xC0));
    // The tool tip takes its first word from the matrix's value caption, here Prob.
    EXPECT_EQ(w->Action(QStringLiteral("LowerLeftAction"))->toolTip(), "Prob in lower left");
    // Three taxa would otherwise be enough for the averages. They are hidden because test results
    // are not distances to be averaged.
    EXPECT_FALSE(w->Menu(QStringLiteral("AverageMenu"))->menuAction()->isVisible());
}

TEST(DisplayMatrixDlg, TheCurrentCellKeepsItsTextReadableWhenNotSelected)
{
    // A window opens with its first cell current but not selected: its text stays dark on its
    // yellow.
    TWindow w(TestResult({{}, {0.01}, {0.5, 0.02}}));
    QTableView *grid = w->Grid();
    w->activateWindow();
    grid->setFocus();
    // A widget has the keyboard focus only in an active window, and the drawing under test is that
    // of a focused current cell.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Window));
    grid->clearSelection();
    // NoUpdate moves the current cell without selecting it. The index (1, 0) is row 2, column 1,
    // whose 0.01 lies under the level and so has a yellow background.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 0),
                                            QItemSelectionModel::NoUpdate);
    ASSERT_TRUE(grid->hasFocus());
    ASSERT_FALSE(grid->selectionModel()->isSelected(grid->model()->index(1, 0)));
    // Three pixels are cut off on every side, so a frame drawn around the current cell counts
    // neither as text nor as background.
    const QRect rect = grid->visualRect(grid->model()->index(1, 0)).adjusted(3, 3, -3, -3);
    const QImage image = grid->viewport()->grab().toImage();
    // Counts pixels of lightness under 100 out of 255. Yellow has about 127, so the background
    // does not count, nor would white text on it.
    int dark = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.pixelColor(x, y).lightness() < 100)
                ++dark;
    EXPECT_GT(dark, 5) << "the probability is drawn in a dark colour";
    // The corner inside the frame must still be yellow, or the dark pixels could come from a
    // selection colour painted over the cell.
    EXPECT_EQ(image.pixelColor(rect.left(), rect.top()), QColor(0xFF, 0xFF, 0x00));
}

TEST(DisplayMatrixDlg, RowHeadersNamesAndGroups)
{
    // This default is shared by all windows in the process, so it is set here and not taken as an
    // earlier test may have left it.
    TDisplayMatrixDlg::ShowGroupNamesDefault = false;
    TWindow w(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}, {"G1", "", "G2"}));
    EXPECT_TRUE(w.Visible("ShowGpNamesItem"));
    EXPECT_FALSE(w->Action(QStringLiteral("ShowGpNamesItem"))->isChecked());
    EXPECT_EQ(w->RowHeaderText(1), "1. a");
    w->ShowGpNamesItemClick();
    EXPECT_EQ(w->RowHeaderText(1), "1. a {G1}");
    // A taxon without a group gets no empty braces.
    EXPECT_EQ(w->RowHeaderText(2), "2. b");
    // With taxon names off and group names on, the group stands alone after the number, and an
    // ungrouped row keeps just its number.
    w->ShowTaxaNamesItemClick();
    EXPECT_EQ(w->RowHeaderText(1), "1. G1");
    EXPECT_EQ(w->RowHeaderText(2), "2. ");
    // Closing stores the window's choice in the shared default. It is put back afterwards so that
    // later windows do not start with group names.
    w->close();
    EXPECT_TRUE(TDisplayMatrixDlg::ShowGroupNamesDefault);
    TDisplayMatrixDlg::ShowGroupNamesDefault = false;
}

TEST(DisplayMatrixDlg, StatusTextsOfTheCurrentCell)
{
    TWindow w(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}, {},
                             {{}, {0.05}, {0.025, 0.075}}));
    // Model index (2, 0) is the cell the status line calls [3,1]: row 3 is c and column 1 is a.
    w->Grid()->setCurrentIndex(w->Grid()->model()->index(2, 0));
    EXPECT_EQ(w->StatusText(0), "d");
    EXPECT_EQ(w->StatusText(1), "[3,1] (c-a) / p-distance");
    // The mirrored cell shows the error of the same pair, so the first field changes from d to
    // S.E.
    w->Grid()->setCurrentIndex(w->Grid()->model()->index(0, 2));
    EXPECT_EQ(w->StatusText(0), "S.E.");
    // Switches the taxon names off, leaving the two numbers. The second click below switches them
    // on again.
    w->ShowPairNameItemClick();
    EXPECT_EQ(w->StatusText(1), "[1,3] / p-distance");
    // Rows put in another order name the pair the current cell now shows.
    w->ShowPairNameItemClick();
    w->Grid()->setCurrentIndex(w->Grid()->model()->index(2, 0));
    // Moving c to the top gives the order c, a, b. The current cell stays at [3,1] but now stands
    // for b against c. Sorting by 0 brings back a, b, c.
    w->Grid()->verticalHeader()->moveSection(2, 0);
    EXPECT_EQ(w->StatusText(1), "[3,1] (b-c) / p-distance");
    w->SortItemClick(0);
    EXPECT_EQ(w->StatusText(1), "[3,1] (c-a) / p-distance");
}

TEST(DisplayMatrixDlg, DraggedRowMovesInTheData)
{
    TWindow w(UniformMatrix(5, 0.1));
    QHeaderView *rows = w->Grid()->verticalHeader();
    // The fifth row goes to second place, so the order 0 1 2 3 4 becomes 0 4 1 2 3.
    rows->moveSection(4, 1);
    EXPECT_EQ(
        std::vector<int>(w->DisplayMatrix()->Order().begin(), w->DisplayMatrix()->Order().end()),
        (std::vector<int>{0, 4, 1, 2, 3}));
    // The header shows the data's order; its own sections stay in place.
    EXPECT_EQ(rows->visualIndex(4), 4);
    EXPECT_EQ(w->RowHeaderText(2), "2. T5");
    w->SortItemClick(0);
    EXPECT_EQ(w->RowHeaderText(2), "2. T2");
}

TEST(DisplayMatrixDlg, GroupAverageWindows)
{
    TWindow w(PairwiseMatrix({"a", "b", "c", "d"}, {{}, {0.1}, {0.5, 0.7}, {0.6, 0.8, 0.3}},
                             {"X", "X", "Y", "Y"}));
    EXPECT_TRUE(w.Visible("NetBetweenGpsAvgItem"));
    // The kind of mean is picked by the menu caption, ampersand included.
    QPointer<TDisplayMatrixDlg> net = w->GpsAvgItemClick(QStringLiteral("&Net Between Groups"));
    ASSERT_TRUE(net);
    EXPECT_EQ(net->windowTitle(), "VX: Net distance between groups (from Pairwise display)");
    EXPECT_EQ(net->DisplayMatrix()->FDistType, gdNetGroupMean);
    // The four X-Y distances 0.5, 0.7, 0.6 and 0.8 average 0.65. Half the sum of the means within
    // groups, (0.1 + 0.3) / 2 = 0.2, is taken off, leaving 0.45.
    EXPECT_EQ(net->CellText(2, 1), "0.450 ");
    // A matrix of means has no taxa left to average, so its window does not offer the averages
    // again.
    EXPECT_FALSE(net->Menu(QStringLiteral("AverageMenu"))->menuAction()->isVisible());
    EXPECT_FALSE(net->Action(QStringLiteral("miGenerateCaption"))->isVisible());
    delete net.data();
    QPointer<TDisplayMatrixDlg> within = w->GpsAvgItemClick(QStringLiteral("&Within Groups"));
    ASSERT_TRUE(within);
    EXPECT_EQ(within->windowTitle(), "VX: Avg. within groups");
    // Means within groups stand in one column, a row for each group. X has the single pair b-a,
    // hence 0.10. A column has no triangles, so the layout action is disabled.
    EXPECT_EQ(within->CellText(1, 1), "0.10 ");
    EXPECT_FALSE(within->Action(QStringLiteral("LowerLeftAction"))->isEnabled());
    delete within.data();
    // A caption that names no kind of mean is an error and does not fall back to some default
    // window.
    EXPECT_THROW(w->GpsAvgItemClick(QStringLiteral("Sideways")), EVexaError);
}

TEST(DisplayMatrixDlg, InvalidPairListAsksForMore)
{
    // Twenty taxa with every pair failed give 190 pairs, more than the 100 after which the window
    // asks.
    TWindow w(UniformMatrix(20, NotComputed));
    {
        // The answers live in a block of their own, so they are gone before the message sink below
        // is set up.
        TFixedAnswers no(TQuestionAnswer::No);
        w->ShowListofInvalidDistancesItemClick();
        EXPECT_EQ(no.Asked, QStringList{"Already found 100 pairs. Would you like to see more?"});
    }
    EXPECT_EQ(w.EditorTitle, "List of Invalid Distances");
    // The first 100 pairs involve the first 15 taxa.
    EXPECT_EQ(w.EditorLines.size(), 15 + 100);
    RecordingMessageSink sink;
    TWindow clean(UniformMatrix(3, 0.1));
    clean->ShowListofInvalidDistancesItemClick();
    EXPECT_EQ(sink.shown, QStringList{"No invalid distances detected"});
}

TEST(DisplayMatrixDlg, DescriptionDropsTheHeadingMarkerWhereverItStands)
{
    // A line with the marker loses it and the blanks at both ends. A line without it keeps its
    // indentation, as the last case shows.
    const struct
    {
        QString Line;
        QString Shown;
    } cases[] = {
        {"Analysis[fsBold]", "Analysis"},
        {"[fsBold]Analysis", "Analysis"},
        {"  Data Subset to Use[fsBold]  ", "Data Subset to Use"},
        {"  Gaps/Missing Data Treatment = Pairwise deletion",
         "  Gaps/Missing Data Treatment = Pairwise deletion"},
    };
    QStringList lines, shown;
    for (const auto &c : cases) {
        lines << c.Line;
        shown << c.Shown;
    }
    auto data = UniformMatrix(3, 0.1);
    data->SetAnalysisOptions(lines);
    TWindow w(std::move(data));
    w->ShowDescriptionItemClick();
    EXPECT_EQ(w.EditorTitle, "Analysis options");
    EXPECT_EQ(w.EditorLines, shown);
}

TEST(DisplayMatrixDlg, ExportRoad)
{
    // The last export choice outlives a window, so it is dropped first. Otherwise an earlier test
    // could change the precision proposed here.
    ForgetDistExportChoice();
    auto data = PairwiseMatrix({"A", "B c", "D"}, {{}, {0.12}, {1.5, 0.25}});
    data->FDataTitle = QStringLiteral("Example");
    TWindow w(std::move(data));
    w.Answer = {QStringLiteral("VEXA"),       QStringLiteral("matrix"),
                QStringLiteral("lower_left"), QStringLiteral("opposite_sides"),
                QStringLiteral("true"),       QStringLiteral("false"),
                QStringLiteral("2")};
    w->Action(QStringLiteral("ExportToVexaAction"))->trigger();
    EXPECT_EQ(w.AskedEntry, "VEXA");
    EXPECT_FALSE(w.AskedErrors);
    // The precision proposed is the window's own, 3 for a smallest distance of 0.12. The answer
    // asks for 2, and the exported row shows 2.
    EXPECT_EQ(w.AskedPrecision, 3);
    EXPECT_EQ(w.EditorTitle, "Distance Data");
    EXPECT_EQ(w.EditorLines.value(0), "#vexa");
    EXPECT_EQ(w.EditorLines.value(11), "[3]  1.50 0.25      ");
    // A page failure is shown and nothing is exported.
    RecordingMessageSink sink;
    // Emptied so that the check after the failure sees new lines only.
    w.EditorLines.clear();
    w->ExportOptionsReceived({QStringLiteral("RENDER_PROCESS_ERROR: no form")});
    EXPECT_EQ(sink.shown, QStringList{"RENDER_PROCESS_ERROR: no form"});
    EXPECT_TRUE(w.EditorLines.isEmpty());
    // Cancelled options: nothing happens.
    w.Answer.clear();
    w->SaveToFileItemClick();
    EXPECT_TRUE(w.EditorLines.isEmpty());
    w->SetExportFormats(14);
    EXPECT_FALSE(w.Visible("ExportToVexaAction"));
    EXPECT_FALSE(w.Visible("ExportDataAction"));
    EXPECT_TRUE(w.Visible("ExportTextAction"));
}

TEST(DisplayMatrixDlg, WorkbookIsSavedAndOpened)
{
    QTemporaryDir dir;
    TWindow w(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}));
    // A value no format uses, so the check fails if the file was never asked for.
    std::uint8_t askedKind = 99;
    QString chosen = dir.filePath(QStringLiteral("result"));
    // The hook holds chosen by reference, so the later changes to it reach the same window without
    // a new hook.
    w->ChooseWorkbookFile = [&](std::uint8_t AKind) {
        askedKind = AKind;
        return chosen;
    };
    w.Answer = {QStringLiteral("Open/Libre Office Workbook (.ods)"),
                QStringLiteral("matrix"),
                QStringLiteral("lower_left"),
                QStringLiteral("opposite_sides"),
                QStringLiteral("true"),
                QStringLiteral("false"),
                QStringLiteral("3")};
    w->SaveToFileItemClick();
    EXPECT_EQ(askedKind, 2);
    // The name was chosen without an extension. The export adds .ods, and the file opened is the
    // one written, not the name typed.
    EXPECT_EQ(w.Opened, QStringList{dir.filePath(QStringLiteral("result.ods"))});
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("result.ods"))));
    // A workbook goes to a file, so the text editor must stay unused.
    EXPECT_TRUE(w.EditorLines.isEmpty());
    // No file chosen: nothing is written or opened.
    chosen.clear();
    w.Opened.clear();
    w->SaveToFileItemClick();
    EXPECT_TRUE(w.Opened.isEmpty());
    // A file that cannot be written: the message, nothing opened.
    RecordingMessageSink sink;
    chosen = dir.filePath(QStringLiteral("missing/folder/result"));
    w->SaveToFileItemClick();
    EXPECT_TRUE(w.Opened.isEmpty());
    // Stops the test here if there is no message, since the next line reads the first one.
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_FALSE(sink.shown[0].isEmpty());
}

// A later export of the run starts from the format, decimal places and
// workbook chosen at the one before, from whichever window.
TEST(DisplayMatrixDlg, ExportsOfferTheLastFormatDecimalsAndWorkbook)
{
    ForgetDistExportChoice();
    TWindow w(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}));
    w.Answer = {QStringLiteral("CSV (Comma Separated Values)"),
                QStringLiteral("matrix"),
                QStringLiteral("lower_left"),
                QStringLiteral("opposite_sides"),
                QStringLiteral("true"),
                QStringLiteral("false"),
                QStringLiteral("2")};
    w->SaveToFileItemClick();
    // Nothing is remembered yet, so no format is proposed and the decimals are the window's own 3.
    EXPECT_EQ(w.AskedEntry, "");
    EXPECT_EQ(w.AskedPrecision, 3);
    TWindow next(PairwiseMatrix({"a", "b", "c"}, {{}, {0.5}, {0.25, 0.75}}));
    // This window has no answer set and so cancels, but the proposal is recorded before that. It
    // shows the first window's choice.
    next->SaveToFileItemClick();
    EXPECT_EQ(next.AskedEntry, "CSV (Comma Separated Values)");
    EXPECT_EQ(next.AskedPrecision, 2);
    // A format picked from the menu goes before the last one.
    next->Action(QStringLiteral("ExportTextAction"))->trigger();
    EXPECT_EQ(next.AskedEntry, "Text");

    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("distances.xlsx"));
    {
        // The first driver ends with its block, before the second takes over the dialog.
        TSaveDialogDriver driver({first});
        EXPECT_EQ(ChooseWorkbookExportFile(nullptr, ofkXlsx), first);
    }
    TSaveDialogDriver driver({QString()});
    driver.Typed.clear();
    EXPECT_EQ(ChooseWorkbookExportFile(nullptr, ofkOds), QString());
    ASSERT_EQ(driver.Started.size(), 1);
    // The second dialog opens in the folder of the first file and keeps its base name, with the
    // extension changed from .xlsx to .ods.
    EXPECT_EQ(driver.Started[0].toStdString(),
              (dir.path() + QStringLiteral("|distances.ods")).toStdString());
    ForgetDistExportChoice();
}

TEST(DisplayMatrixDlg, OptionsDialogAnswersLikeThePage)
{
    TDistExportOptionsDlg dialog(nullptr, QStringLiteral("CSV (Comma Separated Values)"), true, 6);
    EXPECT_EQ(dialog.Reply(), (QStringList{"CSV (Comma Separated Values)", "matrix", "lower_left",
                                           "opposite_sides", "true", "false", "6"}));
    // Index 1 of the type box is column, index 0 of the side box is same_side and index 1 of the
    // layout box is upper_right. The reply has its own fixed order, whatever was set first.
    dialog.StdErrorsBox->setChecked(true);
    dialog.ExportTypeBox->setCurrentIndex(1);
    dialog.ErrorSideBox->setCurrentIndex(0);
    dialog.LayoutBox->setCurrentIndex(1);
    EXPECT_EQ(dialog.Reply(), (QStringList{"CSV (Comma Separated Values)", "column", "upper_right",
                                           "same_side", "true", "true", "6"}));
    // Without errors in the data the reply says false even with the box ticked. An empty format
    // falls back to Text.
    TDistExportOptionsDlg noErrors(nullptr, QString(), false, 3);
    noErrors.StdErrorsBox->setChecked(true);
    EXPECT_EQ(noErrors.Reply().value(0), "Text");
    EXPECT_EQ(noErrors.Reply().value(5), "false");
}

TEST(DisplayMatrixDlg, NameColumnIsDraggedWiderOrNarrower)
{
    TWindow w(UniformMatrix(4, 0.1));
    QHeaderView *rows = w->Grid()->verticalHeader();
    QWidget *area = rows->viewport();
    // Read once before the drag, because the header's width changes while the positions below
    // still count from the old edge.
    const int edge = rows->width();
    QTest::mouseMove(area, QPoint(edge - 2, 10));
    EXPECT_EQ(area->cursor().shape(), Qt::SplitHCursor);
    // Over the edge the rows cannot be moved, so the press that follows widens the column and does
    // not pick up a row.
    EXPECT_FALSE(rows->sectionsMovable());
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, QPoint(edge - 2, 10));
    QTest::mouseMove(area, QPoint(edge + 60, 10));
    EXPECT_EQ(rows->width(), edge + 60);
    // 15 pixels or less are not applied.
    QTest::mouseMove(area, QPoint(12, 10));
    EXPECT_EQ(rows->width(), edge + 60);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, QPoint(12, 10));
    // The release stores the last width applied, not the pointer's final position of 12.
    EXPECT_EQ(w->VisualSettings()->FNameColumnWidth, edge + 60);
    QTest::mouseMove(area, QPoint(5, 10));
    EXPECT_EQ(area->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(rows->sectionsMovable());
}

// F1 and Help > Contents open the help on the page that describes the window,
// in the window and in a group-average window made from it, once each.
TEST(DisplayMatrixDlg, HelpOpensThePageOfTheWindow)
{
    std::vector<int> opened;
    SetHelpContextHandler([&](int AContext) { opened.push_back(AContext); });
    TWindow w(PairwiseMatrix({"a", "b", "c", "d"}, {{}, {0.1}, {0.5, 0.7}, {0.6, 0.8, 0.3}},
                             {"X", "X", "Y", "Y"}));
    w->activateWindow();
    // The F1 key click needs an active window to be handled as a shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Window));
    QTest::keyClick(w.Window, Qt::Key_F1);
    w->Action(QStringLiteral("MenuItem1"))->trigger();
    QPointer<TDisplayMatrixDlg> within = w->GpsAvgItemClick(QStringLiteral("&Within Groups"));
    ASSERT_TRUE(within);
    within->Action(QStringLiteral("MenuItem1"))->trigger();
    delete within.data();
    // The handler refers to the local vector, so it is taken out before the vector goes.
    SetHelpContextHandler(nullptr);
    // 3545 is the topic File_Menu_in_Distance_Matrix_Explorer.htm.
    EXPECT_EQ(opened, (std::vector<int>{3545, 3545, 3545}));
}

// The window closed in the middle of a drag of the name column, with more of
// the drag queued, goes without touching its half-destroyed grid.
TEST(DisplayMatrixDlg, ClosingInTheMiddleOfANameColumnDrag)
{
    TWindow w(UniformMatrix(4, 0.1));
    StartNameColumnDragWithTheRestQueued(*w->Grid());
    ASSERT_TRUE(w->close());
    // No event loop runs here, so the deferred deletion that close() asked for has to be delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.Window.isNull());
}
