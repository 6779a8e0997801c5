/*
 * Loads a sequence alignment file into a list of sequences, either at once or after an input-data
 * page has answered. LoadFile makes a fresh file info, and CheckFormat fills it from the file's
 * own format command or hands it to the page. With the options known, DoLoadFile runs the lexer
 * through header, options and data, and TransferToSeqData copies the result into the loader. When
 * the page is used, LoadFile returns false and OnInputDataOptionsDone takes up the load. Silent
 * loaders never ask: their errors are thrown to the caller instead of shown.
 */
#include "datafiles/VexaAlignmentFileLoader.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/InputDataOptions.h"
#include "datafiles/LexSeq.h"
#include "datafiles/OpenDataFile.h"
#include "datafiles/ProcessInputData.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaVersion.h"

// The file info handed to the input-data page: its answer comes back to the
// loader that asked, as long as that loader still exists.
class TLoaderFileInfo : public TDataFileInfo
{
public:
    TLoaderFileInfo(const QString &AFileName, TVexaAlignmentFileLoader *ALoader)
        : TDataFileInfo(AFileName), Loader(ALoader)
    {
    }
    void InputDataOptionsReply(const QStringList &AArgs) override
    {
        if (Loader)
            Loader->OnInputDataOptionsDone(AArgs);
    }
    // Not owned. The loader sets it to null on destruction and at the start of the next LoadFile,
    // so a late reply finds null and is dropped.
    TVexaAlignmentFileLoader *Loader;
};

TVexaAlignmentFileLoader::TVexaAlignmentFileLoader(const QString &AFileName, bool AShowProgress)
    : TAlignmentFileLoader(AFileName, AShowProgress)
{
}

TVexaAlignmentFileLoader::~TVexaAlignmentFileLoader()
{
    // The page may share ownership of the info and outlive this loader, so the back pointer has to
    // be cut here.
    if (FDataFileInfo)
        FDataFileInfo->Loader = nullptr;
}

const TDataFileInfo *TVexaAlignmentFileLoader::DataFileInfo() const
{
    // Null until LoadFile has run for the first time.
    return FDataFileInfo.get();
}

QString TVexaAlignmentFileLoader::NoFormatMessage(const QString &AFileName)
{
    return QStringLiteral("The file ") + AFileName +
           QStringLiteral(" has no !Format command that names its data type (for example \"!Format "
                          "DataType=DNA;\"), "
                          "so it cannot be read without asking for the input data options");
}

bool TVexaAlignmentFileLoader::IsNucleotide() const
{
    return FIsNuc;
}

bool TVexaAlignmentFileLoader::GetSpecialSymbols(char &AGap, char &AIdentical, char &AMissing) const
{
    AGap = FGap;
    AIdentical = FIdentical;
    AMissing = FMissing;
    return true;
}

// False means failure, abort or a question put to the page; in the last case the load may still
// complete later through OnInputDataOptionsDone.
bool TVexaAlignmentFileLoader::LoadFile()
{
    // Cuts off the info of an earlier load, so that an answer still due for it cannot start a
    // second read with old options.
    if (FDataFileInfo)
        FDataFileInfo->Loader = nullptr;
    FDataFileInfo = std::make_shared<TLoaderFileInfo>(FFileName, this);
    try {
        if (!CheckFormat())
            return false;
    } catch (const EAbort &) {
        return false;
    } catch (const EParserError &) {
        // EParserError derives from EVexaError, so this handler must stand before the next one to
        // be reached.
        if (FSilent)
            throw;
        return false;
    } catch (const EVexaError &E) {
        if (FSilent)
            throw;
        ShowExceptionMessage(E);
        return false;
    }
    return DoLoadFile();
}

// Returns true when the file names its own data format and reading can go on directly, false when
// the page was asked.
bool TVexaAlignmentFileLoader::CheckFormat()
{
    switch (FDataFileInfo->FileKind()) {
    case dfkNative: {
        const TFormatScan scan = ScanFormatCommand(FFileName);
        if (scan.Found) {
            FDataFileInfo->DataType = DataTypeFromString(scan.DataType);
            // Only the first character of each symbol counts, and a symbol left out gets its
            // default: "?" for missing, "." for identical, "-" for gap.
            FDataFileInfo->MissingSym = scan.Missing.isEmpty() ? '?' : scan.Missing[0].toLatin1();
            FDataFileInfo->IdenticalSym =
                scan.Identical.isEmpty() ? '.' : scan.Identical[0].toLatin1();
            FDataFileInfo->GapSym = scan.Gap.isEmpty() ? '-' : scan.Gap[0].toLatin1();
            FDataFileInfo->SetResumeOnReply(false);
            return true;
        }
        if (FSilent)
            throw EVexaError(NoFormatMessage(FFileName));
        return AskInputDataOptions();
    }
    case dfkFasta:
    case dfkNexus:
        if (FSilent)
            throw EVexaError(NoFormatMessage(FFileName));
        return AskInputDataOptions();
    default:
        throw EVexaError(QStringLiteral("Invalid data file format specified"));
    }
}

bool TVexaAlignmentFileLoader::AskInputDataOptions()
{
    IInputDataOptionsPage *page = DataOpenHooks().OptionsPage;
    if (!page || !page->ShowInputDataOptions(FDataFileInfo))
        throw EVexaError(
            page ? QStringLiteral("Oh no! An error occurred when setting up the input data options")
                 : NoInputDataOptionsWindowMessage());
    // False even if the answer arrived during the call above, since that reply has already run the
    // load itself and LoadFile must not read the file again.
    return false;
}

// Takes the page's answer by position: 0 to 2 are the nucleotide symbols for missing, gap and
// identical, 3 to 5 the same for protein, and 9 to 11 the flags for nucleotide, protein and
// distance. Entries absent from a short list read as empty strings. Errors in the options are
// thrown to whoever delivers the reply.
void TVexaAlignmentFileLoader::OnInputDataOptionsDone(const QStringList &AArgs)
{
    if (!AArgs.isEmpty() && AArgs[0].contains(QStringLiteral("RENDER_PROCESS_ERROR")))
        ShowWarningMessage(QStringLiteral("Oh no! VEXA has encountered an error: ") + AArgs[0]);
    TInputDataOptions options;
    const bool nuc = AArgs.value(9).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    const bool prot = AArgs.value(10).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    const bool dist = AArgs.value(11).compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0;
    // Distance outranks protein, and protein outranks nucleotide. With flags 9 and 10 both "true"
    // the type is snProtein, first becomes 3, and the gap symbol is taken from entry 4.
    const TSnTokenCode type = dist ? snDistance : prot ? snProtein : nuc ? snNucleotide : snNoToken;
    if (type != snNucleotide && type != snProtein)
        throw EVexaError(QLatin1String(UndeterminedDataTypeMessage));
    const int first = type == snNucleotide ? 0 : 3;
    // The page's symbols are checked as the dialog checks them.
    const QString problem = TInputDataOptions::ValidateSymbols(
        type, AArgs.value(first + 1), AArgs.value(first), AArgs.value(first + 2));
    if (!problem.isEmpty())
        throw EVexaError(problem);
    FDataFileInfo->DataType = type;
    FDataFileInfo->MissingSym =
        AArgs.value(first).isEmpty() ? '?' : AArgs.value(first)[0].toLatin1();
    FDataFileInfo->GapSym =
        AArgs.value(first + 1).isEmpty() ? '-' : AArgs.value(first + 1)[0].toLatin1();
    FDataFileInfo->IdenticalSym =
        AArgs.value(first + 2).isEmpty() ? '.' : AArgs.value(first + 2)[0].toLatin1();
    FDataFileInfo->SetResumeOnReply(true);
    // The caller of LoadFile got false earlier, so success on this path is reported through the
    // callback.
    if (DoLoadFile() && OnLoadComplete)
        OnLoadComplete(*this);
}

bool TVexaAlignmentFileLoader::DoLoadFile()
{
    // Declared outside the try block so that the handler can still ask it where reading stopped.
    std::unique_ptr<TLexSeq> lexer;
    TRuntimeProgress *progress = FProgress.get();
    auto status = [progress](const QString &AText) {
        if (progress) {
            progress->UpdateRunStatusInfo(QStringLiteral("Status"), AText);
            progress->ProcessMessages();
        }
    };
    try {
        if (progress) {
            progress->SetCaption(WindowCaptionPrefix() +
                                 QStringLiteral(": Reading Input Data File"));
            progress->UpdateRunStatusInfo(QStringLiteral("Data file"), FFileName);
            progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                          QStringLiteral("Reading header"));
            progress->HideAnalysisOptions();
            progress->Show();
            progress->ProcessMessages();
        }
        lexer = CreateSeqFileLexer(FFileName, progress);
        lexer->ReadHeader();
        const TDataFileInfo &info = *FDataFileInfo;
        // The options go in between header and data: after ReadHeader has taken what the file
        // states, and before ReadSeqData needs the type and symbols.
        ApplyGivenFormat(*lexer, info.DataType, info.DataFormat, info.MissingSym, info.IdenticalSym,
                         info.GapSym);
        status(QStringLiteral("Reading sequence data"));
        lexer->ReadSeqData();
        status(QStringLiteral("Storing information"));
        TransferToSeqData(*lexer);
        if (progress)
            progress->Hide();
        return true;
    } catch (const EVexaError &E) {
        // The position must be fetched before the lexer is destroyed. It is zero-based, and stays
        // 0, 0 when creating the lexer itself failed.
        const int line = lexer ? lexer->SourceLineNo() : 0;
        const int column = lexer ? lexer->SourceColumn() : 0;
        lexer.reset();
        if (progress)
            progress->Hide();
        // Rethrows the original exception, keeping its type and any line and column it carries.
        if (FSilent)
            throw;
        ShowFileInTextEditor(FFileName, line, column);
        ShowExceptionMessage(EVexaError(MessageWithFile(E.message(), FFileName), E.helpContext()));
        return false;
    }
}

void TVexaAlignmentFileLoader::TransferToSeqData(TLexSeq &ALexer)
{
    FIsNuc = ALexer.DataType() == snNucleotide;
    FGap = ALexer.GapSym();
    FIdentical = ALexer.IdenticalSym();
    FMissing = ALexer.MissingSym();
    // The list is filled locally and moved into the member at the end, so an exception on the way
    // leaves the previous list in place.
    auto list = std::make_unique<TSequenceList>();
    list->IsNuc = FIsNuc;
    list->Title = ALexer.Title();
    for (int i = 0; i < ALexer.NTaxa(); ++i) {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = ALexer.GetOtuName(i);
        seq->GroupName = ALexer.GetGroupName(i);
        seq->SpName = ALexer.GetSpeciesName(i);
        seq->PopName = ALexer.GetPopulationName(i);
        // Latin-1 maps each byte to exactly one character, so site positions and the sequence
        // length are unchanged.
        seq->SetRawText(QString::fromLatin1(ALexer.GetSequence(i)));
        list->Add(std::move(seq));
    }
    FSequenceList = std::move(list);
    FSeqData.reset();
    // A silent load builds a private list for its caller; only the explorer's
    // own load names the active file to the main window.
    if (!FSilent) {
        if (IDataOpenMainWindow *window = DataOpenHooks().MainWindow)
            window->SetActiveDataInfo(FFileName, ALexer.Title(), ALexer.Description(),
                                      ALexer.DataType());
    }
}
