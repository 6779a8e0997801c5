#pragma once

#include "datamodel/AnalysisInfo.h"
#include "launch/AnalysisPrefModel.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;

// The analysis-preferences window: shows the option rows of its model and
// hands the user's edits back to it. Created once and shown for every
// analysis; the analysis record drives it through IAnalysisPrefs.
class TAnalysisPrefDlg : public QDialog, public IAnalysisPrefs
{
    Q_OBJECT
public:
    explicit TAnalysisPrefDlg(QWidget *AParent = nullptr);
    ~TAnalysisPrefDlg() override;

    TAnalysisPrefModel &Model() { return FModel; }
    const TAnalysisPrefModel &Model() const { return FModel; }
    // Fills in what the model needs beyond the data before each showing (the
    // main window's run markers); the program's modes and the processors are
    // read here.
    std::function<void(TAnalysisPrefEnvironment &)> OnEnvironment;
    // Asks for the options file to save (prototyper mode); empty cancels.
    std::function<QString(const QString &AProposedName)> OnAskSaveFileName;
    // Asks for a tree file to open, starting from the one in the row; empty
    // leaves the row as it is.
    std::function<QString(const QString &ACurrent)> OnAskTreeFileName;
    // Opens the help for a help context (the main window's help browser).
    std::function<void(int AHelpContext)> OnHelp;
    // The data kind written into an options file.
    TSnTokenCode DataType = snNucleotide;

    // Rebuilds the rows for the current inputs and shows them.
    void Activate();
    // The grid's row of an option row, from 1 (row 0 is the header).
    int GridRowOf(const QString &AName) const;
    QWidget *ValueEditor(const QString &AName) const;
    QTableWidget *Grid() const { return FGrid; }
    QPushButton *OkButton() const { return FOkButton; }
    QPushButton *SaveButton() const { return FSaveButton; }
    QPushButton *CancelButton() const { return FCancelButton; }

    // IAnalysisPrefs
    void SetNoOfTaxa(int) override {}
    void SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *ARequest) override;
    void SetIsNuc(bool AValue) override { FModel.SetIsNucleotide(AValue); }
    void SetIsCoding(bool AValue) override { FModel.SetContainsCodingNuc(AValue); }
    void SetIsDist(bool AValue) override { FModel.SetIsDistanceData(AValue); }
    void SetHasGroups(bool AValue) override { FModel.SetHasGroups(AValue); }
    void SetHasSiteLabels(bool AValue) override { FModel.SetHasSiteLabels(AValue); }
    void AddSiteLabel(QChar ALabel) override { FModel.AddSiteLabel(ALabel); }
    bool IsLabelChecked(QChar ALabel) const override { return FModel.IsSiteLabelChecked(ALabel); }
    bool SelectedLabelsChosen() const override { return FModel.GetLabelledSitesOnly(); }
    bool UnlabelledSitesChosen() const override { return FModel.GetUnlabelledSitesOnly(); }
    void SetTaxaNames(const QStringList &ANames) override { FModel.SetTaxaNames(ANames); }
    void GetRelativeRateTaxa(int &A, int &B, int &AOutgroup) const override
    {
        FModel.GetTaxaTriplet(A, B, AOutgroup);
    }
    int ShowModal() override;
    void RunOkWithoutWaiting() override;
    QStringList GetAnalysisPrefsChosen() const override { return FModel.GetAnalysisPrefsChosen(); }
    const TDistPack &DistPack() const override { return FModel.DistPack(); }
    const TTreePack &TreePack() const override { return FModel.TreePack(); }
    int GetNumThreads() const override { return FModel.GetNumThreads(); }
    int GetMLInitialTreeMethod() const override { return FModel.GetMLInitialTreeMethod(); }
    TClockLevel GetClockLevel() const override { return FModel.GetClockLevel(); }
    int GetBootReps() const override { return FModel.GetBootReps(); }
    double GetMaxRateRatio() const override { return FModel.GetMaxRateRatio(); }
    double GetBLensFilter() const override { return FModel.GetBLensFilter(); }
    bool IsCompleteDeletion() const override { return FModel.IsCompleteDeletion(); }
    bool IsPartialDeletion() const override { return FModel.IsPartialDeletion(); }
    bool IsPairwiseDeletion() const override { return FModel.IsPairwiseDeletion(); }
    int GetSiteCoverageCutoff() const override { return FModel.GetSiteCoverage(); }
    int GetCodonPositions() const override { return FModel.GetCodonPositions(); }
    bool IsRecodingChosen() const override { return FModel.HasRecodeBases(); }
    QString GetRecodeScheme() const override { return FModel.GetRecodeScheme(); }

public slots:
    void OkBtnClick();
    void CancelBtnClick();
    void SaveSettingsBtnClick();
    void DataSettingsDefaultsBtnClick();

private:
    void ShowRows();
    QWidget *MakeEditor(const TAnalysisSetting &ARow);
    QWidget *MakeTreeFileEditor(const QString &AName, const QString &AValue);
    QWidget *MakeCodonPanel();
    QWidget *MakeLabelsPanel();
    QWidget *MakeTimeLimitPanel();
    void RowChanged(const QString &AName, const QString &AValue);
    void ReadSymbolEdits();

    TAnalysisPrefModel FModel;
    QTabWidget *FPages = nullptr;
    QTableWidget *FGrid = nullptr;
    QWidget *FDataSettingsPage = nullptr;
    QLineEdit *FMissingSymbolEdit = nullptr;
    QLineEdit *FIdenticalSymbolEdit = nullptr;
    QLineEdit *FGapSymbolEdit = nullptr;
    QLabel *FDataTypeLabel = nullptr;
    QPushButton *FOkButton = nullptr;
    QPushButton *FSaveButton = nullptr;
    QPushButton *FCancelButton = nullptr;
    QPushButton *FHelpButton = nullptr;
    bool FRefreshing = false;
};
