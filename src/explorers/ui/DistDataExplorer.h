#pragma once

#include "datamodel/DistDataExplorerState.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTableView;
class QToolBar;
class TDisplayMatrixDlg;
class TDistDataExplorerModel;
class TDistGridModel;
class TD_InputDistdata;

// The distance data explorer: the open distance data set as a lower-left
// matrix with the taxa's check marks, sorts, decimals, font, averages,
// export and data session. Closing only hides it; the data set frees it.
class TV_DistDataExplorer : public QMainWindow, public IDistDataExplorer
{
    Q_OBJECT
public:
    static constexpr int WindowHelpContext = 3538;

    TV_DistDataExplorer(TD_InputDistdata &AData, TVS_DistDataExplorer &AState,
                        const QString &ACaption, QWidget *AParent = nullptr);
    ~TV_DistDataExplorer() override;

    void Initialize();
    void ApplyDataInfoChanges();

    // IDistDataExplorer
    bool IsItemChecked(TDistExplorerItem AItem) const override;
    void ClickItem(TDistExplorerItem AItem) override;
    QString GridFontDescription() const override;
    void SetGridFont(const QString &AFontDescription) override;

    // Commands as the menus and buttons run them. AFormatEntry presets the
    // export page's format ("VEXA", "Text", ...; empty: the page's own).
    void FileSaveToFileItemClick(const QString &AFormatEntry = QString());
    void ExportDistancesCallback(const QStringList &AReply);
    // True once the session file is written.
    bool SaveSessionClick();
    void AvgAllItemClick();
    // gdWithinGroupMean, gdBetweenGroupMean or gdNetGroupMean; the window of averages.
    TDisplayMatrixDlg *ShowInputDistanceAverages(int AKind);
    void DecPrecisionClick();
    void IncPrecisionClick();
    void ToggleTaxon(int ARow);
    void ChangeFontClick();

    TDistDataExplorerModel &Model() const { return *FModel; }
    QTableView *Grid() const { return DataGrid; }
    QAction *Action(const QString &AName) const;
    QString StatusText() const;
    bool DataSubsetChanged() const;
    bool ViewChanged() const;

    // What the window asks of the rest of the program; tests replace them.
    std::function<bool(const QString &AFormatEntry, int APrecision, QStringList &AReply)>
        AskExportOptions;
    std::function<QString()> AskSessionFileName;
    std::function<QString(std::uint8_t AFileKind)> ChooseWorkbookFile;
    std::function<void(const QString &AFileName)> OpenDocument;
    std::function<void(const QStringList &ALines, const QString &ATitle)> OpenStringsInTextEditor;
    std::function<void(const QString &ATopic)> OpenHelpTopic;
    // The taxa/groups editor, when one is part of the program; true when it ran.
    std::function<bool()> EditTaxaGroups;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QAction *AddAction(const char *AName, const QString &ACaption, int AHelpContext,
                       bool ACheckable = false);
    void CreateActions();
    void CreateMenus();
    void CreateToolbar();
    void Relayout();
    void Redraw();
    void UpdateNameColumnWidth();
    void UpdateValueColumnWidth(bool AReset);
    void UpdatePrecisionButtons();
    void UpdateStatus();
    void PublishChangeFlags();
    void RowMoved(int AFrom, int ATo);
    void RunCommand(const std::function<void()> &ACommand);
    void FormHelp(int AHelpContext);

    TD_InputDistdata &FData;
    TVS_DistDataExplorer &FState;
    std::unique_ptr<TDistDataExplorerModel> FModel;
    std::unique_ptr<TDistGridModel> FGridModel;
    QTableView *DataGrid = nullptr;
    QToolBar *MainToolBar = nullptr;
    QLabel *FStatus = nullptr;
    QString FSessionFolder;
    bool FSplitCursor = false;
    bool FInTray = false;
};
