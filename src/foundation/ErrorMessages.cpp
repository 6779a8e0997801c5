/*
 * Carries user-facing errors as exceptions and sends their texts to a replaceable message sink.
 * RaiseErrorMessage either throws the text for a caller to show, or shows it at once and throws an
 * empty message; ShowExceptionMessage skips empty messages, so the user is told once. A user's
 * stop has its own exception type and is not displayed. Worker threads' exceptions are reduced to
 * a class name, from which the unexpected-error text is built.
 */
#include "foundation/ErrorMessages.h"

#include <atomic>
#include <cstdio>
#include <new>
#include <typeinfo>

// The UTF-8 copy is kept as a member because what() returns a bare pointer that must stay valid as
// long as the exception lives.
EVexaError::EVexaError(const QString &message, int helpContext)
    : FMessage(message), FHelpContext(helpContext), FUtf8(message.toUtf8())
{
}

EVexaStopped::EVexaStopped() : EVexaError(QString(), ErrorCodeUserStopped) {}

const char *EVexaStopped::what() const noexcept
{
    return "User stopped the computation.";
}

void RaiseUserStopped()
{
    throw EVexaStopped();
}

namespace {

class StderrSink final : public IMessageSink
{
public:
    void ShowWarning(const QString &message, int helpContext) override
    {
        std::fprintf(stderr, "Warning (%d): %s\n", helpContext, qUtf8Printable(message));
    }
    void ShowError(const QString &message, int helpContext) override
    {
        std::fprintf(stderr, "Error (%d): %s\n", helpContext, qUtf8Printable(message));
    }
    void ShowInformation(const QString &caption, const QString &message) override
    {
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(caption), qUtf8Printable(message));
    }
};

StderrSink DefaultSink;
// Null stands for DefaultSink. The pointer is atomic so that it can be swapped while another
// thread reports; the sink object itself must outlive its last use, even after being replaced.
std::atomic<IMessageSink *> CurrentSink{nullptr};
QString SiteAddress = QStringLiteral("https://www.vexa.example");

} // namespace

IMessageSink *SetMessageSink(IMessageSink *sink)
{
    // The result is null when the default was active, and passing that null back restores the
    // default.
    return CurrentSink.exchange(sink);
}

IMessageSink &MessageSink()
{
    IMessageSink *sink = CurrentSink.load();
    return sink ? *sink : DefaultSink;
}

void SetBugReportSiteAddress(const QString &address)
{
    SiteAddress = address;
}

QString BugReportSiteAddress()
{
    return SiteAddress;
}

// With code 4513 and ASilent false, a warning with help topic 4513 is shown and an exception with
// the same topic but no text is thrown. Negative codes end up as help context 0.
void RaiseErrorMessage(int AErrorCode, const QString &AMessage, bool ASilent)
{
    // Tested first, so that a stop never opens a warning box.
    if (AErrorCode == ErrorCodeUserStopped)
        RaiseUserStopped();
    if (AErrorCode == ErrorCodeUnexpected)
        AErrorCode = -1;
    QString message = AMessage;
    if (!ASilent) {
        ShowWarningMessage(message, AErrorCode > 0 ? AErrorCode : 0);
        // The emptied text tells ShowExceptionMessage that the user has seen it.
        message.clear();
    }
    throw EVexaError(message, AErrorCode >= 0 ? AErrorCode : 0);
}

void RaiseWarningMessage(const QString &AMessage)
{
    RaiseErrorMessage(ErrorCodeNone, AMessage, false);
}

void ShowWarningMessage(const QString &AMessage, int AHelpContext)
{
    MessageSink().ShowWarning(AMessage, AHelpContext > 0 ? AHelpContext : 0);
}

void ShowExceptionMessage(const EVexaError &E)
{
    if (E.message().isEmpty() || dynamic_cast<const EVexaStopped *>(&E))
        return;
    MessageSink().ShowError(E.message(), E.helpContext() > 0 ? E.helpContext() : 0);
}

QString UnexpectedErrorText(const QString &AExceptionClassName, const QString &AMessage)
{
    const QString crlf = QStringLiteral("\r\n");
    // Must match the name ExceptionClassName gives for std::bad_alloc. AMessage is left out of
    // this text.
    if (AExceptionClassName == QLatin1String("EOutOfMemory")) {
        return QStringLiteral(
                   "The current analysis cannot be completed because Vexa is not able to ") +
               crlf +
               QStringLiteral(
                   "allocate sufficient memory from the system. This is not an error but ") +
               crlf +
               QStringLiteral("rather a limitation due the intensive memory requirements of the "
                              "calculation ") +
               crlf + QStringLiteral("requested and the data used.");
    }
    return QStringLiteral(
               "An error has occurred preventing the current action from being completed. ") +
           crlf + QStringLiteral("Description: ") + AExceptionClassName + crlf +
           QStringLiteral("Message: ") + AMessage + crlf +
           QStringLiteral(
               "The authors would greatly appreciate your help in resolving this error. ") +
           crlf + QStringLiteral("To help, please submit a bug report at ") +
           BugReportSiteAddress() + QStringLiteral("/bugs");
}

void ShowUnexpectedErrorMessage(const QString &AExceptionClassName, const QString &AMessage)
{
    MessageSink().ShowInformation(QStringLiteral("Oh no! VEXA encountered an error!"),
                                  UnexpectedErrorText(AExceptionClassName, AMessage));
}

QString ExceptionClassName(const std::exception &e)
{
    if (dynamic_cast<const std::bad_alloc *>(&e))
        return QStringLiteral("EOutOfMemory");
    // The derived class is tested before EVexaError, which would match a stop too.
    if (dynamic_cast<const EVexaStopped *>(&e))
        return QStringLiteral("EVexaStopped");
    if (dynamic_cast<const EVexaError *>(&e))
        return QStringLiteral("EVexaError");
    // This spelling depends on the compiler, so it suits display but not comparison.
    return QString::fromLatin1(typeid(e).name());
}
