#pragma once

#include "foundation/KeywordConsts.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;
class TAnalysisSetting;
class TProcessPack;

// Sequence-type words of the outside aligners.
inline constexpr const char *AppOptionsDNA = "DNA";
inline constexpr const char *AppOptionscDNA = "cDNA";
inline constexpr const char *AppOptionsProtein = "Protein";

// The settings of an outside aligner's options window, apart from the window:
// loaded from a JSON settings file, written as analysis-options lines and as
// command-line settings.
class TAppOptionsModel
{
public:
    static constexpr const char *SectionValue = "====================";

    TSnTokenCode DataType = TSnTokenCode(0);
    std::vector<std::unique_ptr<TAnalysisSetting>> Settings;

    TAppOptionsModel();
    ~TAppOptionsModel();

    // Replaces the settings with those of the file. On a failure the settings
    // read before it stay, AFailure holds the reason and the result is false.
    bool LoadSettingsFromJson(const QString &AFileName, TSnTokenCode ADataType, QString &AFailure);
    void ClearSettings();
    // The text of an analysis-options file (".vao") for the settings.
    void GetOptionLines(QStringList &ALines, const TProcessPack &AProcessPack) const;
    // One "flag=value" line per applicable, editable setting.
    void GetCommandLineSettings(QStringList &ALines) const;
    // The 64-letter table of the chosen code; "Not Applicable" or empty.
    QString GetGeneticCodeTable() const;
    bool HasSetting(const QString &AName) const { return FindSetting(AName) != nullptr; }
    TAnalysisSetting *FindSetting(const QString &AName) const;
    static bool IsSectionRow(const TAnalysisSetting &ASetting);

    // The edges of the box around an editable setting's value (column 1 of
    // row ARow, the setting ARow): left, right and bottom, and the top unless
    // the setting above is editable too. No box elsewhere.
    struct TBoxEdges
    {
        bool Left = false, Right = false, Top = false, Bottom = false;
        bool operator==(const TBoxEdges &) const = default;
    };
    TBoxEdges ValueBoxEdges(int ARow, int AColumn) const;
    // Editable: neither read-only nor not applicable.
    bool IsEditableRow(int ARow) const;
};

// The options window of the outside aligners: option names on the left,
// values edited in place on the right. OK closes with 1, Cancel with 2,
// Restore Defaults with 4 after calling ResetCallback.
class TAppOptions : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ResultOk = 1;
    static constexpr int ResultCancel = 2;
    static constexpr int ResultRestoreDefaults = 4;

    explicit TAppOptions(QWidget *AParent = nullptr);
    ~TAppOptions() override;

    TAppOptionsModel Model;
    std::function<void(TSnTokenCode)> ResetCallback;
    // Where load failures are shown; a message box unless a test replaces it.
    std::function<void(const QString &)> ShowFailure;
    // A line under the grid about the current choices (none when unset or
    // empty); asked again after each edit.
    std::function<QString(const TAppOptionsModel &)> NoteText;

    QTableWidget *OptionsGrid = nullptr;
    QPushButton *HelpBtn = nullptr;
    QPushButton *ResetBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *OkBtn = nullptr;
    QLabel *NoteLabel = nullptr;

    bool LoadSettingsFromJson(const QString &AFileName, TSnTokenCode ADataType);
    void SetDataType(TSnTokenCode AType) { Model.DataType = AType; }
    void ClearSettings();
    void AutoSizeWindow();
    void GetOptionLines(QStringList &ALines, const TProcessPack &AProcessPack) const
    {
        Model.GetOptionLines(ALines, AProcessPack);
    }
    void GetCommandLineSettings(QStringList &ALines) const { Model.GetCommandLineSettings(ALines); }
    QString GetGeneticCodeTable() const { return Model.GetGeneticCodeTable(); }
    // Fills the grid from the settings (after a load or an edit).
    void RefreshGrid();

    void HelpActionExecute();
    void CancelActionExecute();
    void RestoreDefaultsActionExecute();
    void ComputeActionExecute();

private:
    void CellChanged(int ARow);
    void UpdateNote();
};
