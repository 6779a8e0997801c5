// The tree information window: its grids as the explorer fills them, the
// General text, what Copy takes, and closing as a hide that the explorer sees.
#include "TreeViewTestSupport.h"

#include "foundation/VexaVersion.h"
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTabWidget>
#include <QTableWidget>

using namespace twtest;

namespace {

QStringList Column(const QTableWidget &AGrid, int AColumn)
{
    QStringList texts;
    for (int r = 0; r < AGrid.rowCount(); ++r)
        texts << (AGrid.item(r, AColumn) ? AGrid.item(r, AColumn)->text() : QString());
    return texts;
}

} // namespace

TEST(TreeInfoForm, GridsTakeNamesThenValues)
{
    TTreeInfoForm form;
    EXPECT_EQ(form.windowTitle(), WindowCaptionPrefix() + QStringLiteral(": Information"));
    EXPECT_EQ(form.Pages()->currentIndex(), int(TTreeInfoForm::TreePage));
    for (auto page : {TTreeInfoForm::TreePage, TTreeInfoForm::BranchPage,
                      TTreeInfoForm::CharStatesPage, TTreeInfoForm::RatesPage}) {
        const QTableWidget &grid = *form.Grid(page);
        EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), QStringLiteral("Type"));
        EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), QStringLiteral("Value"));
        EXPECT_EQ(Column(grid, 0), QStringList{QStringLiteral("None")});
        EXPECT_EQ(Column(grid, 1), QStringList{QStringLiteral("N/A")});
    }

    const struct
    {
        QStringList Names, Values, ExpectedValues;
    } cases[] = {
        {{"SBL", "Type"}, {"1.25", "Rooted"}, {"1.25", "Rooted"}},
        // The row count is the names'; extra values are dropped, missing ones empty.
        {{"Node", "Taxa", "Length"}, {"7"}, {"7", "", ""}},
        {{"A"}, {"0.9", "0.1"}, {"0.9"}},
    };
    for (const auto &c : cases) {
        form.SetBranchInfoNames(c.Names);
        form.SetBranchInfoValues(c.Values);
        EXPECT_EQ(Column(*form.Grid(TTreeInfoForm::BranchPage), 0), c.Names);
        EXPECT_EQ(Column(*form.Grid(TTreeInfoForm::BranchPage), 1), c.ExpectedValues);
    }
    // A pane with nothing to say empties its grid, leaving the others.
    form.SetAncRateNames({});
    form.SetAncRateValues({});
    EXPECT_EQ(form.Grid(TTreeInfoForm::RatesPage)->rowCount(), 0);
    EXPECT_EQ(form.Grid(TTreeInfoForm::BranchPage)->rowCount(), 1);
}

TEST(TreeInfoForm, GeneralTextAndCopy)
{
    TTreeInfoForm form;
    const struct
    {
        const char *Line, *Shown;
    } lines[] = {{"Tree statistics[fsBold]", "Tree statistics"},
                 {"No. of taxa[fsBold] 12", "No. of taxa"},
                 {"plain line", "plain line"},
                 {"", ""}};
    QStringList in, shown;
    for (const auto &l : lines) {
        in << QLatin1String(l.Line);
        shown << QLatin1String(l.Shown);
    }
    form.SetGeneralInfo(in);
    EXPECT_EQ(form.GeneralInfo(), shown);

    // On a grid page Copy takes the selected cell; nothing selected, nothing to copy.
    form.SetTreeInfoNames({QStringLiteral("SBL"), QStringLiteral("Taxa")});
    form.SetTreeInfoValues({QStringLiteral("2.5"), QStringLiteral("12")});
    form.UpdateCopyText();
    EXPECT_TRUE(form.CopyText.isEmpty());
    EXPECT_FALSE(form.CopyEnabled());
    form.Grid(TTreeInfoForm::TreePage)->setCurrentCell(1, 1);
    EXPECT_EQ(form.CopyText, QStringLiteral("12"));
    form.Grid(TTreeInfoForm::TreePage)->setCurrentCell(0, 0);
    EXPECT_EQ(form.CopyText, QStringLiteral("SBL"));
    // A click in the Rates grid never changes it.
    form.SetAncRateNames({QStringLiteral("Prob(invariable)")});
    form.SetAncRateValues({QStringLiteral("0.1234")});
    form.CellClicked(TTreeInfoForm::RatesPage, 0, 1);
    EXPECT_EQ(form.CopyText, QStringLiteral("SBL"));
    ASSERT_TRUE(form.CopyEnabled());
    form.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("SBL"));

    // The General page copies its whole text, each line ended by CR LF.
    form.Pages()->setCurrentIndex(TTreeInfoForm::GeneralPage);
    EXPECT_EQ(form.CopyText, shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
}

TEST(TreeInfoForm, ExplorerFillsItAndClosingUnticksTheAction)
{
    TTreeViewForm explorer;
    explorer.setAttribute(Qt::WA_DeleteOnClose, false);
    explorer.AskToSaveOnClose = false;
    explorer.SetAnalysisInfo(DistanceRecord(false));
    QAction *info = explorer.Action(QStringLiteral("ActionInfo"));
    TTreeInfoForm *form = explorer.InfoForm();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(form->isVisible());
    info->setChecked(true);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(Column(*form->Grid(TTreeInfoForm::TreePage), 0).contains(QStringLiteral("SBL")));
    explorer.Model().OriTree().FocusOnBranch(2);
    explorer.UpdateNodeInfo();
    EXPECT_NE(Column(*form->Grid(TTreeInfoForm::BranchPage), 0),
              QStringList{QStringLiteral("None")});

    // "Stay In Front?" keeps it above other windows, and it stays shown.
    form->StayInFront()->setChecked(true);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(form->isVisible());

    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(info->isChecked());
    EXPECT_EQ(explorer.InfoForm(), form) << "closing only hides it";
    explorer.close();
}

// The General page shows the lines the analysis wrote for the shown trees; a
// page with nothing to show is hidden, and so are the ancestral-state pages
// of a tree without ancestral states.
TEST(TreeInfoForm, GeneralPageShowsTheAnalysisLinesOrIsHidden)
{
    const QStringList written = {QStringLiteral("Codon Positions included: 1st+2nd+3rd+Noncoding"),
                                 QStringLiteral("Gaps/Missing data: Complete deletion[fsBold]x")};
    for (const bool withLines : {true, false}) {
        SCOPED_TRACE(withLines ? "with information lines" : "without");
        TTreeViewForm explorer;
        explorer.setAttribute(Qt::WA_DeleteOnClose, false);
        explorer.AskToSaveOnClose = false;
        auto record = DistanceRecord(false);
        if (withLines)
            record->MyOriTreeList()->SetInformation(written);
        explorer.SetAnalysisInfo(std::move(record));
        TTreeInfoForm *form = explorer.InfoForm();
        explorer.Action(QStringLiteral("ActionInfo"))->setChecked(true);
        EXPECT_EQ(form->GeneralInfo(),
                  withLines ? QStringList({written[0],
                                           QStringLiteral("Gaps/Missing data: Complete deletion")})
                            : QStringList());
        EXPECT_EQ(form->PageVisible(TTreeInfoForm::GeneralPage), withLines);
        EXPECT_TRUE(form->PageVisible(TTreeInfoForm::TreePage));
        EXPECT_FALSE(form->PageVisible(TTreeInfoForm::CharStatesPage))
            << "a distance tree has no ancestral states";
        EXPECT_FALSE(form->PageVisible(TTreeInfoForm::RatesPage));
        explorer.close();
    }
}

// The Rates page of a likelihood tree shows the site's rate probabilities
// whenever the model has rate classes, with or without a focused node; a
// model without them leaves the page hidden, never shown empty.
TEST(TreeInfoForm, RatesPageIsFilledOrHidden)
{
    for (const bool gamma : {true, false}) {
        SCOPED_TRACE(gamma ? "+G+I, 4 categories" : "uniform rates");
        TTreeViewForm explorer;
        explorer.setAttribute(Qt::WA_DeleteOnClose, false);
        explorer.AskToSaveOnClose = false;
        explorer.SetAnalysisInfo(LikelihoodRecord(gamma));
        TTreeInfoForm *form = explorer.InfoForm();
        explorer.Action(QStringLiteral("ActionInfo"))->setChecked(true);
        explorer.UpdateNodeInfo();
        const QStringList names = Column(*form->Grid(TTreeInfoForm::RatesPage), 0);
        EXPECT_EQ(form->PageVisible(TTreeInfoForm::RatesPage), gamma);
        if (gamma) {
            // One row for the invariable class and one per rate category.
            ASSERT_EQ(names.size(), 5) << names.join(u',').toStdString();
            EXPECT_EQ(names[0], QStringLiteral("Prob(invariable)"));
            EXPECT_TRUE(names[1].startsWith(QStringLiteral("Prob(rate=")));
            explorer.Model().OriTree().FocusOnNode(explorer.Model().OriTree().NoOfOTUs() + 2);
            explorer.UpdateNodeInfo();
            EXPECT_EQ(Column(*form->Grid(TTreeInfoForm::RatesPage), 0), names);
        }
        explorer.close();
    }
}

// A page that is hidden while shown gives way to the Tree page; the Tree page stays.
TEST(TreeInfoForm, HidingTheShownPageShowsTheTreePage)
{
    TTreeInfoForm form;
    form.Pages()->setCurrentIndex(TTreeInfoForm::GeneralPage);
    form.SetPageVisible(TTreeInfoForm::GeneralPage, false);
    EXPECT_EQ(form.Pages()->currentIndex(), int(TTreeInfoForm::TreePage));
    form.SetPageVisible(TTreeInfoForm::TreePage, false);
    EXPECT_TRUE(form.PageVisible(TTreeInfoForm::TreePage));
    form.SetPageVisible(TTreeInfoForm::GeneralPage, true);
    EXPECT_TRUE(form.PageVisible(TTreeInfoForm::GeneralPage));
}
