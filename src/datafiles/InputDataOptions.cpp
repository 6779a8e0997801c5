/*
 * Turns the choices of the input-data dialog into the forms its users need: a message when a
 * symbol is unfit, fields of a TDataFileInfo, or the twelve strings of a page reply. Distance data
 * takes its own path through all three, since it has a matrix layout instead of gap and identical
 * symbols. Two free functions serve the step before the dialog: one guesses the data type of a
 * FASTA file from its letters, the other builds the request that opens the page on a matching tab.
 */
#include "datafiles/InputDataOptions.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/LexSeq.h"

#include <QFile>
#include <QTextStream>

QString TInputDataOptions::ValidateSymbols(TSnTokenCode ADataType, const QString &AGap,
                                           const QString &AMissing, const QString &AIdentical)
{
    auto valid = [ADataType](const QString &AText) {
        return IsValidSpecialSymbol(First(AText), ADataType);
    };
    // The checks do not stop at the first failure, and a later one overwrites the message. With A
    // as both gap and missing symbol for nucleotides, two invalid-symbol messages are set and then
    // replaced by the one about different symbols.
    QString message;
    if (!valid(AGap))
        message = QStringLiteral("Invalid alignment gap symbol: ") + AGap;
    if (!valid(AMissing))
        message = QStringLiteral("Invalid Missing data symbol: ") + AMissing;
    if (!valid(AIdentical))
        message = QStringLiteral("Invalid identical symbol: ") + AIdentical;
    const char g = First(AGap), m = First(AMissing), i = First(AIdentical);
    if (g == m || g == i || m == i)
        message = QStringLiteral("Three symbols must be different: ") + AGap + QLatin1Char(',') +
                  AMissing + QLatin1Char(',') + AIdentical;
    return message;
}

QString TInputDataOptions::CheckForOk() const
{
    if (DataType == snDistance)
        return QString();
    // Only the gap is trimmed here. A blank as missing or identical symbol passes these tests and
    // is refused by ValidateSymbols, as is a gap text that starts with a blank.
    if (GapText.trimmed().isEmpty())
        return QStringLiteral("Please provide a gap symbol");
    if (MissingText.isEmpty())
        return QStringLiteral("Please provide a missing data symbol");
    if (IdenticalText.isEmpty())
        return QStringLiteral("Please provide an identical data symbol");
    return ValidateSymbols(DataType, GapText.left(1), MissingText.left(1), IdenticalText.left(1));
}

void TInputDataOptions::ApplyTo(TDataFileInfo &AInfo) const
{
    AInfo.DataType = DataType;
    AInfo.DataFormat = DataType == snDistance ? GetDataFormat() : snNoToken;
    AInfo.MissingSym = GetMissingSym();
    AInfo.IdenticalSym = GetIdenticalSym();
    AInfo.GapSym = GetGapSym();
}

QStringList TInputDataOptions::ReplyArgs() const
{
    auto flag = [](bool AValue) {
        return AValue ? QStringLiteral("true") : QStringLiteral("false");
    };
    // The tabs not chosen answer what the page shows before anyone edits it.
    const TInputDataOptions untouched;
    QStringList args(12);
    // Slots 0 to 2 belong to nucleotides and 3 to 5 to proteins, each in the order missing, gap,
    // identical; slot 6 is the missing symbol of distances.
    for (int first : {0, 3}) {
        args[first] = untouched.MissingText;
        args[first + 1] = untouched.GapText;
        args[first + 2] = untouched.IdenticalText;
    }
    args[6] = untouched.MissingText;
    const int first = DataType == snProtein ? 3 : 0;
    if (DataType != snDistance) {
        args[first] = MissingText;
        args[first + 1] = GapText;
        args[first + 2] = IdenticalText;
    } else {
        args[6] = MissingText;
    }
    args[7] = flag(LowerLeftMatrix);
    args[8] = flag(!LowerLeftMatrix);
    args[9] = flag(DataType == snNucleotide);
    args[10] = flag(DataType == snProtein);
    args[11] = flag(DataType == snDistance);
    return args;
}

namespace {

// Counts residue letters of sequence lines (not of name lines) until
// AMaxLetters; false once enough were seen.
class TResidueTally
{
public:
    explicit TResidueTally(int AMaxLetters) : FMax(AMaxLetters) {}
    bool Add(const QString &ALine)
    {
        if (ALine.startsWith(QLatin1Char('>')) || ALine.startsWith(QLatin1Char(';')))
            return true;
        for (const QChar c : ALine) {
            if (!c.isLetter())
                continue;
            ++FLetters;
            if (QStringLiteral("ACGTUNRYKMSWBDHVacgtunrykmswbdhv").contains(c))
                ++FNucleotides;
            // Tested after counting, so letter number FMax still enters the tally.
            if (FLetters >= FMax)
                return false;
        }
        return true;
    }
    TSnTokenCode Guess() const
    {
        // Without this test an empty tally would pass the comparison below as 0 >= 0 and be called
        // nucleotide.
        if (FLetters == 0)
            return snNoToken;
        // Nine in ten without a division: 90 of 100 letters give 900 >= 900, nucleotide; 89 give
        // 890, protein.
        return FNucleotides * 10 >= FLetters * 9 ? snNucleotide : snProtein;
    }

private:
    int FMax;
    qint64 FLetters = 0, FNucleotides = 0;
};

} // namespace

TSnTokenCode GuessFastaFileDataType(const QString &AFileName, int AMaxLetters)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return snNoToken;
    TResidueTally tally(AMaxLetters);
    QTextStream in(&file);
    QString line;
    while (in.readLineInto(&line))
        if (!tally.Add(line))
            break;
    return tally.Guess();
}

THtmlOptionsPageRequest InputDataOptionsPageRequest(TSnTokenCode ADataType)
{
    THtmlOptionsPageRequest request;
    switch (ADataType) {
    case snNucleotide:
        request.Script = QStringLiteral("vexaSelectTab('nucleotide_sequence_li');");
        break;
    case snProtein:
        request.Script = QStringLiteral("vexaSelectTab('protein_sequence_li');");
        break;
    case snDistance:
        request.Script = QStringLiteral("vexaSelectTab('pairwise_distance_li');");
        break;
    default:
        break;
    }
    request.Page = QLatin1String(InputDataOptionsPage::PageFile);
    request.DomProcedure = QLatin1String(InputDataOptionsPage::TaskName);
    request.Caption = QLatin1String(InputDataOptionsPage::Caption);
    request.Width = InputDataOptionsPage::Width;
    request.Height = InputDataOptionsPage::Height;
    request.HelpContext = TInputDataOptions::HelpContext;
    return request;
}
