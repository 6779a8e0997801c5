#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Program-wide error codes; each is also the help-topic number of the raised exception.
enum : int
{
    ErrorCodeNone = 0,
    ErrorCodeNotCodingData = 4505,
    ErrorCodeInvalidDistances = 4510,
    ErrorCodeNoCommonSites = 4511,
    ErrorCodeTooFewGroups = 4512,
    ErrorCodeTooFewTaxa = 4513,
    ErrorCodeNotActivated = 4514,
    ErrorCodeUnexpected = 4523,
    ErrorCodeUserStopped = 4524,
};

// The general exception type: a user-facing message and a help context
// (0 when there is none). An empty message means the user has already been told.
class EVexaError : public std::exception
{
public:
    explicit EVexaError(const QString &message, int helpContext = 0);

    const QString &message() const { return FMessage; }
    int helpContext() const { return FHelpContext; }
    const char *what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    int FHelpContext;
    QByteArray FUtf8;
};

// A computation ended by the user's stop: not a failure, nothing to show.
// Its message is empty (nobody needs telling) and its code ErrorCodeUserStopped,
// so callers and terminators can tell a stop from an error.
class EVexaStopped : public EVexaError
{
public:
    EVexaStopped();
    const char *what() const noexcept override;
};

// Raises EVexaStopped.
[[noreturn]] void RaiseUserStopped();

// Where the error routines show their boxes. The windows install a sink with
// real message boxes; without one, messages go to standard error.
class IMessageSink
{
public:
    virtual ~IMessageSink() = default;
    virtual void ShowWarning(const QString &message, int helpContext) = 0;
    virtual void ShowError(const QString &message, int helpContext) = 0;
    virtual void ShowInformation(const QString &caption, const QString &message) = 0;
};

// Installs the sink (not owned) and returns the previous one; nullptr restores the default.
IMessageSink *SetMessageSink(IMessageSink *sink);
IMessageSink &MessageSink();

// The address that ends the bug-report text; a setting.
void SetBugReportSiteAddress(const QString &address);
QString BugReportSiteAddress();

[[noreturn]] void RaiseErrorMessage(int AErrorCode, const QString &AMessage, bool ASilent);
[[noreturn]] void RaiseWarningMessage(const QString &AMessage);
void ShowWarningMessage(const QString &AMessage, int AHelpContext = 0);
void ShowExceptionMessage(const EVexaError &E);
// The text of the box shown for an exception that ended a worker thread.
QString UnexpectedErrorText(const QString &AExceptionClassName, const QString &AMessage);
void ShowUnexpectedErrorMessage(const QString &AExceptionClassName, const QString &AMessage);

// The class name a worker records for the exception that ended it
// ("EOutOfMemory" for std::bad_alloc, "EVexaStopped" for a stop, "EVexaError"
// for our other errors).
QString ExceptionClassName(const std::exception &e);
