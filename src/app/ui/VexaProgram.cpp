/*
 * Starts the program and runs its event loop. Control goes from the single-instance check through
 * the browser's set-up and the service registration to the main window, its lasting windows and
 * their fonts. The order is tied to lifetimes: the window is destroyed first, then the browser is
 * finished, then the application object goes. A start that hands its command line to a running
 * instance returns 0 before the browser is initialized, and an exception from the window's set-up
 * is shown in a box and gives exit code 1.
 */
#include "app/ui/VexaProgram.h"

#include "app/AboutModeSwitch.h"
#include "app/EmbeddedBrowser.h"
#include "app/PrivateFileBundleSetup.h"
#include "app/SingleInstanceGuard.h"
#include "app/ui/Bd3MenuStyle.h"
#include "app/ui/VexaForm.h"
#include "divtime/CalibrationsValidator.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ui/MessageDialogs.h"
#include "results/AnalysisSummary.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>

#include <memory>

namespace {

const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");

// The message may name a file or quote its contents: not markup.
void ShowStartFailure(const QString &AMessage)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("VEXA"), AMessage, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace

void ApplyFontPass(QWidget &AWindow, const QStringList &AFamilies)
{
    QFont font = AWindow.font();
    if (AFamilies.contains(QStringLiteral("Open Sans")))
        font.setFamily(QStringLiteral("Open Sans"));
    font.setPointSize(9);
    AWindow.setFont(font);
    QPalette palette = AWindow.palette();
    palette.setColor(QPalette::WindowText, QColor(0x33, 0x33, 0x33));
    palette.setColor(QPalette::Text, QColor(0x33, 0x33, 0x33));
    AWindow.setPalette(palette);
    // The menus: bold, size 10.
    QFont menuFont = font;
    menuFont.setPointSize(10);
    menuFont.setBold(true);
    // These two fonts belong to the application, not to AWindow, so each call sets them again from
    // its own window's family and the last call decides.
    QApplication::setFont(menuFont, "QMenuBar");
    QApplication::setFont(menuFont, "QMenu");
}

void RegisterProgramServices()
{
    RegisterPrivateFileBundle();
    RegisterCalibrationsValidator();
    InstallAnalysisSummaries();
}

int RunVexaProgram(int argc, char **argv, IEmbeddedBrowser *ABrowser,
                   const TLastingWindowMakers &AMakers)
{
    QApplication::setApplicationName(QLatin1String(ApplicationTitle));
    if (ABrowser)
        ABrowser->Prepare();
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("VEXA"));
    QLocale::setDefault(QLocale::c());
    InstallFoundationWindows();
    // A second start hands its file over before anything heavy starts.
    QStringList args = QApplication::arguments();
    // The first entry is the program's own path, not a parameter to hand over or open.
    args.removeFirst();
    args = AbsoluteFileParameters(args);
    // Made outside the check because the window takes it over further down; in a session test it
    // is never started and stays here.
    auto guard = std::make_unique<TSingleInstanceGuard>(
        QLatin1String(TSingleInstanceGuard::DefaultIdentifier));
    // A session-test run stays on its own; every other start defers to a running VEXA.
    const bool sessionTest = args.contains(QStringLiteral("session_test"));
    if (!sessionTest) {
        const TSingleInstanceGuard::TStart start = guard->Start(args);
        if (start == TSingleInstanceGuard::TStart::HandedOver)
            return 0;
        // A guard that reports an error does not stop the start; the program goes on after a
        // warning.
        if (!guard->ErrorText().isEmpty()) {
            qWarning().noquote() << "VEXA:" << guard->ErrorText();
            ShowWarningMessage(guard->ErrorText());
        }
    }
    // The browser's windows go before the application object.
    struct TFinish
    {
        IEmbeddedBrowser *Browser = nullptr;
        ~TFinish()
        {
            if (Browser)
                Browser->Finish();
        }
    } finish;
    if (ABrowser) {
        try {
            ABrowser->Initialize();
            // Set only after Initialize has returned, so a browser that failed is neither finished
            // nor given to the window.
            finish.Browser = ABrowser;
        } catch (const EVexaError &e) {
            qWarning().noquote() << "VEXA: failed to initialize Chromium:" << e.message();
            ShowWarningMessage(QStringLiteral("failed to initialize Chromium: ") + e.message());
        }
    }
    try {
        RegisterProgramServices();
        TAboutModeSwitch::SetExpectedDigest(qEnvironmentVariable("VEXA_MODE_SWITCH_MD5"));

        // Declared inside the try block, so it is gone before finish calls Finish, whichever way
        // the block is left.
        TVexaForm window;
        window.SetCommandLine(args);
        window.SetEmbeddedBrowser(finish.Browser);
        if (!sessionTest)
            window.SetSingleInstanceGuard(std::move(guard));
        window.SetLastingWindowMakers(AMakers);
        window.CreateLastingWindows();
        const QStringList families = QFontDatabase::families();
        ApplyFontPass(window, families);
        // Windows do not take their owner's font, so each gets the pass.
        for (QWidget *lasting : window.LastingWindows())
            ApplyFontPass(*lasting, families);
        window.show();
        return QApplication::exec();
    } catch (const EVexaError &e) {
        ShowStartFailure(ErrorPrefix + e.message());
    } catch (const std::exception &e) {
        ShowStartFailure(ErrorPrefix + QString::fromLocal8Bit(e.what()));
    }
    // Reached only after one of the handlers above.
    return 1;
}
