/*
 * Runs a derived class's Execute on its own thread, with a gate where the worker can be paused and
 * a flag that asks it to stop. Both are cooperative: the worker must call PassPauseGate and leave
 * when it answers false. An exception from Execute is stored as text for reading after the thread
 * has finished.
 */
#include "foundation/MVexaThread.h"

#include "foundation/ErrorMessages.h"

TVexaThread::TVexaThread(QObject *AParent) : QThread(AParent)
{
    setStackSize(StackSizeBytes);
}

TVexaThread::~TVexaThread()
{
    if (isRunning()) {
        RequestTermination();
        wait();
    }
}

void TVexaThread::Start()
{
    start();
    // A thread that could not be created is neither running nor finished.
    if (!isRunning() && !isFinished()) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ")
                                    + QStringLiteral("the system could not create a new thread."),
                                0);
        // The message was already shown, so the exception carries no text.
        throw EVexaError(QString(), 0);
    }
}

void TVexaThread::RequestTermination()
{
    std::lock_guard lock(FGateMutex);
    // Set under the mutex, so a worker between testing the flag and going to sleep cannot miss the
    // wake-up.
    FTerminated.store(true);
    FGateChanged.notify_all();
}

void TVexaThread::Pause()
{
    std::lock_guard lock(FGateMutex);
    FPaused = true;
}

void TVexaThread::Resume()
{
    std::lock_guard lock(FGateMutex);
    FPaused = false;
    FGateChanged.notify_all();
}

bool TVexaThread::Paused() const
{
    std::lock_guard lock(FGateMutex);
    return FPaused;
}

bool TVexaThread::PassPauseGate()
{
    std::unique_lock lock(FGateMutex);
    if (FPaused && !FTerminated.load()) {
        FAtGate = true;
        // Termination also opens the gate; otherwise a paused worker would sleep on and the
        // destructor's wait would never end.
        FGateChanged.wait(lock, [this] { return !FPaused || FTerminated.load(); });
        FAtGate = false;
    }
    return !FTerminated.load();
}

bool TVexaThread::WaitingAtGate() const
{
    std::lock_guard lock(FGateMutex);
    return FAtGate;
}

QString TVexaThread::ExceptionClass() const
{
    // run writes these fields without a lock, so they are read only once the thread has finished.
    return isFinished() ? FExceptionClass : QStringLiteral("none");
}

QString TVexaThread::ExceptionMessage() const
{
    return isFinished() ? FExceptionMessage : QString();
}

void TVexaThread::run()
{
    try {
        Execute();
    } catch (const EVexaError &e) {
        FExceptionClass = ExceptionClassName(e);
        FExceptionMessage = e.message();
    } catch (const std::exception &e) {
        FExceptionClass = ExceptionClassName(e);
        FExceptionMessage = QString::fromUtf8(e.what());
    } catch (...) {
        FExceptionClass = QStringLiteral("Exception");
        FExceptionMessage = QStringLiteral("Unknown exception");
    }
}
