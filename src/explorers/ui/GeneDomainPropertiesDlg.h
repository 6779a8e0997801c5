#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;
class QTableView;
class TD_InputSeqData;
class TDomainInfo;
class TGeneDomainList;
class TSitePickModel;

// Picks the first or last site of a gene or domain on the aligned sequences;
// refuses sites that another record uses or that would split the range.
class TSitePickForm : public QDialog
{
    Q_OBJECT
public:
    TSitePickForm(TD_InputSeqData &AData, QWidget *AParent = nullptr);
    ~TSitePickForm() override;

    void SetupGrid();
    // A 0-based site, or a negative value for none.
    void SelectSite(int ASite);
    // -1 when "Leave Domain Undefined" is checked, else the selected site.
    int PickedSite() const;
    bool PickingStart = true;
    // The record as it is in the data set (not owned).
    const TDomainInfo *EditedDomain = nullptr;
    // The OK button: closes unless the site is refused (the refusal is shown).
    bool TryAccept();

    QCheckBox *UndefinedChkBx = nullptr;
    QSpinBox *SiteNumSE = nullptr;
    QTableView *SeqGrid = nullptr;
    QStatusBar *StatusBar = nullptr;
    QString StatusPanelText(int AIndex) const;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void CellChanged(int ACol, int ARow);
    void UpdateDomainPanel();

    TD_InputSeqData &FData;
    std::unique_ptr<TSitePickModel> FModel;
    QLabel *FPanels[2] = {};
    int FLastRow = -1;
    int FLastCol = -1;
};

// Edits one gene or domain: name, first and last site, used, coding and codon
// start. The caller gives the record with SetDomain, shows the editor and on
// OK reads the values back with GetDomain.
class TGenesDomainsPropertiesEditor : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3055;

    // AList checks the sites against the other genes and domains.
    TGenesDomainsPropertiesEditor(TD_InputSeqData &AData, const TGeneDomainList &AList,
                                  QWidget *AParent = nullptr);
    ~TGenesDomainsPropertiesEditor() override;

    void SetEditingGene(bool AValue);
    bool EditingGene() const { return FEditingGene; }
    void SetCodingAllowed(bool AValue);
    bool CodingAllowed() const { return FCodingAllowed; }
    void SetDomain(TDomainInfo *ARecord);
    void GetDomain(TDomainInfo &ARecord) const;
    // The OK button: the checks, one message at a time, the field focused.
    bool TryAccept();
    TSitePickForm &SitePicker() const { return *FSitePicker; }
    // Shows the picker modally; tests replace it.
    std::function<bool(TSitePickForm &)> ExecSitePicker;
    std::function<void(const QString &ATopic)> OpenHelpTopic;

    QTabWidget *PageControl1 = nullptr;
    QWidget *GenePropertiesTab = nullptr;
    QWidget *DomainPropertiesTab = nullptr;
    QLineEdit *GeneNameEdit = nullptr, *GeneFromSiteEdit = nullptr, *GeneToSiteEdit = nullptr;
    QPushButton *GeneSiteFromBtn = nullptr, *GeneSiteToBtn = nullptr;
    QCheckBox *GeneIsUsedCheckbox = nullptr, *GeneIsCodingCheckBox = nullptr;
    QLabel *GeneCodonStartLabel = nullptr;
    QComboBox *GeneCodonStartComboBox = nullptr;
    QLineEdit *DomainNameEdit = nullptr, *DomainFromSiteEdit = nullptr, *DomainToSiteEdit = nullptr;
    QPushButton *DomainSiteFromBtn = nullptr, *DomainSiteToBtn = nullptr;
    QCheckBox *DomainIsUsedCheckBox = nullptr, *DomainIsCodingCheckBox = nullptr;
    QLabel *DomainCodonStartLabel = nullptr;
    QComboBox *DomainCodonStartComboBox = nullptr;
    QPushButton *OkBtn = nullptr, *CancelBtn = nullptr, *HelpBtn = nullptr;

    // The four "..." buttons: AStart picks the first site, AGene the gene page's.
    void PickSite(bool AGene, bool AStart);

private:
    QWidget *CreatePage(bool AGene);
    void ShowMessage(const QString &AText);

    TD_InputSeqData &FData;
    const TGeneDomainList &FList;
    bool FEditingGene = true;
    bool FCodingAllowed = true;
    std::unique_ptr<TDomainInfo> FWorkingCopy;
    TDomainInfo *FEditedDomain = nullptr;
    TSitePickForm *FSitePicker = nullptr;
};
