#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The program unpacks its pages, settings and caches into the user's own
// folders and trusts what it finds there. A test that wrote into them would
// leave the program that runs next on this machine with its files; so every
// test process has per-user folders of its own, removed when it ends. Tests
// that need a given layout still point these variables elsewhere themselves.
void UsePrivateUserFolders(const QTemporaryDir &AHome)
{
    const QByteArray home = AHome.path().toUtf8();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_CACHE_HOME", home + "/cache");
    qputenv("XDG_DATA_HOME", home + "/data");
}

} // namespace

// Every test executable gets an application object, so that engine tests can
// use queued calls and widget tests can create windows without a display.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (home.isValid())
        UsePrivateUserFolders(home);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
