// The tree loader's file dialog under the offscreen platform.
#include "divtime/ui/TreeFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <gtest/gtest.h>

TEST(TreeFileDialog, CancelGivesNoFileName)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        GTEST_SKIP() << "no widget application";
    TTreeFileDialog dialog;
    // Close the dialog as soon as it is shown.
    QTimer::singleShot(0, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w))
                d->reject();
    });
    EXPECT_EQ(dialog.GetOpenFileName(QStringLiteral("Please select the newick tree file to load"),
                                     QStringLiteral("NWK"),
                                     QStringLiteral("Newick Files|*.nwk;*.tre|All Files|*.*"), 0,
                                     QDir::tempPath()),
              QString());
}
