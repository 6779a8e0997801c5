/*
 * Turns a file name, or lines already in memory, into an open data set. The extension picks a
 * route, the file is checked, and the reader of that route takes over. Native text is read in two
 * passes: GetDataFileInfo first settles the data type, layout and symbols, then a lexer reads the
 * text again and a Build function stores the result. The lexer has to be opened, read its header,
 * take the given format and read its data in that order. The Read functions show the text where
 * reading stopped and throw; OpenNativeDataFile and OpenSequenceDataFromStrings catch that and
 * report it with ShowOpenError.
 */
#include "datafiles/OpenDataFile.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataFileRoutes.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/DataSetBuilders.h"
#include "datafiles/LexDist.h"
#include "datafiles/LexSeq.h"
#include "datafiles/ProcessInputData.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/TextFileIO.h"
#include "foundation/UserQuestions.h"

#include <QFile>
#include <QFileInfo>
#include <new>

namespace {

const char *ReadingCaption = "Reading Input Data File";

// Hands the lexer the progress window and the address of its stop flag, so AProgress must live as
// long as the lexer reads. Without a progress window the lexer simply runs unattended.
void AttachProgress(TTokenizer &ALexer, TRuntimeProgress *AProgress)
{
    if (!AProgress)
        return;
    ALexer.SetProgressBar(AProgress);
    ALexer.SetStopButton(&AProgress->GetStopFlag());
}

// Makes a lexer that has its keywords and a way to ask questions but no input yet; the callers
// open a file or lines on it. Any answer other than Yes counts as a no.
std::unique_ptr<TLexSeq> NewSeqLexer()
{
    auto lexer = std::make_unique<TLexSeq>();
    lexer->UseDefaultKeywords();
    lexer->SetAskYesNo([](const QString &, const QString &AMessage) {
        return UserQuestions().AskYesNo(AMessage) == TQuestionAnswer::Yes;
    });
    return lexer;
}

// The given answer reaches the lexer when the text has no format command; a
// command without a data type still takes the given data type.
void UseGiven(TTokenizer &ALexer, bool AUseGiven, TSnTokenCode ADataType, TSnTokenCode ADataFormat)
{
    if (!AUseGiven)
        return;
    // FormatSeen means something only after ReadHeader, so this must not run earlier. Given
    // nucleotide data, a text without a format command takes both the type and the layout, while a
    // text whose command names a layout but no type keeps its layout and takes just the type.
    if (!ALexer.FormatSeen()) {
        ALexer.SetDataType(ADataType);
        ALexer.SetDataFormat(ADataFormat);
    } else if (ALexer.DataType() == snNoToken) {
        ALexer.SetDataType(ADataType);
    }
}

// The part shared by files and lines, run on a lexer that is already open. The given format goes
// in between ReadHeader and ReadSeqData, because before the header it is not known whether the
// text has its own command, and after the data it would come too late. Failures pass through to
// the caller, which hides the progress window.
void ReadSeqDataWithLexer(TLexSeq &ALexer, TRuntimeProgress &AProgress, bool AUseGiven,
                          TSnTokenCode ADataType, TSnTokenCode ADataFormat, char AMissing,
                          char AIdentical, char AGap, bool ACreateExplorers)
{
    ALexer.ReadHeader();
    if (AUseGiven)
        ApplyGivenFormat(ALexer, ADataType, ADataFormat, AMissing, AIdentical, AGap);
    AProgress.UpdateRunStatusInfo(QStringLiteral("Status"),
                                  QStringLiteral("Reading sequence data"));
    // Pending events are handled here so that the new status can appear before the long read
    // begins.
    AProgress.ProcessMessages();
    ALexer.ReadSeqData();
    AProgress.UpdateRunStatusInfo(QStringLiteral("Status"), QStringLiteral("Storing information"));
    AProgress.ProcessMessages();
    BuildSeqDataFromLexer(ALexer, &AProgress, ACreateExplorers);
    AProgress.Hide();
}

// Runs ARead; any failure comes back as EVexaError with its message, after
// AShowText has shown the text where reading stopped.
template <typename TRead, typename TShow>
void ReadShowingFailure(const QString &AFileName, TRead ARead, TShow AShowText)
{
    // Whatever ARead throws of these types leaves as a plain EVexaError, so callers need only one
    // handler. Message and help context are carried over.
    try {
        ARead();
    } catch (const EParserError &E) {
        // By now ARead has been unwound: the position saved by its inner handler is set and its
        // lexer is gone, so the text can be shown.
        AShowText();
        throw EVexaError(E.message(), E.helpContext());
    } catch (const EVexaError &E) {
        AShowText();
        throw EVexaError(E.message(), E.helpContext());
    } catch (const std::bad_alloc &) {
        // The text is not shown after a memory failure, since loading it into an editor would take
        // still more memory.
        throw EVexaError(OutOfMemoryMessage(AFileName));
    }
}

// Passes on the tree explorer's own answer. With no explorer registered the user gets a message
// and the result is false, so OpenDataFile leaves the active file name alone.
bool OpenTreeSession(const QString &AFileName)
{
    if (ITreeExplorerWindows *trees = DataOpenHooks().TreeExplorer)
        return trees->OpenTreeFileInExplorer(AFileName);
    ShowOpenError(EVexaError(QStringLiteral(
                      "Tree session files cannot be opened here: no tree explorer is available.")),
                  AFileName);
    return false;
}

} // namespace

// Judges by the extension alone and does not touch the file. Session extensions are compared in
// lower case, so ".VDSX" is a data session too. Whatever matches nothing is Native, which means
// that a file with an unknown extension still gets the checks for text.
TDataFileRoute DataFileRouteOf(const QString &AFileName)
{
    const QString ext = FileExtensionOf(AFileName);
    const QString lower = ext.toLower();
    if (lower == QLatin1String(".vdsx"))
        return TDataFileRoute::DataSession;
    if (lower == QLatin1String(".vts") || lower == QLatin1String(".vtsx"))
        return TDataFileRoute::TreeSession;
    if (lower == QLatin1String(".vas") || lower == QLatin1String(".vasx"))
        return TDataFileRoute::AlignmentSession;
    if (ExtensionInList(ext, FastaExtensionList))
        return TDataFileRoute::Fasta;
    if (ExtensionInList(ext, NexusExtensionList))
        return TDataFileRoute::Nexus;
    return TDataFileRoute::Native;
}

// Throws EVexaError for the first test that fails. The order gives each case its own message:
// missing, not a plain file, cannot be opened, empty. Session files stop there because they hold
// binary data; text files are also tested for size in memory and for content.
void CheckDataFileReadable(const QString &AFileName, bool AIsText)
{
    QFile file(AFileName);
    if (!QFileInfo::exists(AFileName))
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" does not exist."));
    // Opening a named pipe would wait for a writer that may never come.
    if (!QFileInfo(AFileName).isFile())
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is not a plain file but a folder, a named pipe, a "
                                        "device or a socket, so it cannot be read as data."));
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file ") + AFileName + QStringLiteral(": ") +
                         file.errorString());
    if (file.size() == 0)
        throw EVexaError(QStringLiteral("The file ") + AFileName + QStringLiteral(" is empty."));
    if (!AIsText)
        return;
    // Text readers hold the file and the data set at once.
    CheckFileFitsInMemory(AFileName, 2.0);
    // Only the first 65536 bytes are examined. UTF-16 is tested before the zero byte, because
    // plain letters in UTF-16 contain zero bytes and such a file would otherwise be called binary.
    const QByteArray head = file.read(65536);
    RefuseUtf16Text(AFileName, head);
    // The index counts from 0 and the message from 1: a zero in the fourth byte gives 3 here and
    // "byte 4" in the text.
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        throw EVexaError(
            QStringLiteral("The file ") + AFileName +
            QStringLiteral(" is not a text file: it holds binary data (a zero byte at byte %1).")
                .arg(zero + 1));
}

bool OpenDataFile(const QString &AFileName, bool ACreateExplorers)
{
    const TDataFileRoute route = DataFileRouteOf(AFileName);
    try {
        // Only the three text routes ask for the text checks; a session file would be refused for
        // its zero bytes.
        CheckDataFileReadable(AFileName, route == TDataFileRoute::Fasta ||
                                             route == TDataFileRoute::Nexus ||
                                             route == TDataFileRoute::Native);
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
        return false;
    }
    bool opened = false;
    // ACreateExplorers is passed on to the text routes only.
    switch (route) {
    case TDataFileRoute::DataSession:
        opened = ReadDataSessionFile(AFileName);
        break;
    case TDataFileRoute::TreeSession:
        opened = OpenTreeSession(AFileName);
        break;
    case TDataFileRoute::AlignmentSession:
        opened = OpenAlignmentSessionAsData(AFileName);
        break;
    case TDataFileRoute::Fasta:
        // This is false even when all goes well, since the options page reads the file later, so
        // the active file name is not set from here.
        opened = OpenFastaDataFile(AFileName, ACreateExplorers);
        break;
    case TDataFileRoute::Nexus:
        opened = OpenNexusDataFile(AFileName, ACreateExplorers);
        break;
    case TDataFileRoute::Native:
        opened = OpenNativeDataFile(AFileName, ACreateExplorers);
        break;
    }
    // The main window keeps the folder of the file for the next open dialog;
    // the process's working folder is left alone, since workers share it.
    if (opened && DataOpenHooks().MainWindow)
        DataOpenHooks().MainWindow->SetActiveDataFileName(AFileName);
    return opened;
}

// The first pass finds out what the file holds, and the second reads it again with the matching
// reader, which is told what the first one found.
bool OpenNativeDataFile(const QString &AFileName, bool ACreateExplorers)
{
    std::shared_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfo(AFileName, true);
    } catch (const EAbort &) {
        // An abort or a parser error ends the opening with no message from this function; other
        // errors are reported.
        return false;
    } catch (const EParserError &) {
        return false;
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
        return false;
    }
    try {
        // The readers return true or throw, so a failed read goes to the handler below and not
        // through the return. An undetermined type is thrown as well, to be reported in the same
        // way.
        switch (info->DataType) {
        case snNucleotide:
        case snProtein:
            return ReadSeqDataFile(AFileName, true, info->DataType, info->DataFormat,
                                   info->MissingSym, info->IdenticalSym, info->GapSym,
                                   ACreateExplorers);
        case snDistance:
            return ReadDistDataFile(AFileName, true, info->DataType, info->DataFormat);
        default:
            throw EVexaError(QString::fromLatin1(UndeterminedDataTypeMessage));
        }
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
    }
    return false;
}

// The caller owns the lexer and must keep AProgress alive while it is used.
std::unique_ptr<TLexSeq> CreateSeqFileLexer(const QString &AFileName, TRuntimeProgress *AProgress)
{
    auto lexer = NewSeqLexer();
    lexer->OpenFile(AFileName);
    AttachProgress(*lexer, AProgress);
    return lexer;
}

// Differs from CreateSeqFileLexer only in the source it opens, so keywords, questions and stop
// handling are the same for both.
std::unique_ptr<TLexSeq> CreateSeqStringsLexer(const QStringList &ALines,
                                               TRuntimeProgress *AProgress)
{
    auto lexer = NewSeqLexer();
    lexer->OpenStrings(ALines);
    AttachProgress(*lexer, AProgress);
    return lexer;
}

// The result is true or an exception, never false.
bool ReadSeqDataFile(const QString &AFileName, bool AUseGiven, TSnTokenCode ADataType,
                     TSnTokenCode ADataFormat, char AMissing, char AIdentical, char AGap,
                     bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QLatin1String(ReadingCaption), AFileName,
                                       QStringLiteral("Reading header"));
    std::unique_ptr<TLexSeq> lexer;
    // These carry the place of the failure from the inner handler to the editor. They stay 0 when
    // the file could not even be opened by the lexer.
    int line = 0, column = 0;
    ReadShowingFailure(
        AFileName,
        [&] {
            // Made outside the inner try, because the handler there uses the lexer, which is still
            // null if this call throws.
            lexer = CreateSeqFileLexer(AFileName, progress.get());
            try {
                ReadSeqDataWithLexer(*lexer, *progress, AUseGiven, ADataType, ADataFormat, AMissing,
                                     AIdentical, AGap, ACreateExplorers);
            } catch (...) {
                // The position has to be read before the reset destroys the lexer. As the lexer is
                // declared outside the lambda, unwinding alone would not release it before the
                // editor shows the same file.
                line = lexer->SourceLineNo();
                column = lexer->SourceColumn();
                lexer.reset();
                progress->Hide();
                throw;
            }
        },
        [&] { ShowFileInTextEditor(AFileName, line, column); });
    return true;
}

// Works like ReadSeqDataFile, but keeps no position: on failure the editor gets all the lines
// under a title.
bool ReadSeqDataStrings(const QStringList &ALines, bool AUseGiven, TSnTokenCode ADataType,
                        TSnTokenCode ADataFormat, char AMissing, char AIdentical, char AGap,
                        bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QLatin1String(ReadingCaption), QString(),
                                       QStringLiteral("Reading header"));
    ReadShowingFailure(
        QStringLiteral("Sequence Data"),
        [&] {
            auto lexer = CreateSeqStringsLexer(ALines, progress.get());
            try {
                ReadSeqDataWithLexer(*lexer, *progress, AUseGiven, ADataType, ADataFormat, AMissing,
                                     AIdentical, AGap, ACreateExplorers);
            } catch (...) {
                progress->Hide();
                throw;
            }
        },
        [&] { ShowStringsInTextEditor(ALines, QStringLiteral("Sequence Data")); });
    return true;
}

bool ReadDistDataFile(const QString &AFileName, bool AUseGiven, TSnTokenCode ADataType,
                      TSnTokenCode ADataFormat)
{
    auto progress = NewReadingProgress(QLatin1String(ReadingCaption), AFileName,
                                       QStringLiteral("Reading header"));
    int line = 0, column = 0;
    ReadShowingFailure(
        AFileName,
        [&] {
            TLexDist lexer;
            try {
                // Set whatever AUseGiven says; after the header UseGiven applies them again only
                // if it is true.
                lexer.SetDataType(ADataType);
                lexer.SetDataFormat(ADataFormat);
                lexer.UseDefaultKeywords();
                lexer.OpenFile(AFileName);
                AttachProgress(lexer, progress.get());
                lexer.ReadHeader();
                UseGiven(lexer, AUseGiven, ADataType, ADataFormat);
                progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                              QStringLiteral("Reading distance matrix"));
                lexer.ReadDistances();
                progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                              QStringLiteral("Data read"));
                progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                              QStringLiteral("Storing information"));
                progress->ProcessMessages();
                BuildDistDataFromLexer(lexer, progress.get());
                progress->Hide();
            } catch (...) {
                // The lexer is local to the lambda, so its position is copied out before unwinding
                // destroys it.
                line = lexer.SourceLineNo();
                column = lexer.SourceColumn();
                progress->Hide();
                throw;
            }
        },
        [&] { ShowFileInTextEditor(AFileName, line, column); });
    return true;
}

// Runs the two passes of OpenNativeDataFile on lines in memory. The caller gets no result: success
// is a new open data set, and a failed read is a message.
void OpenSequenceDataFromStrings(const QStringList &ALines, bool ACreateExplorers,
                                 const QString &AFileName)
{
    std::shared_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfoFromStrings(ALines, AFileName);
    } catch (const EAbort &) {
        return;
    } catch (const EParserError &) {
        return;
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
        return;
    }
    try {
        switch (info->DataType) {
        case snNucleotide:
        case snProtein:
            ReadSeqDataStrings(ALines, true, info->DataType, info->DataFormat, info->MissingSym,
                               info->IdenticalSym, info->GapSym, ACreateExplorers);
            break;
        case snDistance:
            // Nothing is built for distance text: should this call return, the default case below
            // throws.
            RaiseErrorMessage(ErrorCodeNotActivated,
                              QStringLiteral("Selected option is not yet activated."), true);
        default:
            throw EVexaError(QString::fromLatin1(UndeterminedDataTypeMessage));
        }
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
    }
}

void ApplyGivenFormat(TLexSeq &ALexer, TSnTokenCode ADataType, TSnTokenCode ADataFormat,
                      char AMissing, char AIdentical, char AGap)
{
    // Taken before UseGiven, so that the choice below rests on what the header said.
    const bool hadFormat = ALexer.FormatSeen();
    UseGiven(ALexer, true, ADataType, ADataFormat);
    // With a format command in the text the symbols stay as they are. Without one, each given
    // symbol other than 0 replaces the lexer's: AGap '-', AMissing 0 and AIdentical '.' set the
    // first and last and keep the lexer's missing symbol. Mind the order, gap before missing
    // before identical, which differs from the parameters of this function.
    if (!hadFormat)
        ALexer.SetSymbols(AGap ? AGap : ALexer.GapSym(), AMissing ? AMissing : ALexer.MissingSym(),
                          AIdentical ? AIdentical : ALexer.IdenticalSym());
}
