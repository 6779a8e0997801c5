// The sequence data explorer driven by QTest under the offscreen platform.
#include "../foundation/ScopedConfigFolder.h"
#include "ExplorerTestSupport.h"
#include "app/HelpFiles.h"
#include "foundation/PrivateFolder.h"

#include "datamodel/SiteAttributes.h"
#include "explorers/SiteHighlight.h"
#include "explorers/ui/BirdsEyeStrip.h"
#include "foundation/VexaWindowInfo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// ATimes copies of AText in a row; zero or less gives an empty array. Repeat("ACGTTGCA", 40), for
// example, makes 8 x 40 = 320 sites, which the first test then expects in the status text.
QByteArray Repeat(const char *AText, int ATimes)
{
    QByteArray out;
    for (int i = 0; i < ATimes; ++i)
        out += AText;
    return out;
}

// Four rows whose columns give the site patterns for the counts expected below: site 2 reads A, C,
// A, A, where only beta differs, and site 3 reads C, C, G, G, two symbols seen twice. So two of
// four sites are conserved and two variable; a change to one letter shifts these counts.
TSeqDataBuilder ThreeTaxa()
{
    // Site 1 conserved, site 2 a singleton, site 3 informative, site 4 conserved.
    return TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
        .Taxon(QStringLiteral("alpha"), "AACA")
        .Taxon(QStringLiteral("beta"), "ACCA")
        .Taxon(QStringLiteral("gamma"), "AAGA")
        .Taxon(QStringLiteral("delta"), "AAGA");
}

// Paints the cells into an image of the viewport's size and reads one pixel near the lower left
// corner of the cell, where the background is expected to show beside the letter. The cell must be
// scrolled into view, as the image holds nothing outside the viewport.
QRgb PixelAt(TExplorerWindowFixture &AF, int ACol, int ARow)
{
    TSeqGridView &grid = AF.Grid();
    QImage image(grid.viewport()->size(), QImage::Format_RGB32);
    QPainter painter(&image);
    grid.PaintCells(painter, image.rect());
    painter.end();
    const QRect cell = grid.CellRect(ACol, ARow);
    return image.pixel(cell.left() + 1, cell.bottom() - 1);
}

} // namespace

TEST(SeqDataExplorerWindow, OpensScrollsSelectsAndCloses)
{
    QByteArray seq = Repeat("ACGTTGCA", 40);
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("first"), seq)
                                 .Taxon(QStringLiteral("second"), seq)
                                 .Taxon(QStringLiteral("third"), seq));
    EXPECT_EQ(f.Window->windowTitle(), "VEXA: Sequence Data Explorer (t.fas)");
    EXPECT_TRUE(f.Window->isVisible());
    EXPECT_FALSE(f.Action("ActionDispGroupNames")->isChecked()) << "no taxon has a group";
    EXPECT_EQ(f.Window->Model().VisibleNameColumns(), 1);
    EXPECT_EQ(f.Status(1), "Highlighted: None");
    // The keyboard moves the cursor and the status follows it.
    f.Grid().setFocus();
    QTest::keyClick(&f.Grid(), Qt::Key_Right);
    QTest::keyClick(&f.Grid(), Qt::Key_Down);
    // The cursor starts at column 1, row 1, the first site of the first taxon. One name column
    // comes before the sites, so column 2 is site 2 and the status reads 2/320.
    EXPECT_EQ(f.Grid().CurrentCol(), 2);
    EXPECT_EQ(f.Grid().CurrentRow(), 2);
    EXPECT_EQ(f.Status(0), "2/320");
    QTest::keyClick(&f.Grid(), Qt::Key_End);
    EXPECT_EQ(f.Status(0), "320/320");
    EXPECT_GT(f.Grid().LeftCol(), 1) << "the cursor was scrolled into view";
    const QRect last = f.Grid().CellRect(f.Grid().CurrentCol(), 2);
    EXPECT_LE(last.right(), f.Grid().viewport()->width()) << "the last column is shown whole";
    // Scrolling by the scroll bar moves the first shown column by whole cells.
    f.Grid().horizontalScrollBar()->setValue(10);
    // The scroll bar counts from 0 and the scrolling columns from 1, after the name column, so
    // value 10 puts column 11 first. Column 15, clicked next, is then in view.
    EXPECT_EQ(f.Grid().LeftCol(), 11);
    // A click on a data cell makes it current.
    const QRect cell = f.Grid().CellRect(15, 3);
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(f.Grid().CurrentCol(), 15);
    EXPECT_EQ(f.Status(0), "15/320");
    // Rows are selected in the name column, extended with Shift, cleared by clicking the first.
    const QPoint row1 = f.Grid().CellRect(0, 1).center() + QPoint(20, 0);
    const QPoint row3 = f.Grid().CellRect(0, 3).center() + QPoint(20, 0);
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, row1);
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, Qt::ShiftModifier, row3);
    // The selection holds grid rows, both ends included, and the header is row 0: rows 1 to 3 are
    // the three taxa. A first row of -1 means that nothing is selected.
    EXPECT_EQ(f.Window->Model().SelFirst, 1);
    EXPECT_EQ(f.Window->Model().SelLast, 3);
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, row1);
    EXPECT_EQ(f.Window->Model().SelFirst, -1);
    // Closing hides the window; it stays for the main window to show again.
    f.Window->close();
    EXPECT_FALSE(f.Window->isVisible());
    f.Window->show();
    // Column 15 was set by the click on the data cell; neither the clicks in the name column nor
    // the closing has moved it.
    EXPECT_EQ(f.Grid().CurrentCol(), 15);
}

TEST(SeqDataExplorerWindow, CheckBoxesUntickTaxaButNotTheLast)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("a"), "ACGT")
                                 .Taxon(QStringLiteral("b"), "ACGA"));
    auto box = [&](int ARow) {
        return f.Grid().CellRect(0, ARow).topLeft() + QPoint(6, f.Grid().RowHeight() / 2);
    };
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, box(2));
    // Grid rows count the header and taxon indexes do not, so row 2 is taxon 1.
    EXPECT_FALSE(f.Data->GetDispTaxaUsed(1));
    EXPECT_TRUE(f.Window->DataChanged);
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, box(1));
    // Taxon 0 is the last one ticked, so its click is refused: the tick stays and one message is
    // shown.
    EXPECT_TRUE(f.Data->GetDispTaxaUsed(0));
    ASSERT_EQ(f.Sink.shown.size(), 1);
    EXPECT_EQ(f.Sink.shown[0], "Sorry, you cannot unselect all sequences");
    // Show only selected: one row is left.
    f.Action("ActionShowOnlySelected")->trigger();
    EXPECT_EQ(f.Window->Model().TaxaCount(), 1);
    EXPECT_EQ(f.Grid().RowCount(), 2);
}

TEST(SeqDataExplorerWindow, HighlightsToggleSwitchAndFallBack)
{
    TExplorerWindowFixture f(ThreeTaxa());
    QAction *conserved = f.Action("ActionHighlightConserved");
    QAction *variable = f.Action("ActionHighlightVariableSites");
    EXPECT_FALSE(f.Action("ActionHighlightedSites")->isEnabled());
    conserved->trigger();
    EXPECT_EQ(f.Status(1), "Conserved: 2/4");
    EXPECT_TRUE(conserved->isChecked());
    EXPECT_TRUE(f.Action("ActionHighlightedSites")->isEnabled());
    // A conserved site is painted in the highlight colour, a variable one white.
    EXPECT_EQ(QColor(PixelAt(f, 1, 2)), QColor(Qt::yellow));
    EXPECT_EQ(QColor(PixelAt(f, 2, 2)), QColor(Qt::white));
    variable->trigger();
    // One kind replaces the other instead of adding to it, so the count is again two of four, now
    // sites 2 and 3.
    EXPECT_EQ(f.Status(1), "Variable: 2/4");
    EXPECT_FALSE(conserved->isChecked());
    EXPECT_TRUE(f.Window->ToolButton(QStringLiteral("VariableBtn"))->isChecked());
    EXPECT_EQ(QColor(PixelAt(f, 2, 2)), QColor(Qt::yellow));
    variable->trigger();
    EXPECT_EQ(f.Status(1), "Highlighted: None");
    EXPECT_FALSE(f.Action("ActionHighlightedSites")->isEnabled());
    EXPECT_TRUE(f.Action("ActionAllSelectedSites")->isChecked());
    f.Action("ActionHighlightParsimInfoSites")->trigger();
    EXPECT_EQ(f.Status(1), "Parsim-info: 1/4");
    f.Action("ActionHighlightSingletonSites")->trigger();
    EXPECT_EQ(f.Status(1), "Singleton: 1/4");
    // Unticking a taxon applies the last command again, which switches it off.
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {},
                      f.Grid().CellRect(0, 2).topLeft() + QPoint(6, f.Grid().RowHeight() / 2));
    // The result does not come from a lack of singletons: without beta, site 3 reads C, G, G and
    // has a single C. It is None because the repeated command acts as a toggle.
    EXPECT_EQ(f.Status(1), "Highlighted: None");
}

// With two identical sequences no site can be a singleton. The button state and the highlight bit
// are separate: the bit stays 0 while the button is pressed, and a second trigger releases it.
TEST(SeqDataExplorerWindow, AKindWithoutSitesShowsNoneAndKeepsTheButton)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("a"), "ACGT")
                                 .Taxon(QStringLiteral("b"), "ACGT"));
    QAction *singleton = f.Action("ActionHighlightSingletonSites");
    singleton->trigger();
    EXPECT_EQ(f.Status(1), "Highlighted: None");
    EXPECT_EQ(f.State.HighlightBit, 0);
    EXPECT_TRUE(singleton->isChecked()) << "the button stays pressed";
    singleton->trigger();
    EXPECT_FALSE(singleton->isChecked());
}

TEST(SeqDataExplorerWindow, CoverageAsksForAPercentage)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("a"), "AC-T")
                                 .Taxon(QStringLiteral("b"), "A?GT")
                                 .Taxon(QStringLiteral("c"), "ACGT")
                                 .Taxon(QStringLiteral("d"), "ACG-")
                                 .Taxon(QStringLiteral("e"), "ACGT"));
    // The replaced dialog takes its answers from this list in turn; an empty list returns false,
    // which acts as Cancel.
    std::vector<int> answers{80};
    f.Window->AskPercent = [&](int &APercent) {
        if (answers.empty())
            return false;
        APercent = answers.front();
        answers.erase(answers.begin());
        return true;
    };
    f.Action("ActionCoverage")->trigger();
    EXPECT_EQ(f.Action("ActionCoverage")->text(), "Coverage (80%)");
    // Site 1 is complete, and sites 2, 3 and 4 each lack one taxon of five, through ? or -. That
    // is 4 / 5 = 80%, so the limit itself counts as covered and all four sites pass.
    EXPECT_EQ(f.Status(1), "Coverage (80%): 4/4") << "one site in five missing is within 80%";
    EXPECT_TRUE(f.Window->findChild<QToolButton *>(QStringLiteral("SpecialButton"))->isChecked());
    answers = {100};
    f.Action("ActionCoverage")->trigger();
    EXPECT_EQ(f.Status(1), "Coverage (100%): 1/4");
    // Cancelling leaves no highlight.
    f.Action("ActionCoverage")->trigger();
    // The list of answers is empty by now, so this third trigger was cancelled. The earlier
    // highlight of 100% is dropped too, not kept.
    EXPECT_EQ(f.Status(1), "Highlighted: None");
    EXPECT_EQ(f.State.HighlightBit, 0);
    EXPECT_FALSE(f.State.HighlightSpecial());
    // Blanks around the number are accepted, 1 and 100 are the inclusive limits, and 0 stands for
    // text that is out of range or no number.
    for (const auto &[text, value] :
         {std::pair{"0", 0}, std::pair{"101", 0}, std::pair{"abc", 0}, std::pair{" 55 ", 55},
          std::pair{"100", 100}, std::pair{"1", 1}})
        EXPECT_EQ(ParseHighlightPercent(QLatin1String(text)), value) << text;
}

// Each taxon has 6 x 50 = 300 sites, which is 100 codons in one coding domain; domain ends are
// zero-based and included, hence 0 to 299. GCT and GCC both code for alanine, so the two proteins
// are the same although every sixth site differs.
TEST(SeqDataExplorerWindow, TranslationSwitchesTheViewAndTheActions)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Coding)
                                 .Taxon(QStringLiteral("a"), Repeat("ATGGCT", 50))
                                 .Taxon(QStringLiteral("b"), Repeat("ATGGCC", 50))
                                 .Domain(QStringLiteral("gene"), 0, 299, true));
    QAction *translate = f.Action("ActionTranslate");
    ASSERT_TRUE(translate->isEnabled());
    EXPECT_TRUE(f.Action("ActionHighlight4FoldDegenSites")->isEnabled());
    EXPECT_FALSE(f.Action("ActionAminoAcidComposition")->isEnabled());
    // Offset 34 is site 35. In the translated view it becomes 34 / 3 = 11 in whole numbers, the
    // twelfth codon; going back gives 11 x 3 = 33, which is site 34, so the place within the codon
    // is lost.
    f.Grid().SetCurrentCell(f.Window->Model().VisibleNameColumns() + 34, 1);
    f.Action("ActionHighlightConserved")->trigger();
    translate->trigger();
    EXPECT_TRUE(f.Data->IsTranslatedView());
    EXPECT_EQ(f.Grid().ColCount(), f.Window->Model().VisibleNameColumns() + 100);
    EXPECT_EQ(f.Status(1), "Highlighted: None");
    EXPECT_EQ(f.CellText(0, 0), ".") << "identical symbols in the translated view";
    EXPECT_EQ(f.CellText(1, 1), ".");
    f.Action("ActionUseIdenticalSymbol")->trigger();
    EXPECT_EQ(f.CellText(0, 0), "M");
    EXPECT_EQ(f.CellText(1, 1), "A");
    EXPECT_EQ(f.Grid().CurrentCol() - f.Window->Model().VisibleNameColumns(), 11)
        << "site 35 lies in codon 12";
    f.Grid().SetCurrentCell(f.Grid().CurrentCol(), 2);
    EXPECT_EQ(f.Status(0), "34,35,36 [12/100]");
    // The commands change sides with the view: those that need nucleotides go off and the amino
    // acid composition comes on.
    EXPECT_FALSE(f.Action("ActionHighlight4FoldDegenSites")->isEnabled());
    EXPECT_FALSE(f.Action("ActionNucComposition")->isEnabled());
    EXPECT_TRUE(f.Action("ActionAminoAcidComposition")->isEnabled());
    translate->trigger();
    EXPECT_FALSE(f.Data->IsTranslatedView());
    EXPECT_EQ(f.Grid().CurrentCol() - f.Window->Model().VisibleNameColumns(), 33)
        << "back at the codon's first site";
    EXPECT_EQ(f.Grid().ColCount(), f.Window->Model().VisibleNameColumns() + 300);
}

TEST(SeqDataExplorerWindow, ProteinDataDisablesTheNucleotideCommands)
{
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Protein)
                                 .Taxon(QStringLiteral("a"), "MKLV")
                                 .Taxon(QStringLiteral("b"), "MKIV"));
    for (const char *name :
         {"ActionTranslate", "ActionSelectCodeTable", "ActionHighlight0FoldDegenSites",
          "ActionHighlight2FoldDegenSites", "ActionHighlight4FoldDegenSites", "ActionCodonUsage",
          "ActionNucComposition"})
        EXPECT_FALSE(f.Action(name)->isEnabled()) << name;
    EXPECT_FALSE(
        f.Window->Menu(QStringLiteral("StatNucPairFreqSubmenu"))->menuAction()->isEnabled());
    EXPECT_TRUE(f.Action("ActionAminoAcidComposition")->isEnabled());
    f.Action("ActionHighlightVariableSites")->trigger();
    EXPECT_EQ(f.Status(1), "Variable: 1/4");
}

TEST(SeqDataExplorerWindow, HelpContextsReachMenusAndCommands)
{
    TExplorerWindowFixture f(ThreeTaxa());
    // The contexts are kept as a property of each action, and HelpTopic turns such a number into a
    // page. Both kinds of pairs share 3527 with their submenu, and -1 marks a command without a
    // topic of its own, for which HelpTopic falls back to its default page.
    const std::pair<const char *, int> table[] = {
        {"ActionExportData", 3501},
        {"ActionTranslate", 3502},
        {"ActionEditGenesDomains", 3503},
        {"ActionSelectCodeTable", 3504},
        {"ActionEditGroups", 3505},
        {"ActionQuit", 3506},
        {"ActionShowOnlySelected", 3507},
        {"ActionUseIdenticalSymbol", 3508},
        {"ActionColorCells", 3509},
        {"DispSortBySeqNameItem", 3511},
        {"DispSortByGpItem", 3512},
        {"ByGpAndSeqNamesItem", 3513},
        {"AsperTaxaGroupOrganizerItem", 3514},
        {"ActionRestoreInputOrder", 3515},
        {"ActionDispTaxaNames", 3516},
        {"ActionDispGroupNames", 3517},
        {"ActionChangeFont", 3518},
        {"ActionHighlightConserved", 3519},
        {"ActionHighlightVariableSites", 3520},
        {"ActionHighlightParsimInfoSites", 3521},
        {"ActionHighlightSingletonSites", 3522},
        {"ActionHighlight0FoldDegenSites", 3523},
        {"ActionHighlight4FoldDegenSites", 3524},
        {"ActionHighlight2FoldDegenSites", 3525},
        {"ActionNucComposition", 3526},
        {"ActionDirectionalPairs", 3527},
        {"ActionUnidirectionalPairs", 3527},
        {"ActionCodonUsage", 3528},
        {"ActionAminoAcidComposition", 3529},
        {"ActionAllSelectedSites", 3530},
        {"ActionHighlightedSites", 3531},
        {"ActionMismatchDistribution", -1},
    };
    for (const auto &[name, context] : table)
        EXPECT_EQ(f.Action(name)->property("helpContext").toInt(), context) << name;
    const std::pair<const char *, int> menus[] = {{"DataMenu", 3532},
                                                  {"DisplayMenu", 3533},
                                                  {"HighlightSitesMenu", 3534},
                                                  {"StatisticsMenu", 3535},
                                                  {"StatNucPairFreqSubmenu", 3527},
                                                  {"ActionSortSequences", 3510}};
    for (const auto &[name, context] : menus)
        EXPECT_EQ(f.Window->Menu(QLatin1String(name))->property("helpContext").toInt(), context)
            << name;
    EXPECT_EQ(f.Window->property("helpContext").toInt(), 3500);
    // F1 on the window opens its keyword; the menu items open their own topics.
    QTest::keyClick(f.Window.get(), Qt::Key_F1);
    EXPECT_EQ(f.HelpTopics.value(0), "Sequence_Data_Explorer.htm");
    EXPECT_EQ(TV_SeqDataExplorer::HelpTopic(3524), "Highlight_4-fold_Degenerate_Sites.htm");
    EXPECT_EQ(TV_SeqDataExplorer::HelpTopic(-1), "First_Time_User.htm")
        << "the help map's default topic";
    f.Action("ShowHelpAction")->trigger();
    EXPECT_EQ(f.HelpTopics.value(1), "Sequence_Data_Explorer.htm");
}

// The window's help page names every command of its toolbar and says where the
// summary strip is.
TEST(SeqDataExplorerWindow, TheHelpPageExplainsEveryToolbarButton)
{
    ScopedConfigFolder config;
    ASSERT_TRUE(THelpFilesManager().CheckHelpFiles());
    TExplorerWindowFixture f(ThreeTaxa());
    QTest::keyClick(f.Window.get(), Qt::Key_F1);
    ASSERT_FALSE(f.HelpTopics.isEmpty());
    QFile page(QFileInfo(GetPrivateFile(QLatin1String(HelpIndexName), false)).absolutePath() + '/' +
               f.HelpTopics.first());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    // simplified() turns line breaks and runs of blanks into single blanks, so a caption wrapped
    // in the page's source still matches.
    const QString text = QTextDocumentFragment::fromHtml(QString::fromUtf8(page.readAll()))
                             .toPlainText()
                             .simplified();
    // In a caption && is a real ampersand and a single & only marks the access key. The real ones
    // are parked as character 1 while the marks are removed: A&&B &C becomes A&B C.
    const auto caption = [](QString AText) {
        return AText.replace(QLatin1String("&&"), QLatin1String("\x01"))
            .remove(QLatin1Char('&'))
            .replace(QLatin1Char('\x01'), QLatin1Char('&'));
    };
    QStringList commands;
    auto *toolbar = f.Window->findChild<QToolBar *>(QStringLiteral("MainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    for (QAction *a : toolbar->actions()) {
        auto *b = qobject_cast<QToolButton *>(toolbar->widgetForAction(a));
        // Separators, and buttons this data does not show.
        if (!b || !a->isVisible())
            continue;
        // A button with a default action is named by it. One with only a menu adds each of its
        // items, and its own text as well if it has any, so both levels must be explained in the
        // page.
        if (b->defaultAction())
            commands << caption(b->defaultAction()->text());
        else if (b->menu())
            for (QAction *item : b->menu()->actions())
                commands << caption(item->text());
        if (!b->text().isEmpty() && !b->defaultAction())
            commands << b->text();
    }
    // Without a lower limit, a toolbar whose buttons were not found would leave the list empty and
    // the loop would pass.
    ASSERT_GE(commands.size(), 16);
    for (const QString &command : commands)
        EXPECT_TRUE(text.contains(command))
            << "the help page does not explain \"" << command.toStdString() << "\"";
    EXPECT_FALSE(text.contains(QLatin1String("strip above the grid")));
    EXPECT_TRUE(text.contains(QLatin1String("Show Summary View adds a strip below the grid")));
}

// Three blocks, each with its own window: one taxon with a huge name, taxa without sites, and no
// taxa. Several steps have no check of their own and pass if painting, keys and clicks get
// through.
TEST(SeqDataExplorerWindow, BadInputNeverPaintsAWrongCell)
{
    // One taxon with a very long name: the name column is capped at 3/4 of the window.
    {
        TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                     .Taxon(QString(3000, QLatin1Char('n')), "ACGT"));
        EXPECT_LE(f.Window->ColList().GetItem(0)->Width, int(0.75 * f.Window->width()));
        f.Action("ActionHighlightVariableSites")->trigger();
        EXPECT_EQ(f.Status(1), "Highlighted: None");
        // A cell far outside is clamped to the last one: the first site sits at column
        // VisibleNameColumns(), so the fourth is 3 further, and row 1 is the only taxon.
        f.Grid().SetCurrentCell(1000, 1000);
        EXPECT_EQ(f.Grid().CurrentCol(), f.Window->Model().VisibleNameColumns() + 3);
        EXPECT_EQ(f.Grid().CurrentRow(), 1);
        // One past the last column, and below it one past the last row: the model answers with a
        // kind of its own instead of reading data that is not there.
        EXPECT_EQ(f.Window->Model().Cell(f.Grid().ColCount(), 1).Kind, TGridCell::ckOutside);
        EXPECT_EQ(f.Window->Model().Cell(1, 2).Kind, TGridCell::ckOutside);
        (void)PixelAt(f, 1, 1);
    }
    // No sites at all.
    {
        TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                     .Taxon(QStringLiteral("a"), "")
                                     .Taxon(QStringLiteral("b"), ""));
        EXPECT_EQ(f.Grid().ColCount(), 1);
        f.Grid().SetCurrentCell(5, 1);
        // With only the name column there is no site to stand on, and -1 says so; the key press
        // that follows must cope with that value.
        EXPECT_EQ(f.Grid().CurrentCol(), -1);
        QTest::keyClick(&f.Grid(), Qt::Key_Right);
        f.Action("ActionHighlightConserved")->trigger();
        EXPECT_EQ(f.Status(1), "Highlighted: None");
        f.Grid().viewport()->repaint();
    }
    // No taxa at all.
    {
        TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide));
        EXPECT_EQ(f.Grid().RowCount(), 1);
        QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        f.Grid().viewport()->repaint();
    }
}

TEST(SeqDataExplorerWindow, TheStripFollowsTheGridAndScrollsIt)
{
    // 1000 sites, of which the domains cover 0 to 899. The rest, 900 to 999, becomes the strip's
    // third column.
    QByteArray seq = Repeat("ACGTTGCAAC", 100);
    TExplorerWindowFixture f(TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                 .Taxon(QStringLiteral("a"), seq)
                                 .Taxon(QStringLiteral("b"), seq)
                                 .Domain(QStringLiteral("first"), 0, 399, false)
                                 .Domain(QStringLiteral("second"), 400, 899, false));
    TBirdsEyeStrip *strip = f.Window->Strip();
    ASSERT_TRUE(strip->isVisible()) << "two domain runs show the strip";
    EXPECT_TRUE(f.Action("ActionDispBirdsEyeView")->isChecked());
    ASSERT_EQ(strip->Layout().Columns().size(), 3u);
    EXPECT_EQ(strip->Layout().Columns()[2].LastSite, 999) << "the unannotated end is a placeholder";
    // Dragging the box far right stops with the last column shown.
    const TBirdBox box = strip->Box();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(box.Left + 1, 10));
    // The move is built by hand so that it names no button as its cause but has the left one held,
    // which makes it a drag. Its target is 500 pixels beyond the strip.
    QMouseEvent move(QEvent::MouseMove, QPointF(strip->width() + 500, 10),
                     strip->mapToGlobal(QPointF(strip->width() + 500, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(strip->width() + 500, 10));
    EXPECT_GE(f.Grid().LeftCol() + f.Grid().VisibleColCount(), f.Grid().ColCount())
        << "the last column is shown";
    // A click at the left edge goes back to the first sites.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(0, 10));
    EXPECT_EQ(f.Grid().LeftCol(), 1);
    EXPECT_EQ(strip->HintAt(QPoint(1, 25)), "Domain: first");
    f.Action("ActionDispBirdsEyeView")->trigger();
    EXPECT_FALSE(strip->isVisible());
}

namespace {

// The export page's answer for one format, everything else at its defaults.
QStringList ExportReply(const char *AFormat)
{
    // The answers carry no names and are told apart by position, so the order of the list matters;
    // the third one is the format.
    return {"t",
            "",
            QLatin1String(AFormat),
            "80",
            "false",
            "None",
            "true",
            "true",
            "true",
            "true",
            "Include Sites With Missing/Ambiguous Data And Gaps",
            ""};
}

// The export goes on after its command has returned. qWaitFor handles events while it polls, and
// gives false after 20 seconds. With no export running it returns true at once, so call it only
// after the trigger.
bool WaitForExport(TExplorerWindowFixture &AF)
{
    return QTest::qWaitFor([&] { return !AF.Window->ExportRunning(); }, 20000);
}

} // namespace

TEST(SeqDataExplorerWindow, ExportsTheShownDataAndOpensNoFileOnCancel)
{
    TExplorerWindowFixture f(ThreeTaxa());
    QTemporaryDir dir;
    int asked = 0;
    f.Window->AskExportOptions = [&](const SeqExplorerFiles::TSeqExportPagePresets &,
                                     QStringList &AReply) {
        // The first call agrees and the second cancels although it also fills in the reply, so the
        // return value alone must decide.
        ++asked;
        AReply = ExportReply("Fasta");
        return asked == 1;
    };
    f.Window->AskSaveFileName = [&](QString &AFileName, const TSaveFileRequest &) {
        AFileName = dir.filePath(QFileInfo(AFileName).fileName());
        return true;
    };
    f.Window->AskViewExportResult = [] { return false; };
    SetActiveDataFileName(QStringLiteral("/data/out.fas"));
    // Only used taxa are written: untick delta.
    QTest::mouseClick(f.Grid().viewport(), Qt::LeftButton, {},
                      f.Grid().CellRect(0, 4).topLeft() + QPoint(6, f.Grid().RowHeight() / 2));
    f.Action("ActionExportData")->trigger();
    ASSERT_TRUE(WaitForExport(f));
    QFile out(dir.filePath(QStringLiteral("out.fas")));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << f.Sink.shown.join('\n').toStdString();
    const QString text = QString::fromLatin1(out.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral(">alpha"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ACCA"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("delta"))) << text.toStdString();
    // A cancelled export never starts, so there is nothing to wait for: the checks follow at once
    // and still find just the first file.
    f.Action("ActionExportData")->trigger();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(f.Window->ExportRunning());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1)
        << "a cancelled export writes nothing";
    EXPECT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();
}

TEST(SeqDataExplorerWindow, ExportsTheChosenFormatWithResiduesAndOffersToShowIt)
{
    TExplorerWindowFixture f(ThreeTaxa());
    f.Action("ActionUseIdenticalSymbol")->trigger(); // dots on screen, never in the files
    QTemporaryDir dir;
    SetActiveDataFileName(QString()); // data from memory: "sequence_data" is offered
    struct TCase
    {
        const char *Format;
        const char *Written;
        QStringList Lines; // the file's first lines
    };
    // Just the first lines are compared. Phylip starts with the number of taxa and sites, and its
    // names are padded so that each sequence begins at the twelfth character: alpha and 6 blanks,
    // beta and 7.
    const TCase cases[] = {
        {"Phylip 3.0", "sequence_data.phy", {"4 4", "alpha      AACA", "beta       ACCA"}},
        {"Nexus (PAUP 4.0)", "sequence_data.nex", {"#NEXUS"}},
        {"fasta", "sequence_data.fas", {">alpha ", "AACA"}},
        {"CSV (Comma Separated Values)", "sequence_data.csv", {"alpha,A,A,C,A", "beta,A,C,C,A"}},
    };
    QStringList shown, opened;
    f.Window->OpenFileInTextEditor = [&](const QString &AFile) { shown << AFile; };
    f.Window->OpenDocument = [&](const QString &AFile) { opened << AFile; };
    f.Window->AskSaveFileName = [&](QString &AFileName, const TSaveFileRequest &) {
        AFileName = dir.filePath(QFileInfo(AFileName).fileName());
        return true;
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Format);
        f.Window->AskExportOptions = [&](const SeqExplorerFiles::TSeqExportPagePresets &,
                                         QStringList &AReply) {
            AReply = ExportReply(c.Format);
            return true;
        };
        f.Window->AskViewExportResult = [] { return true; };
        f.Sink.shown.clear();
        f.Action("ActionExportData")->trigger();
        ASSERT_TRUE(WaitForExport(f));
        const QString written = dir.filePath(QLatin1String(c.Written));
        QFile out(written);
        ASSERT_TRUE(out.open(QIODevice::ReadOnly)) << f.Sink.shown.join('\n').toStdString();
        const QStringList lines = QString::fromLatin1(out.readAll()).split('\n');
        EXPECT_EQ(lines.mid(0, c.Lines.size()), c.Lines);
        EXPECT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();
        EXPECT_EQ(shown.value(shown.size() - 1), written) << "text forms open in the editor";
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST(SeqDataExplorerWindow, OpensNoTallerThanAThirdOfTheScreen)
{
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    for (int i = 0; i < 1000; ++i)
        builder.Taxon(QStringLiteral("t%1").arg(i), "ACGT");
    TExplorerWindowFixture f(builder);
    QTest::qWait(50);
    const int screen = f.Window->screen()->availableGeometry().height();
    // 30% of the usable height, with 60 pixels of leeway: on a screen with 1000 usable pixels the
    // grid may have 360.
    EXPECT_LE(f.Grid().height(), int(0.3 * screen) + 60);
}

TEST(SeqDataExplorerWindow, OpensWithTheGroupColumnInView)
{
    TExplorerWindowFixture f(
        TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
            .Taxon(QStringLiteral("a"), Repeat("ACGT", 100), QStringLiteral("North"))
            .Taxon(QStringLiteral("b"), Repeat("ACGA", 100), QStringLiteral("South")));
    EXPECT_TRUE(f.Action("ActionDispGroupNames")->isChecked());
    ASSERT_EQ(f.Window->Model().VisibleNameColumns(), 2);
    // Only column 0 is fixed and the group column 1 scrolls with the sites. 400 sites leave room
    // to scroll, so a start on the first site could have pushed it out.
    EXPECT_EQ(f.Grid().LeftCol(), 1) << "the group column is not scrolled away";
    EXPECT_FALSE(f.Grid().CellRect(1, 1).isEmpty());
    EXPECT_EQ(f.Grid().CurrentCol(), 2) << "the cursor starts on the first site";
}
