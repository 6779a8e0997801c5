/*
 * Keeps one tray entry for each listed window and tells the outside through signals which buttons
 * to add or remove. Opened and closed windows arrive through ProcessTrayItem; a window that is
 * destroyed without a close report is removed through its destroyed signal. Both ways of removal
 * end in Drop. Picture, caption and tray side follow from the window's class name and, for browser
 * windows, its mode property. Data windows also control whether the close-data control is shown.
 */
#include "app/WindowTray.h"

#include <QVariant>

TWindowTray::TWindowTray(QObject *AParent) : QObject(AParent) {}

TWindowTray::~TWindowTray()
{
    // The handlers use FEntries, which is gone before the QObject base would cut the connections,
    // so they are cut here.
    for (TEntry &entry : FEntries)
        disconnect(entry.Destroyed);
}

QString TWindowTray::ClassNameOf(const QObject *AWindow)
{
    return AWindow ? QString::fromLatin1(AWindow->metaObject()->className()) : QString();
}

namespace {

// The tray picture and the word drawn on it, by window class; browser
// windows by their mode.
struct TTrayRow
{
    const char *Name;
    int Image;
    const char *Caption;
};
constexpr TTrayRow WindowRows[] = {
    {"TTreeViewForm", 11, "Tree"},      {"TV_SeqDataExplorer", 1, "Data"},
    {"TAlignEditMainForm", 7, "Align"}, {"TEditorForm", 0, "Text"},
    {"TDisplayMatrixDlg", 5, "Matrix"}, {"TTraceEditForm", 8, "Trace"},
    {"TV_DistDataExplorer", 8, "Dist"}, {"TTreeInputForm", 9, "Input"},
    {"TCalibrationDlg", 12, "Calib"},   {"TDatreeWizardForm", 13, "Wizard"}};
constexpr TTrayRow BrowserRows[] = {
    {"results", 1, "Results"}, {"web", 6, "Web"}, {"citation", 2, "Cite"}};

const TTrayRow *TrayRowOf(const QString &AClassName, const QString &ABrowserMode)
{
    // Browser windows share one class, so the mode picks the row. Class names match in any case
    // but modes exactly, and an unlisted mode such as "help" gives no row.
    if (AClassName.compare(QLatin1String("TChromiumBrowser"), Qt::CaseInsensitive) == 0) {
        for (const TTrayRow &row : BrowserRows)
            if (ABrowserMode == QLatin1String(row.Name))
                return &row;
        return nullptr;
    }
    for (const TTrayRow &row : WindowRows)
        if (AClassName.compare(QLatin1String(row.Name), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

} // namespace

int TWindowTray::GetTrayImageIndex(const QString &AClassName, const QString &ABrowserMode)
{
    const TTrayRow *row = TrayRowOf(AClassName, ABrowserMode);
    // Image 0 is valid (TEditorForm), so callers must test for a negative number to find "no
    // picture".
    return row ? row->Image : -1;
}

QString TWindowTray::GetTrayCaption(const QString &AClassName, const QString &ABrowserMode)
{
    const TTrayRow *row = TrayRowOf(AClassName, ABrowserMode);
    return row ? QLatin1String(row->Caption) : QString();
}

QString TWindowTray::TrayCaptionOf(const QObject *AWindow)
{
    return AWindow ? GetTrayCaption(ClassNameOf(AWindow),
                                    AWindow->property(BrowserModeProperty).toString())
                   : QString();
}

// Unlike the picture lookup, this comparison is case-sensitive.
bool TWindowTray::IsDataTrayWindow(const QString &AClassName)
{
    for (const char *name : {"TV_SeqDataExplorer", "TTreeInputForm", "TCalibrationDlg",
                             "TDatreeWizardForm", "TV_DistDataExplorer"})
        if (AClassName == QLatin1String(name))
            return true;
    return false;
}

void TWindowTray::ProcessTrayItem(const TVexaTrayItem &AItem)
{
    if (!AItem.Form) {
        emit Message(QStringLiteral("Error: sender was nil"));
        return;
    }
    if (AItem.Opened)
        AddWindowToTray(AItem.Form, true);
    else
        RemoveWindowFromTray(AItem.Form);
}

bool TWindowTray::HasButton(const QObject *AWindow) const
{
    for (const TEntry &entry : FEntries)
        if (entry.Window == AWindow)
            return true;
    return false;
}

int TWindowTray::ButtonCount(bool ADataTray) const
{
    int count = 0;
    for (const TEntry &entry : FEntries)
        count += entry.DataTray == ADataTray ? 1 : 0;
    return count;
}

// Signals only real changes, so repeated calls with the same value stay silent.
void TWindowTray::SetCloseDataVisible(bool AVisible)
{
    if (FCloseDataVisible == AVisible)
        return;
    FCloseDataVisible = AVisible;
    emit CloseDataVisibleChanged(AVisible);
}

void TWindowTray::AddWindowToTray(QObject *AWindow, bool AShowCloseData)
{
    // A window reported as opened twice keeps its single button.
    if (!AWindow || HasButton(AWindow))
        return;
    const QString className = ClassNameOf(AWindow);
    const QString mode = AWindow->property(BrowserModeProperty).toString();
    const int image = GetTrayImageIndex(className, mode);
    if (image < 0) {
        // Help browsers go without a button quietly; other windows without a picture are reported.
        // Neither gets an entry, so their later removal does nothing.
        if (!(className.compare(QLatin1String("TChromiumBrowser"), Qt::CaseInsensitive) == 0 &&
              mode == QLatin1String("help")))
            emit Message(QStringLiteral("VEXA has encountered an error, we could not locate the "
                                        "proper icon for the form: ") +
                         className);
        return;
    }
    const bool dataTray = IsDataTrayWindow(className);
    // Kept in the entry because the class name can no longer be read once the window is being
    // destroyed: metaObject() then reports plain QObject.
    const bool explorer = className == QLatin1String("TV_SeqDataExplorer") ||
                          className == QLatin1String("TV_DistDataExplorer");
    TEntry entry{AWindow, dataTray, explorer, {}};
    // AGone is only compared by address, since its derived parts are already destroyed. The loop
    // must end after Drop, which shifts the later entries.
    entry.Destroyed = connect(AWindow, &QObject::destroyed, this, [this](QObject *AGone) {
        for (size_t i = 0; i < FEntries.size(); ++i)
            if (FEntries[i].Window == AGone) {
                Drop(i);
                return;
            }
    });
    // Stored before the signals go out, so a receiver that calls HasButton or ButtonCount already
    // sees the new window.
    FEntries.push_back(entry);
    if (dataTray && AShowCloseData)
        SetCloseDataVisible(true);
    emit ButtonAdded(AWindow, image, dataTray);
}

void TWindowTray::Drop(size_t AIndex)
{
    // A copy, because the erase below would leave a reference pointing at another entry or past
    // the end.
    const TEntry entry = FEntries[AIndex];
    disconnect(entry.Destroyed);
    FEntries.erase(FEntries.begin() + std::ptrdiff_t(AIndex));
    // Removing a TTreeInputForm, for example, leaves the close-data control as it is; removing
    // TV_SeqDataExplorer hides it.
    if (entry.DataExplorer)
        SetCloseDataVisible(false);
    // The window may be in the middle of its destruction here, so receivers should use the pointer
    // only to find the button.
    emit ButtonRemoved(entry.Window);
}

// A window without an entry is ignored, so a close report after the destroyed signal, or a second
// one, does no harm.
void TWindowTray::RemoveWindowFromTray(QObject *AWindow)
{
    for (size_t i = 0; i < FEntries.size(); ++i) {
        if (FEntries[i].Window != AWindow)
            continue;
        Drop(i);
        return;
    }
}
