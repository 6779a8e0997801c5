/*
 * Checks two global hand-over points: window notices that go to one registered tray handler, and
 * an active data file name and title that come from one registered main window. Each is tried with
 * nothing registered, with a recording fake, and again after nullptr is registered. The fakes live
 * on the test's stack, so nullptr has to be registered before a test ends, or the pointer would
 * outlast them.
 */
#include "foundation/VexaWindowInfo.h"

#include <QObject>
#include <gtest/gtest.h>
#include <vector>

namespace {

class RecordingTray : public IWindowTrayHandler
{
public:
    void ProcessTrayItem(const TVexaTrayItem &AItem) override
    {
        items.push_back({AItem.Opened, AItem.Form});
    }
    std::vector<std::pair<bool, QObject *>> items;
};

class FakeMainWindow : public IActiveDataWindow
{
public:
    QString DataFileName() const override { return fileName; }
    void SetDataFileName(const QString &AFileName) override { fileName = AFileName; }
    QString DataTitle() const override { return QStringLiteral("Primates"); }
    QString fileName;
};

} // namespace

TEST(WindowTray, NoticesReachTheRegisteredHandlerOnly)
{
    QObject explorer;
    // Before the main window registers: dropped, no error.
    NotifyWindowOpened(&explorer);

    RecordingTray tray;
    RegisterWindowTrayHandler(&tray);
    NotifyWindowOpened(&explorer);
    NotifyWindowClosed(&explorer);
    RegisterWindowTrayHandler(nullptr);
    // Sent after unregistering, so it must not become a third item.
    NotifyWindowClosed(&explorer);

    const std::vector<std::pair<bool, QObject *>> expected = {{true, &explorer},
                                                              {false, &explorer}};
    EXPECT_EQ(tray.items, expected);
}

TEST(ActiveData, ForwardsToTheMainWindow)
{
    EXPECT_EQ(GetActiveDataFileName(), "");
    EXPECT_EQ(GetActiveDataTitle(), "");
    SetActiveDataFileName("/data/run.fas");
    EXPECT_EQ(GetActiveDataFileName(), "/data/run.fas");
    // Clears the name kept while no window was registered, so that the empty name expected at the
    // end cannot be upset by a leftover.
    SetActiveDataFileName(QString());

    FakeMainWindow window;
    RegisterActiveDataWindow(&window);
    SetActiveDataFileName("/data/primates.vdsx");
    EXPECT_EQ(window.fileName, "/data/primates.vdsx");
    EXPECT_EQ(GetActiveDataFileName(), "/data/primates.vdsx");
    EXPECT_EQ(GetActiveDataTitle(), "Primates");
    RegisterActiveDataWindow(nullptr);
    EXPECT_EQ(GetActiveDataFileName(), "");
}
