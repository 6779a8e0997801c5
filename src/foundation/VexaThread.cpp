/*
 * Runs a worker's Execute on its own thread, with cooperative pausing, a termination request and a
 * record of the exception that ended the work. Start launches the thread, and run calls Execute
 * there, stores the exception texts and then announces the end. The pause state is shared under
 * FGateMutex, and FGateChanged wakes a waiting worker when the pause is lifted or termination is
 * requested.
 */
#include "foundation/VexaThread.h"

#include "foundation/ErrorMessages.h"

TVexaThread::TVexaThread(QObject *AParent) : QThread(AParent)
{
    setStackSize(StackSizeBytes);
    WatchParent();
}

TVexaThread::~TVexaThread()
{
    // Waiting here would be too late: the derived parts the worker uses are
    // destroyed already.
    if (isRunning())
        qFatal("A worker thread was deleted while it was running; it must be stopped and waited "
               "for first.");
}

void TVexaThread::StopAndWait()
{
    // Termination is set before the pause is lifted, so a paused worker wakes to a false answer
    // from the gate. In the other order it could pass the gate and begin another stretch of work.
    RequestTermination();
    Resume();
    wait();
}

bool TVexaThread::wait(QDeadlineTimer ADeadline)
{
    const bool ended = QThread::wait(ADeadline);
    if (ended)
        std::lock_guard lock(FGateMutex);
    return ended;
}

bool TVexaThread::wait(unsigned long AMilliseconds)
{
    return wait(QDeadlineTimer(AMilliseconds));
}

void TVexaThread::WatchParent()
{
    // Start calls this a second time, so the earlier connection is dropped first; a former parent
    // would otherwise still stop the thread.
    disconnect(FParentWatch);
    // A parent emits destroyed before it deletes its children.
    if (QObject *owner = parent())
        FParentWatch = connect(
            owner, &QObject::destroyed, this, [this] { StopAndWait(); }, Qt::DirectConnection);
}

void TVexaThread::Start()
{
    WatchParent(); // the parent it has now, which may have been given after construction
    start();
    // A thread that could not be created is neither running nor finished.
    if (!isRunning() && !isFinished()) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") +
                                    QStringLiteral("the system could not create a new thread."),
                                0);
        throw EVexaError(QString(), 0);
    }
}

void TVexaThread::RequestTermination()
{
    // The flag is atomic, yet it is set under the mutex: otherwise the change and the notification
    // could fall between the worker's test and its sleep, and the wake-up would be lost.
    std::lock_guard lock(FGateMutex);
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
        // Waiting releases the mutex, so Resume and RequestTermination can take it, and the
        // condition is tested again after a spurious wake-up.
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
    // The worker writes these texts without a lock, so they are read only after the thread has
    // finished; until then the answer is "none" even if Execute has already thrown.
    return isFinished() ? FExceptionClass : QStringLiteral("none");
}

QString TVexaThread::ExceptionMessage() const
{
    return isFinished() ? FExceptionMessage : QString();
}

void TVexaThread::run()
{
    // An exception that left run would end the whole program, hence the final catch of everything.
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
    emit WorkEnded();
    std::lock_guard lock(FGateMutex); // see wait
}
