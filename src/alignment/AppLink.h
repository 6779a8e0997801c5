#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QProcess;
class TAnalysisInfo;

// The base of the links to outside command-line programs. A link starts its
// program as a child process (standard output and error in one pipe, the
// arguments as a list, never through a shell), hands every piece of output
// first to the cancel check and then to the subclass, and records the exit
// code. Everything runs on the thread that calls RunProcess.
class TAppLink
{
public:
    using TCheckCancel = std::function<bool(const QString &AText)>;
    using TOutput = std::function<void(const QString &ALine)>;
    using TStatus = std::function<void(const QString &AName, const QString &AValue)>;
    using TProgress = std::function<void(int APercent)>;
    using TParameters = std::function<void(const QStringList &AList)>;

    static constexpr int ReadBlockSize = 2048;
    static constexpr int StopExitCode = 999;

    explicit TAppLink(QObject *AOwner = nullptr);
    virtual ~TAppLink();
    TAppLink(const TAppLink &) = delete;
    TAppLink &operator=(const TAppLink &) = delete;

    QString ProgramFile;
    int App_HC = 3051;
    bool IsDNA = false;
    bool IscDNA = false;
    bool IsProtein = false;
    QString LastOutput;
    TCheckCancel OnCheckCancel;
    TOutput OnOutput;
    TStatus OnStatus;
    TProgress OnProgress;
    TParameters OnParameters;
    QString LinkName = QStringLiteral("TAppLink");
    QString OutputFile;
    QString LogFile;
    bool Aborted = false;
    unsigned char ResultCode = 0;
    int ExitCode = -1;
    QString ConfigFile;
    QString TempFolder;
    TAnalysisInfo *AnalysisInfo = nullptr;
    QStringList Messages;
    // A stop raised while the program writes nothing: asked between waits
    // for output, so that a silent program can be stopped too.
    std::function<bool()> StopRequested;

    // Runs the program once; never raises: failures go to Messages.
    void RunProcess();
    void HandleOutput(const QString &AText);
    // Kills the running program and reaps it; ExitCode becomes 999.
    void Abort();
    // Whether the child process exists and runs right now.
    bool ProcessRunning() const;

    virtual void AddLogAndSeqTypeArgs() = 0;
    virtual bool GetCommandLineArgs(const QStringList &AOptions, QStringList &AArgs);
    virtual QStringList GetOptions() { return {}; }
    virtual void ProcessOutput(const QString &AText) = 0;

    // The argument list of the argument lines: each split at its first "="
    // into the flag and, when not blank, the value.
    static QStringList SplitArgumentLines(const QStringList &ALines);
    // The "cmd" attribute of the element whose "name" attribute matches, with
    // "=" and AValue appended for elements named integer or double; empty when
    // no element matches. AXml is the whole configuration document.
    static QString FindArgument(const QString &AXml, const QString &AName, const QString &AValue);

protected:
    // The step after a run (MUSCLE's log check); the base has none.
    virtual void FinishRun() {}
    QObject *Owner() const { return FOwner; }

private:
    QObject *FOwner;
    QProcess *FProcess = nullptr;
};

// The user's temporary folder with a trailing "/": TEMP, else TMP, else the
// system's temporary folder.
QString AppLinkTempFolder();
