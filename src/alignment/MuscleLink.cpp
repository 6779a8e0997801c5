/*
 * Prepares MUSCLE's input, runs the program through TAppLink, follows its progress lines and turns
 * the log and output files into a result code and rows. MuscleInputText and ReadMuscleResult are a
 * pair: the index in each header and the list of replaced characters link what was sent to what
 * comes back. Align sets up the options, reports them and starts the process; FinishRun then sets
 * the ResultCode from the files. TMuscleLinkThread wraps Align for a worker and routes the link's
 * callbacks to the progress object through a relay.
 */
#include "alignment/MuscleLink.h"

#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"
#include "foundation/VexaConsts.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <map>

namespace {

// N is absent from the DNA letters and X from the protein letters, though they are the
// substitutes. A genuine N is therefore recorded as well, and every substitute sent has its entry
// in the replaced list. Adding N here would make real Ns use up entries that belong to other
// characters when the rows are restored.
const QString DnaAlphabet = QStringLiteral("ABCDGHKMRSTUVWY");
const QString ProteinAlphabet = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");

} // namespace

QByteArray MuscleInputText(const TSequenceList &ASelected, bool AIsDNA, QString &AReplaced)
{
    AReplaced.clear();
    const QString &alphabet = AIsDNA ? DnaAlphabet : ProteinAlphabet;
    const QChar substitute = AIsDNA ? QLatin1Char('N') : QLatin1Char('X');
    QByteArray bytes;
    for (int i = 0; i < ASelected.Count(); ++i) {
        QString text = ASelected.Items(i)->SeqData();
        for (QChar &c : text)
            if (c != QLatin1Char('-') && !alphabet.contains(c.toUpper())) {
                // Records the character as it was, case included. For DNA, "ACNG?" is sent as
                // "ACNGN" with "N?" recorded. Gaps pass through unrecorded.
                AReplaced += c;
                c = substitute;
            }
        // The header carries the list index, not the name, so rows can be matched whatever order
        // they return in and whatever the names contain.
        bytes += ">TX" + QByteArray::number(i) + "\r\n" + text.toLatin1() + "\r\n";
    }
    return bytes;
}

// One T anywhere settles the answer as false, even after a U was seen in an earlier sequence. A
// list with neither letter, or an empty list, is not RNA.
bool SequencesAreRna(const TSequenceList &ASequences)
{
    bool uracil = false;
    for (int i = 0; i < ASequences.Count(); ++i) {
        const QString &text = ASequences.Items(i)->SeqData();
        if (text.contains(QLatin1Char('T'), Qt::CaseInsensitive))
            return false;
        uracil = uracil || text.contains(QLatin1Char('U'), Qt::CaseInsensitive);
    }
    return uracil;
}

// Collects the records in a map keyed by the index in their header, checks that they have one
// width, then walks ASelected so that the rows follow the input order and not the file's.
QStringList ReadMuscleResult(const QString &AFileName, const QString &AReplaced,
                             const TSequenceList &ASelected, bool AIsDNA, QStringList &ADropped)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("The aligned sequences could not be read from ") +
                         AFileName + QStringLiteral(": ") + file.errorString());
    QString text = QString::fromLatin1(file.readAll());
    const qsizetype first = text.indexOf(QLatin1Char('>'));
    if (first < 0)
        throw EVexaError(QStringLiteral("MUSCLE returned no aligned sequences."));
    // Text ahead of the first header is skipped, since the split below would otherwise take it for
    // a record.
    text = text.mid(first);
    std::map<int, QString> aligned;
    for (const QString &record : text.split(QLatin1Char('>'), Qt::SkipEmptyParts)) {
        const qsizetype eol = record.indexOf(QLatin1Char('\n'));
        const QString header = (eol < 0 ? record : record.left(eol)).trimmed();
        bool ok = false;
        // "TX12" gives 12. A header with further text after the number fails the conversion and is
        // refused, as are an index outside the list and one that was already read.
        const int index = header.mid(2).toInt(&ok);
        if (!header.startsWith(QLatin1String("TX")) || !ok || index < 0 ||
            index >= ASelected.Count() || aligned.count(index))
            throw EVexaError(
                QStringLiteral("MUSCLE returned a sequence that was not sent to it: \"") + header +
                QStringLiteral("\"."));
        QString body = eol < 0 ? QString() : record.mid(eol + 1);
        body.remove(QLatin1Char('\r'));
        body.remove(QLatin1Char('\n'));
        aligned[index] = body;
    }
    ADropped.clear();
    QStringList rows;
    // -1 means that no row has been seen, so the first row sets the width and the later ones are
    // compared with it.
    qsizetype width = -1;
    for (const auto &[index, row] : aligned) {
        if (width >= 0 && row.size() != width)
            throw EVexaError(
                QStringLiteral("MUSCLE returned aligned sequences of different lengths."));
        width = row.size();
    }
    for (int i = 0; i < ASelected.Count(); ++i) {
        const auto it = aligned.find(i);
        if (it != aligned.end()) {
            rows << it->second;
        } else {
            ADropped << ASelected.Items(i)->SeqName;
            // The filler is as long as the sequence's own text, so its length can differ from the
            // width checked above.
            rows << QString(ASelected.Items(i)->SeqData().size(), QLatin1Char('-'));
        }
    }
    // The n-th substitute, counted through the rows in input order, takes back the n-th recorded
    // character. This works because MuscleInputText recorded them in the same order, and gaps
    // added by the aligner do not disturb the count. With "N?" recorded, the row "AC-NGN" becomes
    // "AC-NG?".
    if (!AReplaced.isEmpty()) {
        const QChar substitute = AIsDNA ? QLatin1Char('N') : QLatin1Char('X');
        qsizetype next = 0;
        for (QString &row : rows)
            for (QChar &c : row)
                if (c == substitute && next < AReplaced.size())
                    c = AReplaced.at(next++);
    }
    return rows;
}

QString FindMuscleProgram()
{
    return QStandardPaths::findExecutable(MuscleExeName());
}

QString MuscleMissingMessage()
{
    return QStringLiteral("The multiple-sequence aligner MUSCLE (the program \"%1\") was not found "
                          "on the PATH. "
                          "Install the Debian package muscle3 and try again.")
        .arg(MuscleExeName());
}

// TempFolder has to be set before the two file names are built from it. ProgramFile is empty when
// the program is not found, so a caller has to test it before a run.
TMuscleLink::TMuscleLink(QObject *AOwner)
    : TAppLink(AOwner), SelectedSequences(std::make_unique<TSequenceList>())
{
    LinkName = QStringLiteral("TMuscleLink");
    App_HC = 2027;
    ProgramFile = FindMuscleProgram();
    if (FRunFolder.isValid())
        TempFolder = FRunFolder.path() + QLatin1Char('/');
    OutputFile = TempFolder + MuscleResultFileName();
    InputFile = TempFolder + SelectionFastaFileName();
}

TMuscleLink::~TMuscleLink() = default;

// Appends to Options, so it belongs once in a run and before the command line is built. The log
// path set here is the one CheckLogFile waits for. Coding DNA (IscDNA) is announced as protein,
// whatever IsRNA says.
void TMuscleLink::AddLogAndSeqTypeArgs()
{
    LogFile = TempFolder + QStringLiteral("MuscleRunLog.txt");
    Options << QStringLiteral("-log=") + LogFile;
    Options << QStringLiteral("-seqtype=") +
                   (IsDNA && !IscDNA ? (IsRNA ? QStringLiteral("RNA") : QStringLiteral("DNA"))
                                     : QStringLiteral("Protein"));
}

// Ignores the option list passed in and uses the member Options, which Align has completed by
// then. The input and output paths are added only to the copy, so ReportParameters does not show
// them.
bool TMuscleLink::GetCommandLineArgs(const QStringList &, QStringList &AArgs)
{
    AArgs = Options;
    AArgs << QStringLiteral("-in=") + InputFile << QStringLiteral("-out=") + OutputFile;
    return true;
}

void TMuscleLink::ReportParameters()
{
    QStringList list{QStringLiteral("Analysis=MUSCLE Multiple Sequence Alignment[fsBold]"),
                     QStringLiteral("Parameters=[fsBold]")};
    for (const QString &line : Options) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString flag = eq < 0 ? line : line.left(eq);
        // Drops the leading dash: "-seqtype=DNA" is reported as "seqtype=DNA". A flag without a
        // value is reported with nothing after the equals sign.
        list << flag.mid(1) + QLatin1Char('=') + (eq < 0 ? QString() : line.mid(eq + 1));
    }
    if (OnParameters)
        OnParameters(list);
}

// A std::exception ends up as text in Messages and does not reach the caller, so a normal return
// says nothing about success; ResultCode and Messages do.
void TMuscleLink::Align()
{
    try {
        // CheckLogFile takes the presence of this file as the sign of output, so one left from an
        // earlier run would pass for a result.
        if (QFileInfo::exists(OutputFile))
            QFile::remove(OutputFile);
        AddLogAndSeqTypeArgs();
        ReportParameters();
        if (OnStatus)
            OnStatus(QStringLiteral("Status"),
                     QStringLiteral("Initializing MUSCLE (may take a while)"));
        RunProcess();
    } catch (const std::exception &e) {
        Messages << QStringLiteral(
                        "Error in the Application Linker during the Execute command. Error is: ") +
                        QString::fromLocal8Bit(e.what());
    }
}

// Finds the fields by their marks. "00:00:01  22 MB(2%)  Iter   1  100.00% Root alignment" gives
// 22 MB, 2 percent memory, iteration 1, 100 percent done and the status "Root alignment". After a
// false return AResult may be partly filled.
bool TMuscleLink::ParseProgressLine(const QString &ALine, TMuscleProgressLine &AResult)
{
    const QString line = ALine.trimmed();
    bool ok = false;
    // The blank after the sign matters: the memory share is followed by a bracket, so this finds
    // the percentage done. The six characters before it are the number, and a position below 6
    // also covers a missing mark.
    const qsizetype pct = line.indexOf(QLatin1String("% "));
    if (pct < 6)
        return false;
    AResult.PercentDone = line.mid(pct - 6, 6).trimmed().toDouble(&ok);
    if (!ok)
        return false;
    const qsizetype open = line.indexOf(QLatin1Char('('));
    const qsizetype firstPct = line.indexOf(QLatin1Char('%'));
    if (open < 0 || firstPct < open)
        return false;
    AResult.MemoryPercent = line.mid(open + 1, firstPct - open - 1).trimmed().toInt(&ok);
    if (!ok)
        return false;
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    const qsizetype mb = line.indexOf(QLatin1String("MB"));
    if (blank < 0 || mb < blank + 1)
        return false;
    // Takes what lies between the first blank and the blank in front of "MB", hence the extra 1 in
    // the length.
    AResult.MemoryMB = line.mid(blank, mb - 1 - blank).trimmed().toInt(&ok);
    if (!ok)
        return false;
    // The aligner prints a negative memory share where it cannot read the
    // machine's memory, which moves every later column by one; the iteration
    // and the description are therefore read after their labels, where the
    // standard layout has them too.
    const qsizetype iter = line.indexOf(QLatin1String("Iter "));
    if (iter < 0)
        return false;
    AResult.Iteration = line.mid(iter + 5, 4).trimmed().toInt(&ok);
    if (!ok)
        return false;
    AResult.Status = line.mid(pct + 2);
    return true;
}

void TMuscleLink::ProcessOutput(const QString &AText)
{
    // The CR LF pair comes first in the pattern so that it counts as one break, not two. A lone CR
    // also ends a line.
    OutputLines = AText.trimmed().split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    TMuscleProgressLine parsed;
    QString found;
    // Reads from the end and stops at the first line that parses, so a chunk with many progress
    // lines reports just the newest. Unparsed lines after it are discarded, and the lines before
    // it stay in OutputLines.
    while (!OutputLines.isEmpty()) {
        const QString line = OutputLines.takeLast();
        if (ParseProgressLine(line, parsed)) {
            found = line;
            break;
        }
    }
    if (found.isNull())
        return;
    if (OnOutput)
        OnOutput(found);
    if (OnProgress)
        OnProgress(int(parsed.PercentDone));
    if (!OnStatus)
        return;
    // A share of 85 warns that 15% is left, while exactly 80 or a negative share gives no warning.
    if (parsed.MemoryPercent > 80)
        OnStatus(QStringLiteral("Warning"), QStringLiteral("Memory low, only ") +
                                                QString::number(100 - parsed.MemoryPercent) +
                                                QStringLiteral("% left"));
    OnStatus(QStringLiteral("Memory Used (MB)"), QString::number(parsed.MemoryMB));
    if (!parsed.Status.isEmpty())
        OnStatus(QStringLiteral("Status"), parsed.Status);
    OnStatus(QStringLiteral("Iteration:"), QString::number(parsed.Iteration));
}

// Starts from whether the output file exists and lets the log overrule that. An output file alone
// is not enough: without a readable, non-empty log the code becomes 6.
void TMuscleLink::CheckLogFile()
{
    ResultCode = QFileInfo::exists(OutputFile) ? 0 : 1;
    QStringList lines;
    try {
        int waited = 0;
        while (!QFileInfo::exists(LogFile)) {
            // With the default of 5000 the loop sleeps 251 times, 20 ms each, before it gives up
            // at 5020.
            if (waited > LogWaitMs)
                throw EVexaError(QStringLiteral("Muscle did not produce a log file"));
            QThread::msleep(20);
            waited += 20;
        }
        QFile file(LogFile);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(file.errorString());
        const QString text = QString::fromLocal8Bit(file.readAll());
        lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        // Trailing line ends leave empty entries, which would hide the closing line tested below.
        while (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
    } catch (const EVexaError &) {
        ResultCode = 6;
        return;
    }
    if (lines.isEmpty()) {
        ResultCode = 6;
        return;
    }
    const QString &last = lines.last();
    const QString all = lines.join(QLatin1Char('\n'));
    // Later tests overwrite earlier ones, so their order is the ranking: 5 beats 4, then 8, 2 and
    // 3. A log ending in "Alignment not completed" is first given 3 and then 2. The last three
    // tests search the whole log, so a fatal error counts even when the log closes with
    // "Finished". If no test applies, the 0 or 1 from the output file stands.
    if (!last.startsWith(QLatin1String("Finished")))
        ResultCode = 3;
    if (last.startsWith(QLatin1String("Alignment not completed")))
        ResultCode = 2;
    if (all.contains(QLatin1String("Fatal error")))
        ResultCode = 8;
    if (all.contains(QLatin1String("*** OUT OF MEMORY ***")))
        ResultCode = 4;
    if (all.contains(QLatin1String("*** Max MEMORY SPECIFIED EXCEEDED***")))
        ResultCode = 5;
}

QString TMuscleLink::ResultCodeMessage(int ACode)
{
    switch (ACode) {
    case 1:
        return QStringLiteral(
            "Error-Alignment Failed: MUSCLE application did not produce any output!");
    // CheckLogFile sets 2 but not 7 or 9; these share its text.
    case 2:
    case 7:
    case 9:
        return QStringLiteral(
            "Error-Alignment Failed: An error has occurred during the Alignment Process.");
    case 3:
        return QStringLiteral("Error-Alignment Failed: MUSCLE Log file did not end properly, "
                              "suggesting an unhandled exception.");
    case 4:
        return QStringLiteral(
            "Error-Alignment Failed: Computer reported lack of enough memory (RAM). Try freeing "
            "up memory by closing other programs and starting over.");
    case 5:
        return QStringLiteral(
            "Alignment failed. MUSCLE needs more memory than you specified. You can try to "
            "re-run the analysis and specify a higher value for max memory (MB)");
    case 6:
        return QStringLiteral("Error-Alignment Failed: No MUSCLE alignment log file was found.");
    case 8:
        return QStringLiteral("Error-Alignment Failed: MUSCLE has encountered a Fatal Exception.");
    default:
        return {};
    }
}

void TMuscleLink::FinishRun()
{
    FinishMuscleRun(*this);
}

void FinishMuscleRun(TMuscleLink &ALink)
{
    // A stopped run may have left no log, and checking would wait for it in vain. ResultCode is
    // left untouched.
    if (ALink.ExitCode != TAppLink::StopExitCode)
        ALink.CheckLogFile();
}

TMuscleLinkThread::TMuscleLinkThread(TRuntimeProgress *AProgress, QObject *AParent)
    : TVexaThread(AParent), FProgress(AProgress)
{
    // Without a progress object both the relay and the state stay null, and RunLink tests for
    // that. The state is shared, so its flags can be read even after the progress object is gone.
    if (FProgress) {
        FProgressState = FProgress->State();
        FRelay = std::make_unique<TThreadProgressRelay>(FProgress, this);
    }
}

TMuscleLinkThread::~TMuscleLinkThread()
{
    // The worker uses the relay and this object through the link's callbacks, so it has to end
    // before the members are destroyed.
    StopAndWait();
}

void TMuscleLinkThread::Execute()
{
    if (!Link) {
        Succeeded = false;
        Messages << QStringLiteral("MUSCLE application linker not initialized");
        RequestTermination();
        return;
    }
    Succeeded = RunLink();
}

// Returns true once Align has returned, which is not yet a successful alignment: Align keeps its
// own errors in the link's Messages, and the outcome is in the link's ResultCode. The callbacks
// stay set on the link afterwards.
bool TMuscleLinkThread::RunLink()
{
    try {
        TThreadProgressRelay *relay = FRelay.get();
        if (relay) {
            Link->OnCheckCancel = [relay](const QString &AText) {
                return relay->ReportCommandLine(AText);
            };
            Link->OnOutput = [relay](const QString &ALine) { relay->ReportCommandLine(ALine); };
            Link->OnStatus = [relay](const QString &AName, const QString &AValue) {
                relay->ReportStatus(AName, AValue);
            };
            Link->OnProgress = [relay](int APercent) { relay->ReportPercent(APercent); };
            TRuntimeProgress *progress = FProgress;
            std::shared_ptr<const TProgressState> state = FProgressState;
            QObject *context = relay;
            Link->OnParameters = [progress, state, context](const QStringList &AList) {
                // Queues the call to the relay's own thread, so the worker does not wait. The list
                // is captured by value because the one in ReportParameters is gone by the time the
                // call runs.
                QMetaObject::invokeMethod(
                    context,
                    [progress, state, AList] {
                        // Tested when the queued call runs, not when it is posted, since the
                        // progress object may have gone in between.
                        if (!state->Gone.load())
                            progress->AddAnalysisOptionsFromStrings(nullptr, AList);
                    },
                    Qt::QueuedConnection);
            };
        }
        std::shared_ptr<const TProgressState> state = FProgressState;
        // Either a termination request to the thread or the progress object's stop flag ends the
        // run; without a progress object only the first applies.
        Link->StopRequested = [this, state] {
            return Terminated() || (state && state->Stopped.load());
        };
        Link->Align();
        return true;
    } catch (const std::exception &e) {
        Messages << QStringLiteral("Failed to run application: ") +
                        QString::fromLocal8Bit(e.what());
        return false;
    }
}
