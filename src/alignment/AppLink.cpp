/*
 * Runs an outside command-line program and feeds its output to a subclass. RunProcess turns the
 * options into arguments, by default through an XML configuration, starts the child and reads its
 * output until the child ends or a stop is asked for. A stop comes either from the cancel check on
 * a piece of output or from a request polled while no output arrives; both set Aborted, which ends
 * the reading loop, and call Abort, which kills the child. Failures travel as exceptions inside
 * the run and end up as entries in Messages.
 */
#include "alignment/AppLink.h"

#include "foundation/ErrorMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>
#include <memory>
#include <vector>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

// How long one wait for output lasts before the stop flag is read again.
constexpr int OutputWaitMs = 100;

struct TXmlElement
{
    QString Name;
    std::vector<std::pair<QString, QString>> Attributes;
    std::vector<std::unique_ptr<TXmlElement>> Children;
};

std::unique_ptr<TXmlElement> ReadXml(const QString &AXml)
{
    QXmlStreamReader reader(AXml);
    std::unique_ptr<TXmlElement> root;
    // Elements whose end tag is still to come, innermost last. The pointers stay valid while the
    // Children vectors grow, because each element has its own heap block.
    std::vector<TXmlElement *> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto element = std::make_unique<TXmlElement>();
            element->Name = reader.name().toString();
            for (const QXmlStreamAttribute &a : reader.attributes())
                element->Attributes.emplace_back(a.name().toString(), a.value().toString());
            TXmlElement *raw = element.get();
            if (open.empty())
                root = std::move(element);
            else
                open.back()->Children.push_back(std::move(element));
            open.push_back(raw);
        } else if (reader.isEndElement()) {
            open.pop_back();
        }
    }
    // A syntax error also ends the loop above, so it is told from a normal end only here; the
    // half-built tree is freed along with root.
    if (reader.hasError())
        throw EVexaError(reader.errorString());
    if (!root)
        throw EVexaError(QStringLiteral("The configuration holds no element."));
    return root;
}

int FindAttribute(const TXmlElement &ANode, const QString &AName)
{
    for (std::size_t i = 0; i < ANode.Attributes.size(); ++i)
        if (ANode.Attributes[i].first.trimmed().compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Searches depth first and returns the first non-empty hit; an element without attributes is
// passed over together with its children. Attribute names match in any letter case, but the value
// of "name", once trimmed, must equal AName exactly.
QString FindArgumentIn(const TXmlElement *ANode, const QString &AName, const QString &AValue)
{
    if (!ANode || ANode->Attributes.empty())
        return {};
    const int name = FindAttribute(*ANode, QStringLiteral("name"));
    if (name >= 0 && ANode->Attributes[name].second.trimmed() == AName) {
        const int cmd = FindAttribute(*ANode, QStringLiteral("cmd"));
        if (cmd >= 0) {
            QString result = ANode->Attributes[cmd].second;
            // Numeric options carry their value: an integer element with the cmd "-gap" and the
            // value 10 gives "-gap=10", which SplitArgumentLines later parts into two arguments.
            if (ANode->Name == QLatin1String("integer") || ANode->Name == QLatin1String("double"))
                result += QLatin1Char('=') + AValue;
            return result;
        }
    }
    for (const auto &child : ANode->Children) {
        const QString found = FindArgumentIn(child.get(), AName, AValue);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace

QString AppLinkTempFolder()
{
    QString folder = qEnvironmentVariable("TEMP");
    if (folder.isEmpty())
        folder = qEnvironmentVariable("TMP");
    if (folder.isEmpty())
        folder = QDir::tempPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

TAppLink::TAppLink(QObject *AOwner) : TempFolder(AppLinkTempFolder()), FOwner(AOwner) {}

TAppLink::~TAppLink()
{
    // A link is never left with a child behind it.
    if (FProcess)
        Abort();
}

QStringList TAppLink::SplitArgumentLines(const QStringList &ALines)
{
    QStringList args;
    for (const QString &line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) {
            args << line;
            continue;
        }
        // Only the first "=" splits, so "-out=a=b" gives "-out" and "a=b", while "-x=" gives "-x"
        // alone.
        args << line.left(eq);
        const QString value = line.mid(eq + 1);
        if (!value.trimmed().isEmpty())
            args << value;
    }
    return args;
}

QString TAppLink::FindArgument(const QString &AXml, const QString &AName, const QString &AValue)
{
    const std::unique_ptr<TXmlElement> root = ReadXml(AXml);
    return FindArgumentIn(root.get(), AName, AValue);
}

bool TAppLink::GetCommandLineArgs(const QStringList &AOptions, QStringList &AArgs)
{
    try {
        if (!QFileInfo::exists(ConfigFile))
            throw EVexaError(QStringLiteral("Missing config file for applinker: ") + ConfigFile);
        QFile file(ConfigFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(file.errorString());
        const std::unique_ptr<TXmlElement> root = ReadXml(QString::fromUtf8(file.readAll()));
        // Cleared only once the configuration has been read, so a failure there leaves AArgs as it
        // was. Options without a match are dropped without a message.
        AArgs.clear();
        for (const QString &option : AOptions) {
            const qsizetype eq = option.indexOf(QLatin1Char('='));
            const QString name = eq < 0 ? option : option.left(eq);
            const QString value = eq < 0 ? QString() : option.mid(eq + 1);
            const QString arg = FindArgumentIn(root.get(), name, value);
            if (!arg.isEmpty())
                AArgs << arg;
        }
        return true;
    } catch (const EVexaError &e) {
        Messages << QStringLiteral("Oh no! An error has occurred: ") + e.message();
        return false;
    }
}

bool TAppLink::ProcessRunning() const
{
    return FProcess && FProcess->state() != QProcess::NotRunning;
}

void TAppLink::RunProcess()
{
    QProcess process;
    // Points at a local object, so it must be null again before this method returns; Abort,
    // ProcessRunning and the destructor test it.
    FProcess = &process;
    try {
        process.setProgram(ProgramFile);
        const QString folder = QFileInfo(ProgramFile).absolutePath();
        if (QFileInfo(folder).isDir())
            process.setWorkingDirectory(folder);
        QStringList lines;
        if (!GetCommandLineArgs(GetOptions(), lines))
            throw EVexaError(QStringLiteral("unable to generate command-line arguments"));
        process.setArguments(SplitArgumentLines(lines));
        process.setProcessChannelMode(QProcess::MergedChannels);
        // Its own process group, so that a stop ends whatever the program started too.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(-1))
            throw EVexaError(process.errorString());
        while (!Aborted) {
            // Buffered bytes are tested first because waitForReadyRead waits for new data: a burst
            // of 5000 bytes takes three reads of at most 2048, and the last two must not wait.
            if (process.bytesAvailable() == 0 && !process.waitForReadyRead(OutputWaitMs)) {
                if (StopRequested && StopRequested()) {
                    Aborted = true;
                    Abort();
                    break;
                }
                // The child can end with output still buffered, so the loop stops only when both
                // conditions hold.
                if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0)
                    break;
                continue;
            }
            // A chunk can end in the middle of a line, so ProcessOutput cannot count on whole
            // lines.
            const QByteArray chunk = process.read(ReadBlockSize);
            if (chunk.isEmpty())
                continue;
            HandleOutput(QString::fromLocal8Bit(chunk));
        }
        if (!Aborted) {
            // The code is read once the program has ended, never while it runs.
            process.waitForFinished(-1);
            if (process.exitStatus() == QProcess::CrashExit)
                throw EVexaError(
                    QStringLiteral("External process ended abnormally (it crashed or was killed)"));
            ExitCode = process.exitCode();
            // ExitCode is stored before the throw, so the program's own code stays readable beside
            // the message.
            if (ExitCode > 0 && ExitCode != StopExitCode)
                throw EVexaError(QStringLiteral("External process finished with exit code ") +
                                 QString::number(ExitCode));
        }
        FinishRun();
    } catch (const EVexaError &e) {
        Messages << e.message();
        FinishRun();
    } catch (const std::exception &e) {
        Messages << QString::fromLocal8Bit(e.what());
        FinishRun();
    }
    // An exception, for instance from ProcessOutput, can leave the child running. Abort sets
    // ExitCode to 999, so the earlier code is put back to keep a failure distinct from a stop.
    if (process.state() != QProcess::NotRunning) {
        const int code = ExitCode;
        Abort();
        ExitCode = code;
    }
    FProcess = nullptr;
}

void TAppLink::HandleOutput(const QString &AText)
{
    LastOutput = AText;
    // Text that triggers the cancel is kept in LastOutput but does not reach ProcessOutput.
    if (OnCheckCancel && OnCheckCancel(LastOutput)) {
        Aborted = true;
        Abort();
        return;
    }
    ProcessOutput(AText);
}

void TAppLink::Abort()
{
    if (FProcess && FProcess->state() != QProcess::NotRunning) {
        const qint64 pid = FProcess->processId();
        // A negative pid addresses the whole process group made in RunProcess. With a pid of 0 the
        // signal would go to this program's own group, hence the test.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
        FProcess->kill();
        FProcess->waitForFinished(-1);
    }
    ExitCode = StopExitCode;
}
