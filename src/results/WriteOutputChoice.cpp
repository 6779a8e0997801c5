/*
 * Keeps the choices of an output prompt: format, save or display, sites, file name and folder. The
 * selection is an index into a list that may have been shortened, so it is turned into an export
 * type through the entry's text, whose place in the full list is also its row in the code table.
 * Entries are removed before PrepareToShow, which settles the selection and then adapts the file
 * name to it. The two problem checks change nothing and return a message, or an empty string when
 * they find no problem.
 */
#include "results/WriteOutputChoice.h"

#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"

#include <QDir>
#include <QFileInfo>

namespace {

// A row's position must equal the format's position in AllFormats, since the lookups use one index
// for both. A new format also needs the literal 5 raised in FormatOfCode and PrepareToShow.
struct TFormatCodes
{
    TExportType Display;
    TExportType Save;
};

// In list order: XLSX, XLS, ODS, CSV, TXT.
constexpr TFormatCodes FormatCodes[] = {
    {EXXlsxDisplay, EXXlsxFile}, {EXXlsDisplay, EXXlsFile},   {EXOdsDisplay, EXOdsFile},
    {EXCsvDisplay, EXCsvFile},   {EXTextDisplay, EXTextFile},
};

int FormatOfCode(TExportType AType)
{
    // Either code of a pair finds the row: EXCsvDisplay and EXCsvFile both give 3.
    for (int i = 0; i < 5; ++i)
        if (FormatCodes[i].Display == AType || FormatCodes[i].Save == AType)
            return i;
    return -1;
}

bool IsSaveCode(TExportType AType)
{
    const int f = FormatOfCode(AType);
    return f >= 0 && FormatCodes[f].Save == AType;
}

int LastDot(const QString &AName)
{
    const int dot = int(AName.lastIndexOf(u'.'));
    const int slash = int(AName.lastIndexOf(u'/'));
    // A dot inside a folder name does not start an extension: "a.b/c" has its dot at 1 and its
    // slash at 3, so the result is -1.
    return dot > slash ? dot : -1;
}

QString ExtensionOf(const QString &AName)
{
    const int dot = LastDot(AName);
    return dot < 0 ? QString() : AName.mid(dot);
}

QString WithDelimiter(const QString &AFolder)
{
    return AFolder.endsWith(u'/') ? AFolder : AFolder + u'/';
}

} // namespace

const QString TWriteOutputChoice::PleaseProvideName = QStringLiteral("please provide a name");

const QStringList &TWriteOutputChoice::AllFormats()
{
    static const QStringList formats = {QStringLiteral("XLSX: MS Excel workbook (2007+)"),
                                        QStringLiteral("XLS: MS Excel Workbook (all versions)"),
                                        QStringLiteral("ODS: Open/Libre Office Workbook"),
                                        QStringLiteral("CSV: Comma-Separated-Values"),
                                        QStringLiteral("TXT: Text File")};
    return formats;
}

const QStringList &TWriteOutputChoice::SiteChoices()
{
    static const QStringList choices = {QStringLiteral("Use all sites"),
                                        QStringLiteral("Use only highlighted sites"),
                                        QStringLiteral("Use only UNhighlighted sites")};
    return choices;
}

TWriteOutputChoice::TWriteOutputChoice()
{
    ResetFormatList();
    // The reset has just filled an empty list and left the selection at -1; 4 is the text entry of
    // the full list.
    FSelected = 4;
}

void TWriteOutputChoice::SetSelectedFormat(int AIndex)
{
    FSelected = AIndex >= 0 && AIndex < FFormats.size() ? AIndex : -1;
}

int TWriteOutputChoice::IndexOfFormat(TExportType AType) const
{
    if (AType == EXNone || AType == EXNoChoice || AType == EXFasta)
        throw EVexaError(QStringLiteral("invalid export type"));
    const int f = FormatOfCode(AType);
    // The row is translated through the text because removals shift the list: without XLS, CSV is
    // still row 3 but entry 2.
    return f < 0 ? -1 : int(FFormats.indexOf(AllFormats()[f]));
}

void TWriteOutputChoice::RemoveExportFormat(TExportType AType)
{
    const int index = IndexOfFormat(AType);
    if (index < 0)
        return;
    FFormats.removeAt(index);
    // Keeps the selection on its entry when one above it goes: selected 3 becomes 2 after entry 1
    // is removed. If the selected entry itself goes, the index stays and now names its successor.
    if (FSelected > index)
        --FSelected;
    // Applies when the selected entry was the last one. An emptied list ends at -1, where the loop
    // stops.
    while (FSelected >= FFormats.size())
        --FSelected;
}

void TWriteOutputChoice::ResetFormatList()
{
    // The text must be read before the list is refilled, because the same index may then name
    // another entry.
    const QString selected =
        FSelected >= 0 && FSelected < FFormats.size() ? FFormats[FSelected] : QString();
    FFormats = AllFormats();
    FSelected = selected.isEmpty() ? -1 : int(FFormats.indexOf(selected));
}

void TWriteOutputChoice::SelectFormat(TExportType ACode)
{
    const int index = IndexOfFormat(ACode);
    if (index < 0)
        return;
    // The index belongs to the list as it is now, so it is set before the reset, which carries it
    // over by text. A format not offered has already returned and leaves the save mode as it was.
    FSelected = index;
    ResetFormatList();
    SaveToDisk = IsSaveCode(ACode);
}

TExportType TWriteOutputChoice::ExportType() const
{
    if (FSelected < 0 || FSelected >= FFormats.size())
        return EXNoChoice;
    const int f = int(AllFormats().indexOf(FFormats[FSelected]));
    if (f < 0)
        return EXNoChoice;
    return SaveToDisk ? FormatCodes[f].Save : FormatCodes[f].Display;
}

QString TWriteOutputChoice::FormatExtension() const
{
    const TExportType type = ExportType();
    return type == EXNoChoice ? QString() : ExportTypeExtension(type);
}

void TWriteOutputChoice::ProposeFileName(const QString &AFileName, const QString &ADefaultFolder)
{
    const QString name = AFileName.trimmed();
    if (name.isEmpty())
        return;
    const int slash = int(name.lastIndexOf(u'/'));
    // Without a slash the index is -1 and the whole name is taken. "data/run.fas" gives the name
    // "run.txt" and the directory "data/".
    FileName = ReplacedFileExtension(name.mid(slash + 1), QStringLiteral(".txt"));
    Directory = slash >= 0 ? name.left(slash + 1) : WithDelimiter(ADefaultFolder);
}

void TWriteOutputChoice::FormatChanged()
{
    // The name shows the chosen format's extension in either mode, so that it
    // never proposes ".txt" for a workbook. A blank name is not given an
    // extension: it becomes "Result" below.
    if (!FormatExtension().isEmpty() && !FileName.trimmed().isEmpty() &&
        FileName != PleaseProvideName)
        FileName = ReplacedFileExtension(FileName, FormatExtension());
    if (FileName == PleaseProvideName)
        return;
    if (FileName.trimmed().isEmpty()) {
        FileName = QStringLiteral("Result");
        if (SaveToDisk && !FormatExtension().isEmpty())
            FileName = ReplacedFileExtension(FileName, FormatExtension());
    }
}

bool TWriteOutputChoice::DirectoryValid() const
{
    return Directory.isEmpty() || QFileInfo(Directory).isDir();
}

bool TWriteOutputChoice::FileNameValid() const
{
    for (const QChar c : FileName)
        if (QStringLiteral("\"*/:<>?\\|").contains(c))
            return false;
    const QString ext = ExtensionOf(FileName);
    // Refuses a name without an extension, one that is all extension (".txt") and one ending in a
    // bare dot. "a.b" is the shortest that passes.
    return ext != FileName && ext.size() >= 2 && FileName.size() >= 3;
}

QString TWriteOutputChoice::OutputPath() const
{
    return WithDelimiter(Directory) + FileName;
}

void TWriteOutputChoice::PrepareToShow(bool AHasXlsProgram)
{
    if (!AHasXlsProgram)
        RemoveExportFormat(EXXlsDisplay);
    // Fewer than five entries means that something was removed, here or earlier, and the former
    // selection is then given up for the first entry.
    if (FFormats.size() < 5)
        FSelected = FFormats.isEmpty() ? -1 : 0;
    FormatChanged();
}

QString TWriteOutputChoice::OkProblem(bool AHasXlsProgram) const
{
    if (SaveToDisk) {
        if (FileName.trimmed().isEmpty())
            return QStringLiteral("Please provide a valid filename for writing the results");
        if (Directory.trimmed().isEmpty() || !QFileInfo(Directory.trimmed()).isDir())
            return QStringLiteral("Please provide a valid directory for writing the results");
    }
    const TExportType type = ExportType();
    // PrepareToShow takes out just the XLS entry, so XLSX can still be chosen for display without
    // the program and is stopped here. The save codes pass.
    if ((type == EXXlsDisplay || type == EXXlsxDisplay) && !AHasXlsProgram)
        return QStringLiteral(
            "Microsoft Excel appears to be not installed on this machine.  Please select another "
            "option.");
    return QString();
}

QString TWriteOutputChoice::CloseProblem() const
{
    if (!SaveToDisk)
        return QString();
    // Tests the folder of the composed path, so the file itself need not exist yet.
    if (!QFileInfo(OutputPath()).absoluteDir().exists())
        return QStringLiteral(
            "The directory you have specified is invalid.\nPlease check the spelling or specify "
            "another directory.");
    return QString();
}
