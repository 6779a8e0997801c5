/*
 * Loads a FASTA alignment through TFastaParser and keeps the resulting sequence list. A failure is
 * rethrown in silent mode; otherwise the file is opened at the faulty line, the error is shown and
 * false is returned.
 */
#include "datafiles/FastaAlignmentLoader.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/FastaParser.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"

TFastaAlignmentLoader::TFastaAlignmentLoader(const QString &AFileName, const TDataFileInfo &AInfo,
                                             bool AShowProgress)
    : TAlignmentFileLoader(AFileName, AShowProgress), FFastaInfo(AInfo),
      FParser(std::make_unique<TFastaParser>(AInfo, AFileName))
{
}

TFastaAlignmentLoader::~TFastaAlignmentLoader() = default;

bool TFastaAlignmentLoader::IsNucleotide() const
{
    return FFastaInfo.DataType == snNucleotide;
}

// The answer is always true, because the symbols come from the file information given at
// construction.
bool TFastaAlignmentLoader::GetSpecialSymbols(char &AGap, char &AIdentical, char &AMissing) const
{
    AGap = FFastaInfo.GapSym;
    AIdentical = FFastaInfo.IdenticalSym;
    AMissing = FFastaInfo.MissingSym;
    return true;
}

bool TFastaAlignmentLoader::LoadFile()
{
    // A failed load that was not silent drops the parser, so a later attempt needs a new one.
    if (!FParser)
        FParser = std::make_unique<TFastaParser>(FFastaInfo, FFileName);
    try {
        if (!FParser->Parse())
            throw EVexaError(QStringLiteral("failed to parse fasta file: ") + FFileName);
        FSequenceList = FParser->TakeSequenceList();
        FSeqData.reset();
        if (!FSilent) {
            if (IDataOpenMainWindow *window = DataOpenHooks().MainWindow)
                window->SetActiveDataInfo(FFileName, QString(), QString(), FFastaInfo.DataType);
        }
        return true;
    } catch (const EVexaError &E) {
        // Read before the parser is released below.
        const int line = FParser->Line();
        if (FSilent)
            throw EVexaError(MessageWithFile(E.message(), FFileName), E.helpContext());
        ShowFileInTextEditor(FFileName, line - 1, 0);
        FParser.reset();
        ShowExceptionMessage(EVexaError(MessageWithFile(E.message(), FFileName), E.helpContext()));
        return false;
    }
}
