/*
 * Loads a Newick file into the caller's tree list on a worker thread. The reader calls
 * ReportProgress as it goes, and LoadTree turns a stop or failure into messages and a false
 * result, which run stores for the caller.
 */
#include "treewindows/LoadTreeThread.h"

#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

#include <QFileInfo>

TLoadTreeThread::TLoadTreeThread(QObject *AParent) : QThread(AParent)
{
    // 4 MiB (4 * 1024 * 1024); it takes effect only if set before the thread starts.
    setStackSize(4194304);
}

TLoadTreeThread::~TLoadTreeThread()
{
    // Only sets a flag, so the wait below lasts until the load reaches a progress step or ends.
    Stop();
    wait();
}

void TLoadTreeThread::run()
{
    FIsSuccess = LoadTree();
}

void TLoadTreeThread::ReportProgress(int APercent)
{
    FPercent.store(APercent);
    emit Progress(APercent);
    // Checked after the percentage is published; the exception unwinds out of the reader's
    // callback.
    if (FStopped.load())
        RaiseUserStopped();
}

bool TLoadNewickTreeThread::LoadTree()
{
    try {
        FMessages.clear();
        // Thrown inside the try block so that a missing list also ends as a message.
        if (!TreeList())
            throw EVexaError(QStringLiteral("No tree list was given to fill."));
        if (!QFileInfo::exists(FileName)) {
            FMessages << QStringLiteral("The specified newick file does not exist: ") + FileName;
            return false;
        }
        const bool loaded = TreeList()->ImportFromNewickFile(
            FileName, nullptr, true, {}, [this](int APercent) { ReportProgress(APercent); });
        if (Stopped()) {
            // The reader turns the stop into a failure; it is the user's choice, not one.
            TreeList()->Clear();
            FMessages << QStringLiteral("Loading the tree was stopped.");
            return false;
        }
        if (!loaded) {
            FMessages << QStringLiteral("Failed to load the newick file");
            if (!TreeList()->NewickImportError().isEmpty())
                FMessages << TreeList()->NewickImportError();
            return false;
        }
        return true;
    } catch (const EVexaStopped &) {
        FMessages << QStringLiteral("Loading the tree was stopped.");
        return false;
    } catch (const EVexaError &e) {
        FMessages << QStringLiteral("Error when loading the newick tree: ") + e.message();
        return false;
    } catch (const std::exception &e) {
        FMessages << QStringLiteral("Error when loading the newick tree: ") +
                         QString::fromUtf8(e.what());
        return false;
    }
}
