#include "launch/run/ui/MDistanceMatrixWindows.h"

#include "../../datamodel/SeqDataBuilder.h"
#include "LaunchTestSupport.h"

#include "datamodel/MProcessPack.h"
#include "launch/run/MAnalysisLaunchers.h"
#include "results/MD_DisplayMatrix.h"
#include "results/ui/MDisplayMatrixDlg.h"

#include <QApplication>
#include <QTableView>
#include <gtest/gtest.h>

TEST(DistanceMatrixWindow, ALaunchOpensTheExplorerWithItsCaptionAndData)
{
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    for (const auto &record : ReadTestFastaRecords("distance/simulated_clean.fasta"))
        builder.Taxon(record.first, record.second);
    const TOpenSeqData data(builder.Build());
    TLaunchTestPrefs prefs;
    for (TDistType t : {gdOneNuc, gdPairwise, gdKimura2para, gdAnalyticalVar})
        prefs.Dist.AddType(t);
    TLaunchMessages messages;
    TDistanceMatrixWindows windows;
    IDistanceMatrixWindows *previous = SetDistanceMatrixWindows(&windows);
    ProcessDistanceCommands(dtdoPairwiseDist, TProcessPack());
    SetDistanceMatrixWindows(previous);
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join('\n').toStdString();

    TDisplayMatrixDlg *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<TDisplayMatrixDlg *>(w))
            window = dlg;
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowTitle().contains(": Pairwise Distances")) << window->windowTitle().toStdString();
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
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    for (const auto &record : ReadTestFastaRecords("distance/simulated_clean.fasta"))
        builder.Taxon(record.first, record.second);
    const TOpenSeqData data(builder.Build());
    TLaunchTestPrefs prefs;
    for (TDistType t : {gdOneNuc, gdOverallMean, gdKimura2para})
        prefs.Dist.AddType(t);
    TLaunchMessages messages;
    TDistanceMatrixWindows windows;
    IDistanceMatrixWindows *previous = SetDistanceMatrixWindows(&windows);
    ProcessDistanceCommands(dtdoOverallMean, TProcessPack());
    SetDistanceMatrixWindows(previous);
    ASSERT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join('\n').toStdString();

    TDisplayMatrixDlg *window = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = qobject_cast<TDisplayMatrixDlg *>(w))
            window = dlg;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->Grid()->model()->rowCount(), 1);
    EXPECT_TRUE(window->windowTitle().contains(": Overall mean distance")) << window->windowTitle().toStdString();
    // The table alone is narrower than the title as the window manager shows it; the window is not.
    const QString shown = window->windowTitle() + QStringLiteral(" \u2014 ") + QApplication::applicationDisplayName();
    EXPECT_GT(window->width(), window->fontMetrics().horizontalAdvance(shown) + 100) << "room for the buttons as well";
    delete window;
}
