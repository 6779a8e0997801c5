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

THtmlOptionsPageRequest InputDataOptionsPageRequest();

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
