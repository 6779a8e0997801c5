// The window tray: one button per announced window, by class, kept until the
// window announces its closing or is destroyed.
#include "app/WindowTray.h"
#include "divtime/wizard/ui/CalibrationDlg.h"

#include <QSignalSpy>

#include <gtest/gtest.h>
#include <memory>

// Windows of the classes the tray knows, without their real contents (the
// calibration editor is linked in with the wizard and is the real one).
class TV_SeqDataExplorer : public QObject
{
    Q_OBJECT
};
// Carries only a class name, as Q_OBJECT records it, and a mode that the tests set as a dynamic
// property. From these two the tray picks the button.
class TChromiumBrowser : public QObject
{
    Q_OBJECT
};
// A class the tray has no picture for, used to reach the error message that names the class.
class TSomethingElse : public QObject
{
    Q_OBJECT
};

namespace {

// An image of -1 goes with an empty caption and stands for "no button". The image lookup ignores
// case, as "ttreeviewform" shows, and the second column matters only for the browser, whose class
// alone does not fix the picture.
TEST(WindowTray, ImageAndCaptionOfEveryWindowClass)
{
    // Classes that share a picture are told apart by the word on it.
    const std::tuple<const char *, const char *, int, const char *> cases[] = {
        {"TTreeViewForm", "", 11, "Tree"},       {"ttreeviewform", "", 11, "Tree"},
        {"TV_SeqDataExplorer", "", 1, "Data"},   {"TAlignEditMainForm", "", 7, "Align"},
        {"TEditorForm", "", 0, "Text"},          {"TDisplayMatrixDlg", "", 5, "Matrix"},
        {"TTraceEditForm", "", 8, "Trace"},      {"TChromiumBrowser", "results", 1, "Results"},
        {"TChromiumBrowser", "web", 6, "Web"},   {"TChromiumBrowser", "citation", 2, "Cite"},
        {"TChromiumBrowser", "help", -1, ""},    {"TV_DistDataExplorer", "", 8, "Dist"},
        {"TTreeInputForm", "", 9, "Input"},      {"TCalibrationDlg", "", 12, "Calib"},
        {"TDatreeWizardForm", "", 13, "Wizard"}, {"TUnknownForm", "", -1, ""},
    };
    for (const auto &[name, mode, image, caption] : cases) {
        EXPECT_EQ(TWindowTray::GetTrayImageIndex(name, mode), image) << name << " " << mode;
        EXPECT_EQ(TWindowTray::GetTrayCaption(name, mode), QLatin1String(caption))
            << name << " " << mode;
    }
    TChromiumBrowser results;
    results.setProperty(TWindowTray::BrowserModeProperty, QStringLiteral("results"));
    EXPECT_EQ(TWindowTray::TrayCaptionOf(&results), QStringLiteral("Results"));
    // No window gives an empty caption, so callers need no null check of their own before asking.
    EXPECT_EQ(TWindowTray::TrayCaptionOf(nullptr), QString());
    EXPECT_TRUE(TWindowTray::IsDataTrayWindow("TCalibrationDlg"));
    EXPECT_FALSE(TWindowTray::IsDataTrayWindow("tcalibrationdlg")); // the class name exactly
    EXPECT_FALSE(TWindowTray::IsDataTrayWindow("TEditorForm"));
}

// The notifications reach the tray through the registered handler, not through a direct call, so
// this covers the whole path from an announcement to a button.
TEST(WindowTray, AnnouncementsAddOneButtonAndCloseDataFollowsTheExplorer)
{
    TWindowTray tray;
    QSignalSpy added(&tray, &TWindowTray::ButtonAdded);
    QSignalSpy messages(&tray, &TWindowTray::Message);
    RegisterWindowTrayHandler(&tray);
    TV_SeqDataExplorer explorer;
    TCalibrationDlg calibration;
    NotifyWindowOpened(&explorer);
    // A second announcement of the same window must not add a second button, hence the count of 1
    // below.
    NotifyWindowOpened(&explorer);
    EXPECT_EQ(added.count(), 1);
    EXPECT_TRUE(tray.CloseDataVisible());
    NotifyWindowOpened(&calibration);
    // Passing true counts the buttons of data windows: the explorer and the calibration dialog
    // both belong to that group.
    EXPECT_EQ(tray.ButtonCount(true), 2);
    NotifyWindowClosed(&calibration);
    EXPECT_TRUE(tray.CloseDataVisible())
        << "closing a calibration dialog keeps the close-data button";
    NotifyWindowClosed(&explorer);
    EXPECT_FALSE(tray.CloseDataVisible());
    EXPECT_EQ(tray.ButtonCount(true), 0);
    EXPECT_EQ(messages.count(), 0);
    // The handler is global and the tray is a local, so it is taken out before the tray goes out
    // of scope.
    RegisterWindowTrayHandler(nullptr);
}

TEST(WindowTray, HelpBrowsersAndUnknownWindows)
{
    TWindowTray tray;
    QSignalSpy messages(&tray, &TWindowTray::Message);
    TChromiumBrowser help;
    help.setProperty(TWindowTray::BrowserModeProperty, "help");
    tray.AddWindowToTray(&help, true);
    EXPECT_FALSE(tray.HasButton(&help));
    // A help browser has no image either, but it is left out silently, while an unknown class is
    // reported.
    EXPECT_EQ(messages.count(), 0);
    TSomethingElse other;
    tray.AddWindowToTray(&other, true);
    EXPECT_FALSE(tray.HasButton(&other));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "VEXA has encountered an error, we could not locate "
                                               "the proper icon for the form: TSomethingElse");
    TChromiumBrowser results;
    results.setProperty(TWindowTray::BrowserModeProperty, "results");
    tray.AddWindowToTray(&results, true);
    EXPECT_EQ(tray.ButtonCount(false), 1);
    // An item without a sender is answered with a message.
    tray.ProcessTrayItem(TVexaTrayItem(true, nullptr));
    EXPECT_EQ(messages.last().at(0).toString(), "Error: sender was nil");
}

TEST(WindowTray, ADestroyedWindowLeavesTheTray)
{
    TWindowTray tray;
    QSignalSpy removed(&tray, &TWindowTray::ButtonRemoved);
    // Held by pointer so that the test can destroy the window while the tray still lives.
    auto explorer = std::make_unique<TV_SeqDataExplorer>();
    tray.AddWindowToTray(explorer.get(), true);
    EXPECT_TRUE(tray.CloseDataVisible());
    // No closing is announced here: the destruction alone has to remove the button and hide the
    // close-data button.
    explorer.reset();
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(tray.ButtonCount(true), 0);
    EXPECT_FALSE(tray.CloseDataVisible());
}

} // namespace

#include "WindowTrayTest.moc"
