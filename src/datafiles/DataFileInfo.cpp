/*
 * Works out a data file's kind from its extension and takes in the user's answer about data type
 * and symbols. DataFileKindOf cuts off the extension, lower-cases it and walks KindRows until a
 * row matches, so the order of the rows decides between overlapping lists. InputDataOptionsReply
 * first stores the answer in the record through ApplyInputDataOptions and then picks the reader by
 * the data type and the file kind.
 */
#include "datafiles/DataFileInfo.h"

#include "datafiles/DataFileReading.h"
#include "datafiles/OpenDataFile.h"

#include <algorithm>

namespace {

struct TKindRow
{
    bool Exact; // equality with one of the names, else occurrence in the list
    const char *Text;
    TDataFileKind Kind;
};

// Tested in this order; the first that holds wins.
constexpr TKindRow KindRows[] = {
    {true, ".vas;.vasx", dfkAlignmentSession},
    {true, ".vts;.vtsx", dfkTreeSession},
    {true, ".vdsx", dfkDataSession},
    {false, "*.nwk;*.tre;*.dnd;*.ph;*.phb;*.newick", dfkNewick},
    {false, FastaExtensionList, dfkFasta},
    {true, ".vex;.vexa", dfkNative},
    {false, "*.phylip;*.phylip2", dfkPhylip},
    {false, NexusExtensionList, dfkNexus},
    {true, ".blast", dfkBlast},
    {false, "*.aln", dfkClustal},
    {false, "*.gcg", dfkGcg},
    {false, "*.pir", dfkPir},
    {false, "*.nbrf;*.nbr", dfkNbrf},
    {true, ".vao", dfkAnalysisOptions},
    {false, "*.msf", dfkMsf},
    {false, "*.ig", dfkIg},
    {false, "*.abi;*.ab1", dfkAbi},
    {false, "*.scf;", dfkScf},
    {false, "*.xml", dfkXml},
    {false, "*.txt;*.seq", dfkText},
    {false, "*.blast", dfkBlastList},
};

// Compares whole entries, so ".va" does not match ".vas;.vasx" as it would in a list searched by
// occurrence.
bool IsOneOf(const QString &AExtension, const char *ANames)
{
    for (const QString &name : QString::fromLatin1(ANames).split(QLatin1Char(';')))
        if (AExtension == name)
            return true;
    return false;
}

bool IsTrue(const QString &AText)
{
    return AText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

char FirstChar(const QString &AText)
{
    // 0 stands for a symbol that was not given; a character outside Latin-1 also gives 0.
    return AText.isEmpty() ? char(0) : AText[0].toLatin1();
}

} // namespace

QString FileExtensionOf(const QString &AFileName)
{
    const qsizetype dot = AFileName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        std::max(AFileName.lastIndexOf(QLatin1Char('/')), AFileName.lastIndexOf(QLatin1Char('\\')));
    // A dot before the last separator belongs to a folder: "/a.b/c" has none, while "/data/.vas"
    // gives ".vas" and "name." gives ".".
    if (dot < 0 || dot < slash)
        return QString();
    return AFileName.mid(dot);
}

bool ExtensionInList(const QString &AExtension, const char *APatternList)
{
    // The empty text occurs in every string, so without the first test a name with no extension
    // would match any list.
    return !AExtension.isEmpty() &&
           QString::fromLatin1(APatternList).contains(AExtension, Qt::CaseSensitive);
}

TDataFileKind DataFileKindOf(const QString &AFileName)
{
    // Both kinds of comparison regard case and the rows are in lower case.
    const QString ext = FileExtensionOf(AFileName).toLower();
    if (ext.isEmpty())
        return dfkUnknown;
    // ".ne" occurs in "*.newick" and so is Newick before the NEXUS row is reached; ".blast" stops
    // at its exact row, and ".bla" goes on to the last one.
    for (const TKindRow &row : KindRows)
        if (row.Exact ? IsOneOf(ext, row.Text) : ExtensionInList(ext, row.Text))
            return row.Kind;
    return dfkUnknown;
}

void TDataFileInfo::ApplyInputDataOptions(const QStringList &AArgs)
{
    if (!AArgs.isEmpty() && AArgs[0].contains(QLatin1String("RENDER_PROCESS_ERROR")))
        throw EVexaError(AArgs[0]);
    // Entries beyond the end of a short reply read as empty, which means false or no symbol.
    auto arg = [&AArgs](int i) { return i < AArgs.size() ? AArgs[i] : QString(); };
    DataType = snNoToken;
    // Should several choices be "true", the last test wins: distances over protein over
    // nucleotide.
    if (IsTrue(arg(9)))
        DataType = snNucleotide;
    if (IsTrue(arg(10)))
        DataType = snProtein;
    if (IsTrue(arg(11)))
        DataType = snDistance;
    switch (DataType) {
    case snNucleotide:
    case snProtein: {
        // Each group is missing, gap, identical: protein starts at 3 and so takes entries 3, 4 and
        // 5.
        const int first = DataType == snNucleotide ? 0 : 3;
        MissingSym = FirstChar(arg(first));
        GapSym = FirstChar(arg(first + 1));
        IdenticalSym = FirstChar(arg(first + 2));
        break;
    }
    case snDistance:
        MissingSym = FirstChar(arg(6));
        if (IsTrue(arg(7)))
            DataFormat = snLowerMatrix;
        else if (IsTrue(arg(8)))
            DataFormat = snUpperMatrix;
        break;
    default:
        throw EVexaError(QString::fromLatin1(UndeterminedDataTypeMessage));
    }
}

void TDataFileInfo::InputDataOptionsReply(const QStringList &AArgs)
{
    try {
        // Must come first, since the choice of reader below depends on the DataType it sets; if it
        // raises, no reader is called.
        ApplyInputDataOptions(AArgs);
        if (DataType == snDistance)
            ReadDistDataFile(FileName, true, DataType, DataFormat);
        else if (FileKind() == dfkFasta)
            ReadFastaDataFile(*this, true);
        else
            ReadSeqDataFile(FileName, true, DataType, DataFormat, MissingSym, IdenticalSym, GapSym,
                            ResumeOnReply());
    } catch (const EVexaError &E) {
        ShowOpenError(
            EVexaError(QStringLiteral("Oh no! VEXA failed to parse the input file: ") + E.message(),
                       E.helpContext()),
            FileName);
    }
}
