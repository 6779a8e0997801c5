/*
 * Launches two distance analyses on simulated nucleotide sequences and checks the matrix window
 * that comes up: its caption, row count and width. TMatrixLaunch opens the data and puts test
 * preferences and a message recorder in place; its Run installs the real window opener for the
 * length of one launch, then looks for the window among the application's top-level widgets. The
 * tests look at the recorded messages before the window, so a refused launch is reported in its
 * own words. Both end by deleting the window, since a later Run searches the same widgets.
 */
#include "launch/run/ui/DistanceMatrixWindows.h"

#include "../../datamodel/SeqDataBuilder.h"
#include "LaunchTestSupport.h"

#include "datamodel/ProcessPack.h"
#include "launch/run/AnalysisLaunchers.h"
#include "results/DisplayMatrix.h"
#include "results/ui/DisplayMatrixDlg.h"

#include <QApplication>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

std::unique_ptr<TD_InputSeqData> SimulatedData()
{
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    for (const auto &record : ReadTestFastaRecords("distance/simulated_clean.fasta"))
        builder.Taxon(record.first, record.second);
    return builder.Build();
}

// The simulated data open and the distance options given, while it lives.
struct TMatrixLaunch
{
    explicit TMatrixLaunch(std::initializer_list<TDistType> ATypes) : Data(SimulatedData())
    {
        for (TDistType t : ATypes)
            Prefs.Dist.AddType(t);
    }
    // Runs the analysis through the real window installer; the matrix explorer it opened, if any.
    TDisplayMatrixDlg *Run(TDistTreeDlgOption AOperation)
    {
        // The opener lives on this stack frame, so the previous one has to be put back before
        // returning. The window must therefore be open by the time the launch call comes back.
        TDistanceMatrixWindows windows;
        IDistanceMatrixWindows *previous = SetDistanceMatrixWindows(&windows);
        ProcessDistanceCommands(AOperation, TProcessPack());
        SetDistanceMatrixWindows(previous);
        // With several matrix windows alive the last one in the list wins; null means that none
        // was found.
        TDisplayMatrixDlg *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dlg = qobject_cast<TDisplayMatrixDlg *>(w))
                window = dlg;
        return window;
    }
    const TOpenSeqData Data;
    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
};

} // namespace

TEST(DistanceMatrixWindow, ALaunchOpensTheExplorerWithItsCaptionAndData)
{
    TMatrixLaunch launch({gdOneNuc, gdPairwise, gdKimura2para, gdAnalyticalVar});
    TDisplayMatrixDlg *window = launch.Run(dtdoPairwiseDist);
    ASSERT_TRUE(launch.Messages.Shown.isEmpty()) << launch.Messages.Shown.join('\n').toStdString();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().contains(": Pairwise Distances"))
        << window->windowTitle().toStdString();
    ASSERT_NE(window->DisplayMatrix(), nullptr);
    EXPECT_EQ(window->DisplayMatrix()->NoOfTaxa(), 12);
    EXPECT_EQ(window->Grid()->model()->rowCount(), 12);
    window->resize(1100, 600);
    const QByteArray shots = qgetenv("VEXA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        window->grab().save(QString::fromLocal8Bit(shots) + "/distance_matrix_window.png");
    delete window;
}

TEST(DistanceMatrixWindow, AOneValueResultIsWideEnoughForItsTitle)
{
    TMatrixLaunch launch({gdOneNuc, gdOverallMean, gdKimura2para});
    TDisplayMatrixDlg *window = launch.Run(dtdoOverallMean);
    ASSERT_TRUE(launch.Messages.Shown.isEmpty()) << launch.Messages.Shown.join('\n').toStdString();
    ASSERT_NE(window, nullptr);
    // A single overall mean gives a one-row table, where the pairwise launch on the same data
    // gives a row for each of its 12 taxa.
    EXPECT_EQ(window->Grid()->model()->rowCount(), 1);
    EXPECT_TRUE(window->windowTitle().contains(": Overall mean distance"))
        << window->windowTitle().toStdString();
    // The table alone is narrower than the title as the window manager shows it; the window is not.
    const QString shown =
        window->windowTitle() + QStringLiteral(" \u2014 ") + QApplication::applicationDisplayName();
    // If the title with the application name measures 400 pixels, the window has to be at least
    // 501 wide.
    EXPECT_GT(window->width(), window->fontMetrics().horizontalAdvance(shown) + 100)
        << "room for the buttons as well";
    delete window;
}
