#pragma once

#include "explorers/GeneDomainList.h"

#include <QDialog>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QTableView;
class QTableWidget;
class QToolButton;
class TD_InputSeqData;
class TDomainInfo;
class TGenesDomainsPropertiesEditor;
class TSiteLabelModel;

// The organizer of the genes and domains of the open sequence data set: the
// list with the independent sites, adding, inserting, deleting, renaming and
// switching them on and off, and the site labels typed over the sequences.
// It works on the data set's records directly and marks the site marks
// changed; whoever showed it brings the explorer up to date afterwards.
class TGeneDomainDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3055;

    explicit TGeneDomainDlg(TD_InputSeqData &AData, QWidget *AParent = nullptr);
    ~TGeneDomainDlg() override;

    void Initialize();
    TGeneDomainList &List() { return FList; }
    const TGeneDomainList &List() const { return FList; }
    QString NextGeneName() const { return FList.NextGeneName(); }
    QString NextDomainName() const { return FList.NextDomainName(); }
    // A record made elsewhere (the explorer), listed and redrawn.
    TDomainInfo *AddDomain(std::unique_ptr<TDomainInfo> ARecord);
    // Frees a record (a gene with its domains) and redraws.
    void RemoveDomain(TDomainInfo *ARecord);
    // The properties editor's values into ARecord; a refused range raises EVexaError.
    void ApplyDomainEdit(TDomainInfo &ARecord);

    // The explorer's editor (not owned); nullptr until the explorer sets it.
    TGenesDomainsPropertiesEditor *PropertiesEditor = nullptr;
    // Shows the editor modally; true on OK. Tests replace it.
    std::function<bool(TGenesDomainsPropertiesEditor &)> ExecPropertiesEditor;
    // The gene-name input box; false when cancelled.
    std::function<bool(const QString &ATitle, const QString &APrompt, QString &AText)> AskText;
    std::function<void(const QString &ATopic)> OpenHelpTopic;

    // The grid: one row per record, then the Independents row.
    QTableWidget *GenesDomainsDrawGrid = nullptr;
    int EditColumn() const { return FList.IsNucleotide() ? 7 : 5; }
    QString CellText(int ARow, int ACol) const;
    // The record of a grid row; nullptr for the Independents row.
    TDomainInfo *RecordAt(int ARow) const;
    int SelectedRow() const;
    void SelectRow(int ARow);
    void RefreshGrid();
    // The clicks the grid answers: the used icon of a row, its edit button.
    void ClickIcon(int ARow);
    void ClickEditButton(int ARow);

    QAction *ActionAddGene = nullptr;
    QAction *InsertGeneAction = nullptr;
    QAction *ActionAddDomain = nullptr;
    QAction *InsertDomainAction = nullptr;
    QAction *AddDomainToGeneAction = nullptr;
    QAction *DeleteAction = nullptr;
    void UpdateActions();

    // The Site Labels page.
    QTabWidget *PageControl1 = nullptr;
    QSlider *GenomeTrackBar = nullptr;
    QTableView *SeqGrid = nullptr;
    QLineEdit *SiteNumEdit = nullptr;
    QLabel *GeneDomainNameSText = nullptr;
    void GoToSite(int ASite);
    int CurrentSite() const { return FCurrentSite; }
    // A key typed on the label row: a label character, a blank or "_" (clear).
    void TypeLabel(QChar AChar);
    void ShowSiteLabelsPage();

    // Closing is refused while nothing at all is selected.
    void done(int AResult) override;

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateActions();
    void AddRecord(bool AGene, bool AInsert);
    void AddDomainToGene();
    void DeleteSelected();
    void FitColumns();
    bool RunEditor();
    void ShowMessage(const QString &AText);

    TD_InputSeqData &FData;
    TGeneDomainList FList;
    std::unique_ptr<TSiteLabelModel> FLabelModel;
    int FCurrentSite = 0;
    bool FInGoToSite = false;
};
