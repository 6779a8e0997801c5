#pragma once

#include "foundation/HtmlOptionsPages.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDistExportOptions;
class TD_DisplayMatrix;

// The export options page of the matrix explorer and what its reply gives.
// The page's reply carries, in this order: the file format entry, the export
// type ("matrix" or a list of pairs), the layout ("lower_left" or
// "upper_right"), where the standard errors go ("same_side" or
// "opposite_sides"), the "distances" and "std_errors" check states ("true"
// or "false") and the number of decimals.
namespace DistMatrixExportPage {
inline constexpr const char *TaskName = "visitdomproc-fetchdistmatrixexportoptions";
inline constexpr const char *ReplyName = "visitdomproc-fetchdistmatrixexportoptions-complete";
inline constexpr const char *PageFile =
    "Private/OptionsDialogs/vexa_web_dialogs/distdata_export.html";
inline constexpr const char *Caption = "Distance Data Export Options";
inline constexpr int HelpContext = 3546; // its own page, apart from the sequence export's
inline constexpr int Width = 350;
inline constexpr int Height = 390;
inline constexpr int ReplyArgumentCount = 7;
// The six format entries of the page, in the order of the output kinds 0..5.
QStringList FormatEntries();
} // namespace DistMatrixExportPage

// The page's request with AScript as its presets.
THtmlOptionsPageRequest DistExportPageRequest(const QString &AScript);

// The script that presets the page: the format entry (empty: none), the
// standard-error controls hidden when there are no second values, and the
// window's precision.
QString DistExportPresetScript(const QString &AFormatEntry, bool AHasStdErrors, int APrecision);

// The options of one export from the page's reply. Raises EVexaError with the
// reply's text when the page failed, and for a reply that is not complete.
std::unique_ptr<TDistExportOptions> DistExportOptionsFromReply(const QStringList &AReply,
                                                               const TD_DisplayMatrix &AData);

// Writes exported lines to AFileName, replacing it only once the new file is
// complete; raises EVexaError naming the file when it cannot be written.
void SaveExportLines(const QStringList &ALines, const QString &AFileName);
