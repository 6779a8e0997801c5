#pragma once

#include "foundation/HtmlOptionsPages.h"
#include "foundation/KeywordConsts.h"

#include <QString>
#include <QStringList>

class TDataFileInfo;

// The input-data options page: opened with no presets, answered with the
// twelve values of TDataFileInfo::InputDataOptionsReply.
namespace InputDataOptionsPage {
inline constexpr const char *TaskName = "visitdomproc-input-data-options";
inline constexpr const char *PageFile =
    "Private/OptionsDialogs/vexa_web_dialogs/input_data_options.html";
inline constexpr const char *Caption = "Input Data Options";
inline constexpr int Width = 385;
inline constexpr int Height = 220;
} // namespace InputDataOptionsPage

// The page opened on the tab of ADataType (snNucleotide, snProtein or
// snDistance); any other value leaves the page's own first tab.
THtmlOptionsPageRequest InputDataOptionsPageRequest(TSnTokenCode ADataType = snNoToken);

// The kind of sequences a FASTA file most likely holds: protein when fewer
// than nine in ten of its residue letters are nucleotide codes (A, C, G, T,
// U and the ambiguity letters; proteins show about two in three), else
// nucleotide; snNoToken when it shows no residue or cannot be read. Only the
// first AMaxLetters letters are looked at.
TSnTokenCode GuessFastaFileDataType(const QString &AFileName, int AMaxLetters = 100000);

// The choices of the input-data dialog and its checks, apart from the window
// so that they run without a screen.
class TInputDataOptions
{
public:
    static constexpr int HelpContext = 3058;

    // snNucleotide, snProtein or snDistance; snNoToken without a selection.
    TSnTokenCode DataType = snNucleotide;
    bool LowerLeftMatrix = true;
    QString MissingText = QStringLiteral("?");
    QString GapText = QStringLiteral("-");
    QString IdenticalText = QStringLiteral(".");

    // Distances take a matrix layout; sequences take the three symbols.
    bool MatrixEnabled() const { return DataType == snDistance; }
    bool SymbolsEnabled() const { return !MatrixEnabled(); }

    char GetMissingSym() const { return First(MissingText); }
    char GetGapSym() const { return First(GapText); }
    char GetIdenticalSym() const { return First(IdenticalText); }
    TSnTokenCode GetDataFormat() const { return LowerLeftMatrix ? snLowerMatrix : snUpperMatrix; }

    // Empty when OK may close the dialog, else the message to show (it then stays open).
    QString CheckForOk() const;
    // The last failure of the three symbols for ADataType, empty when all pass.
    static QString ValidateSymbols(TSnTokenCode ADataType, const QString &AGap,
                                   const QString &AMissing, const QString &AIdentical);

    // Data type, layout and the three symbols into the file info.
    void ApplyTo(TDataFileInfo &AInfo) const;
    // The twelve values the input-data options page replies with for these
    // choices (TDataFileInfo::InputDataOptionsReply), when the user edited
    // only the chosen data type's symbols.
    QStringList ReplyArgs() const;

private:
    static char First(const QString &AText)
    {
        return AText.isEmpty() ? char(0) : AText[0].toLatin1();
    }
};
