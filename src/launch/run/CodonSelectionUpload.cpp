/*
 * Sends the prepared coding sequences to a web server as a multipart post and opens the result
 * page named in the answer. ProcessHyPhySelectionCommands drives the run: it takes the options,
 * prepares the codon sites, checks the server address, asks for consent, makes a folder for the
 * NEXUS file and calls UploadCodonSelectionFile. That function posts the file's bytes and turns
 * the answer into an address below the same server. The server address is a setting shared under a
 * mutex, and the page opener is a replaceable function that falls back to the desktop's browser.
 */
#include "launch/run/CodonSelectionUpload.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/SequencesAsNexus.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/TextFileIO.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/AnalysisPrefTexts.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/LauncherFrame.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

namespace {

// Guards ServerAddress, which is read and replaced only under this lock; readers get their own
// copy of the string.
QMutex SettingMutex;
// No public host is built in: the setting names the installation's server.
QString ServerAddress = QStringLiteral("https://codon-selection.vexa.example/slac");

constexpr QLatin1String RedirectMarker{"upload_redirect_path"};
// The marker, then `":"/slac` before the page's own path.
constexpr int RedirectOffset = 28;

// Must not return: CodonResultAddress goes on after each call as if the answer had passed the
// test.
[[noreturn]] void RaiseAnswerError(const QString &AReason)
{
    RaiseErrorMessage(
        ErrorCodeUnexpected,
        QStringLiteral("The codon-selection server gave no usable answer: ") + AReason, true);
}

// Removes the upload file when the upload ends, however it ends.
class TUploadFileGuard
{
public:
    explicit TUploadFileGuard(const QString &AFileName) : FFileName(AFileName) {}
    ~TUploadFileGuard()
    {
        // The upload may have failed before the file was written, so there may be nothing to
        // remove.
        if (QFileInfo::exists(FFileName))
            QFile::remove(FFileName);
    }
    // A copy would remove the file at its own end, while the first guard's upload may still need
    // it.
    TUploadFileGuard(const TUploadFileGuard &) = delete;
    TUploadFileGuard &operator=(const TUploadFileGuard &) = delete;

private:
    QString FFileName;
};

// Draws random boundaries (a fixed prefix and 32 hex digits) until one occurs neither in the
// content nor in the path, since a boundary inside the content would end the file part early.
QByteArray NewBoundary(const QByteArray &AContent, const QString &AFilePath)
{
    for (;;) {
        const QByteArray boundary = "----VexaCodonUpload" + QUuid::createUuid().toRfc4122().toHex();
        if (!AContent.contains(boundary) && !AFilePath.toUtf8().contains(boundary))
            return boundary;
    }
}

} // namespace

QString CodonSelectionServerAddress()
{
    QMutexLocker lock(&SettingMutex);
    return ServerAddress;
}

void SetCodonSelectionServerAddress(const QString &AAddress)
{
    QMutexLocker lock(&SettingMutex);
    ServerAddress = AAddress;
}

namespace {

bool IsLoopbackHost(const QString &AHost)
{
    const QString host = AHost.toLower();
    return host == QLatin1String("localhost") || host == QLatin1String("::1") ||
           QRegularExpression(QStringLiteral("^127\\.[0-9]+\\.[0-9]+\\.[0-9]+$"))
               .match(host)
               .hasMatch();
}

} // namespace

void CheckCodonServerAddress(const QString &AServer)
{
    const QUrl url(AServer, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Plain http passes only for a loopback host, and an address without a host fails whatever its
    // scheme.
    const bool safe = url.isValid() && !url.host().isEmpty() &&
                      (scheme == QLatin1String("https") ||
                       (scheme == QLatin1String("http") && IsLoopbackHost(url.host())));
    if (!safe)
        throw EVexaError(QStringLiteral("Sequence data are sent only to an https address (or to "
                                        "this computer); the codon-selection server address is ") +
                         AServer + QStringLiteral("."));
}

QString CodonUploadConsentQuestion(const QString &AServer, int ANoOfSeqs, int ANoOfSites)
{
    const QUrl url(AServer, QUrl::StrictMode);
    // The host and the address go in through one call of arg, which fills %3 and %4 in a single
    // pass; a percent escape in the address is then not mistaken for a place marker.
    return QStringLiteral("The codon-by-codon selection analysis is done by a web server outside "
                          "this program. The %1 sequences (%2 sites) of the analysis will be sent "
                          "to %3 (%4).\n\nDo you want to send them?")
        .arg(ANoOfSeqs)
        .arg(ANoOfSites)
        .arg(url.host(), AServer);
}

std::unique_ptr<QTemporaryDir> NewCodonUploadFolder()
{
    // The name is appended directly, so GetTempFolder has to end with a separator. QTemporaryDir
    // replaces the six X's with characters that make the name unique.
    auto folder = std::make_unique<QTemporaryDir>(GetTempFolder() + QStringLiteral("vexa-XXXXXX"));
    if (!folder->isValid())
        throw EVexaError(QStringLiteral("No folder for the upload file could be made in ") +
                         GetTempFolder() + QStringLiteral(": ") + folder->errorString());
    return folder;
}

QString CodonUploadFileName(const QString &AFolder)
{
    QString folder = AFolder;
    // QTemporaryDir::path() has no trailing slash. An empty folder stays empty, which keeps the
    // name relative instead of moving it to the root.
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // The helper supplies only the part between the stem and the extension: nothing while
    // HyPhyNexus.nex is free, otherwise the number.
    return folder + QStringLiteral("HyPhyNexus") +
           NextAvailableFileNameNoDash(folder + QStringLiteral("HyPhyNexus.nex")) +
           QStringLiteral(".nex");
}

int UploadGeneticCodeIndex(const QString &AName)
{
    const auto &codes = AnalysisPrefPickList::UploadGeneticCodes;
    // The position itself is sent as "gencodeid", so reordering the list changes what the server
    // is told.
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (AName == codes[i])
            return int(i);
    }
    return 0;
}

QByteArray CodonUploadBody(const QString &AFilePath, const QByteArray &AContent, int AGeneticCode,
                           const QByteArray &ABoundary)
{
    const QByteArray dash = "--" + ABoundary + "\r\n";
    QByteArray body;
    // Appends one plain form field: the delimiter line, the header, an empty line and the value.
    // An empty AName gives name="", which is how the first field goes out.
    const auto field = [&](const QByteArray &AName, const QByteArray &AValue) {
        body += dash;
        body += "Content-Disposition: form-data; name=\"" + AName + "\"\r\n\r\n";
        body += AValue + "\r\n";
    };
    // Quotes and line breaks cannot end the header early: the name is ours.
    QString name = QFileInfo(AFilePath).fileName();
    name.remove(QRegularExpression(QStringLiteral("[\"\\r\\n\\\\]")));
    // The file's name only: where it lies on this computer is nobody's business.
    field(QByteArray(), name.toUtf8());
    field("gencodeid", QByteArray::number(AGeneticCode));
    body += dash;
    body +=
        "Content-Disposition: form-data; name=\"files\"; filename=\"" + name.toUtf8() + "\"\r\n";
    // The doubled line break ends the part's headers; the file's bytes must follow at once.
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += AContent + "\r\n";
    // The closing delimiter carries two more dashes, so the shared line in dash, which already
    // ends in a line break, cannot serve here.
    body += "--" + ABoundary + "--\r\n";
    return body;
}

QString CodonResultAddress(const QString &AServer, const QString &AAnswer)
{
    const qsizetype k = AAnswer.indexOf(RedirectMarker);
    if (k < 0)
        RaiseAnswerError(QStringLiteral("it names no result page."));
    // For the answer {"upload_redirect_path":"/slac/abc"} of 36 characters, k is 2, from is 30 and
    // to is 34, which leaves "/abc"; appended to a server address ending in /slac it gives the
    // page /slac/abc.
    const qsizetype from = k + RedirectOffset;
    const qsizetype to = AAnswer.size() - 2;
    if (to <= from)
        RaiseAnswerError(QStringLiteral("its result page is empty."));
    const QString path = AAnswer.mid(from, to - from);
    // The page must be a plain path below the server's own page: the answer
    // never chooses the host, a scheme, a query or a way out of the folder.
    static const QRegularExpression plainPath(
        QStringLiteral("^/[A-Za-z0-9._~-]+(/[A-Za-z0-9._~-]+)*/?$"));
    // The pattern lets dots through, so "/.." and "/./" need tests of their own. The message
    // quotes at most 200 characters of the path.
    if (!plainPath.match(path).hasMatch() || path.contains(QStringLiteral("/..")) ||
        path.contains(QStringLiteral("/./")))
        RaiseAnswerError(QStringLiteral("its result page \"") + path.left(200) +
                         QStringLiteral("\" is not a page of ") + AServer + QStringLiteral("."));
    const QString address = AServer + path;
    const QUrl url(address, QUrl::StrictMode);
    const QUrl server(AServer, QUrl::StrictMode);
    // The joined text is parsed again as a whole: host, scheme and port must still be those of the
    // server, whatever the path did to the address.
    if (!url.isValid() || url.host() != server.host() || url.scheme() != server.scheme() ||
        url.port() != server.port())
        RaiseAnswerError(QStringLiteral("its result page is not a page of ") + AServer +
                         QStringLiteral("."));
    return address;
}

THttpGetLimits CodonUploadLimits()
{
    THttpGetLimits limits;
    // One minute for the timeout, five minutes for the deadline, and at most 4 * 1048576 = 4194304
    // bytes.
    limits.TimeoutMs = 60000;
    limits.DeadlineMs = 300000;
    limits.MaxBytes = std::int64_t(4) << 20;
    // The sequences go only to the server the user agreed to.
    limits.SameServerOnly = true;
    return limits;
}

QString UploadCodonSelectionFile(const QString &AServer, const QString &AFileName,
                                 const QStringList &ANexusLines, int AGeneticCode,
                                 const THttpGetLimits &ALimits)
{
    CheckCodonServerAddress(AServer);
    // Set up before the file is written, so a write that fails halfway leaves no file behind
    // either.
    const TUploadFileGuard guard(AFileName);
    WriteTextFileLines(AFileName, ANexusLines);
    QFile file(AFileName);
    if (!file.exists())
        RaiseErrorMessage(ErrorCodeUnexpected, QStringLiteral("Cache file missing: ") + AFileName,
                          true);
    if (!file.open(QIODevice::ReadOnly))
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Unable to read the file ") + AFileName +
                              QStringLiteral(": ") + file.errorString(),
                          true);
    // The bytes are read back from the disk, so the boundary is tested against exactly what is
    // posted.
    const QByteArray content = file.readAll();
    file.close();
    const QByteArray boundary = NewBoundary(content, AFileName);
    const QByteArray answer =
        HttpPostBytes(AServer, CodonUploadBody(AFileName, content, AGeneticCode, boundary),
                      "multipart/form-data; boundary=" + boundary, ALimits);
    return CodonResultAddress(AServer, QString::fromUtf8(answer));
}

// ---- The launcher ------------------------------------------------------------

namespace {

// Empty until a window registers itself; OpenResultPage then uses the desktop's browser.
TCodonResultPageOpener GResultPageOpener;

void OpenResultPage(const QString &AAddress)
{
    if (GResultPageOpener) {
        GResultPageOpener(AAddress);
        return;
    }
    if (!QDesktopServices::openUrl(QUrl(AAddress, QUrl::StrictMode)))
        throw EVexaError(QStringLiteral("The result page ") + AAddress +
                         QStringLiteral(" could not be opened."));
}

void ShowUploadMessage(const QString &AText)
{
    MessageSink().ShowInformation(QStringLiteral("Information"), AText);
}

} // namespace

TCodonResultPageOpener SetCodonResultPageOpener(TCodonResultPageOpener AOpener)
{
    // The former opener is returned so that the caller can put it back; passing an empty one
    // restores the desktop's browser.
    TCodonResultPageOpener previous = std::move(GResultPageOpener);
    GResultPageOpener = std::move(AOpener);
    return previous;
}

QStringList CodonUploadNexus(const QStringList &ANames, const std::vector<QByteArray> &ARows,
                             int ANoOfSites)
{
    // Rows are not terminated: the writer reads at most ANoOfSites characters
    // of each, and a row never holds fewer.
    std::vector<const char *> rows;
    for (const QByteArray &row : ARows) {
        if (row.size() < ANoOfSites)
            throw EVexaError(
                QStringLiteral("A prepared sequence is shorter than the sites of the upload."));
        // Only the pointer is kept, so ARows must stay unchanged until the lines are written.
        rows.push_back(row.constData());
    }
    QStringList lines;
    WriteSequencesAsNexus(lines, ANames, rows, ANoOfSites, '-', '?');
    return lines;
}

void ProcessHyPhySelectionCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    // The progress object and the record are both locals here, unlike in the launchers that use
    // TAnalysisRecordPtr: releasing this record that way would delete objects on the stack.
    TRuntimeProgress progress;
    progress.SetCommandLineOutputVisible(true);
    progress.SetDataFileName(GetActiveDataTitle());
    progress.SetDataTitle(GetActiveDataTitle());
    TAnalysisInfo info;
    info.DataFilename = GetActiveDataFileName();
    info.SetMyProcessPack(ARequest);
    info.InitialUsrOperation = AOperation;
    info.MyProgress = &progress;
    progress.SetAnalysisInfo(&info);
    try {
        // The options are taken before the progress window is shown, so leaving here has nothing
        // to hide.
        if (!info.GetAnalysisOptions(AOperation))
            return;
    } catch (const EVexaError &e) {
        ShowExceptionMessage(e);
        return;
    }
    try {
        progress.AddRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Preparing data"));
        progress.Show();
        TD_InputSeqData &data = OpenSequenceData();
        QStringList names;
        for (const TOtuInfo &otu : info.MyUsedOtuInfos)
            names << otu.Name;
        TSeqDataSiteSource source(data);
        const TPreparedCodonSites sites = PrepareDataForCodonSelection(
            source, SequencesOf(data, UsedTaxa(info)), PrepRequest(info));
        // The counts after preparation replace the earlier ones; the tests below, the consent
        // question and the NEXUS text all use them.
        info.NoOfSeqs = sites.NoOfSeqs;
        info.NoOfSites = sites.NoOfSites;
        if (info.NoOfSites <= 0) {
            progress.Hide();
            ShowUploadMessage(QStringLiteral(
                "All Sites were removed, try partial deletion rather than complete."));
            return;
        }
        if (info.NoOfSeqs < 3) {
            progress.Hide();
            ShowUploadMessage(QStringLiteral(
                "At least three sequences are needed for calculating codon-by-codon selection."));
            return;
        }
        // The sequences leave the computer only with the user's consent, and
        // only over https (or to this computer).
        const QString server = CodonSelectionServerAddress();
        // Tested before the question, so the user is not asked to agree to an address the upload
        // would refuse. The address was read once, so the question and the upload name the same
        // server even if the setting changes meanwhile.
        CheckCodonServerAddress(server);
        // Any answer but Yes ends the run before a file is written.
        if (UserQuestions().AskYesNo(CodonUploadConsentQuestion(
                server, info.NoOfSeqs, info.NoOfSites)) != TQuestionAnswer::Yes) {
            progress.Hide();
            return;
        }
        // Lives to the end of this block, longer than the upload, whose guard has by then removed
        // the file; the folder goes on errors too.
        const std::unique_ptr<QTemporaryDir> folder = NewCodonUploadFolder();
        const QString fileName = CodonUploadFileName(folder->path());
        const int code =
            info.MyDistPack ? UploadGeneticCodeIndex(info.MyDistPack->GeneticCode()) : 0;
        progress.UpdateRunStatusInfo(QStringLiteral("Status"),
                                     QStringLiteral("Sending the data to the server"));
        // The post holds this thread until the answer is in, so the new status has to be drawn
        // first.
        progress.Refresh();
        const QString address = UploadCodonSelectionFile(
            server, fileName, CodonUploadNexus(names, sites.Rows, info.NoOfSites), code,
            CodonUploadLimits());
        OpenResultPage(address);
        progress.Hide();
    } catch (const EVexaError &e) {
        progress.Hide();
        // An error with an empty message closes the window without a further dialog.
        if (!e.message().isEmpty())
            MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") + e.message(),
                                    0);
    } catch (const std::exception &e) {
        progress.Hide();
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(e.what()), 0);
    }
}
