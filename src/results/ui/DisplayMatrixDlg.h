#pragma once

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QTableView;
class QToolBar;
class TDisplayMatrixModel;
class TD_DisplayMatrix;
class TVS_DisplayMatrix;

// The matrix explorer: one TD_DisplayMatrix in a grid that paints only the
// cells in view, with a row-name column, a header row, a toolbar, two status
// texts and the File, Display, Average, Caption and Help menus.
//
// How a caller opens one (the window owns the data and the settings and
// deletes itself, with both, when closed):
//   auto *w = new TDisplayMatrixDlg;               // no parent: a window of its own
//   w->SetDisplayMatrix(std::move(data));          // data->Initialize() done
//   w->SetVisualSettings(std::make_unique<TVS_DisplayMatrix>());
//   w->show();                                     // first showing builds the view
//   w->setWindowTitle(...);                        // optional, after show
// SetExportFormats limits the export buttons; the program's menu style is
// applied by the caller (ApplyMenuStyle(w->menuBar())) where it is at hand.
class TDisplayMatrixDlg : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 3542;
    static constexpr int FileMenuHelpContext = 3545;

    explicit TDisplayMatrixDlg(QWidget *AParent = nullptr);
    ~TDisplayMatrixDlg() override;

    void SetDisplayMatrix(std::unique_ptr<TD_DisplayMatrix> AData);
    void SetVisualSettings(std::unique_ptr<TVS_DisplayMatrix> ASettings);
    // Bit 0 native format, 1 CSV, 2 workbook, 3 text; hides the general export command.
    void SetExportFormats(int AFlags);

    TD_DisplayMatrix *DisplayMatrix() const { return FDisplayMatrix.get(); }
    TVS_DisplayMatrix *VisualSettings() const { return FVisualSettings.get(); }
    QTableView *Grid() const { return DataGrid; }
    QAction *Action(const QString &AObjectName) const;
    QMenu *Menu(const QString &AObjectName) const;
    QString StatusText(int APanel) const;

    // The text a value cell shows (1-based display positions), as drawn.
    QString CellText(int ARow, int ACol) const;
    QString RowHeaderText(int ARow) const;
    static int ChooseInitialPrecision(double AMinValue);
    // The precision of a window shown again after it was hidden.
    static constexpr int ShownAgainPrecision = 3;

    // Commands, as the menus and buttons run them.
    void FormatSBtnClick(bool ALowerLeft);
    void ShowPairNameItemClick();
    void DecPrecisionBtnClick();
    void IncPrecisionBtnClick();
    void ShowTaxaNamesItemClick();
    void ShowGpNamesItemClick();
    // 0 original order, 1 by name, 2 by group name.
    void SortItemClick(int AWhich);
    void AvgAllItemClick();
    // ACaption as on the menu item: "Within Groups", "Between Groups", "Net Between Groups".
    TDisplayMatrixDlg *GpsAvgItemClick(const QString &ACaption);
    void ShowListofInvalidDistancesItemClick();
    void ShowTitleItemClick();
    void ShowDescriptionItemClick();
    void miGenerateCaptionClick();
    // AFormatEntry presets the options page's format ("VEXA", "Text", ...; empty: none).
    void SaveToFileItemClick(const QString &AFormatEntry = QString());
    // The options page's reply (see DistMatrixExportPage).
    void ExportOptionsReceived(const QStringList &AReply);
    void UpdateColumnWidths(bool ANameColumn, bool AValueColumns);

    // What the window asks of the rest of the program. The defaults: a Qt
    // dialog for the export options; the registered text editor, or else a
    // file the user picks that is then opened; the desktop's program for
    // workbooks; a simple HTML window for the caption.
    std::function<bool(const QString &AFormatEntry, bool AHasStdErrors, int APrecision,
                       QStringList &AReply)>
        AskExportOptions;
    std::function<void(const QStringList &ALines, const QString &ATitle)> OpenStringsInTextEditor;
    std::function<void(const QString &AFileName)> OpenDocument;
    // The file a workbook of AFileKind goes to (empty: none chosen): a fresh
    // temporary file when a program opens that kind, else the user's choice.
    std::function<QString(std::uint8_t AFileKind)> ChooseWorkbookFile;
    std::function<void(const QString &AHtml)> ShowCaptionHtml;

    // Carry the pair-name and group-name choices to the next window of the run.
    static bool ShowPairNamesDefault;
    static bool ShowGroupNamesDefault;

signals:
    void helpRequested(int AHelpContext, const QString &AKeyword);

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void BuildActions();
    void BuildMenus();
    void FormActivate();
    void Repaint();
    void UpdatePrecisionActions();
    void UpdateStatusForCurrentCell();
    void ShowCellPosition(int ARow, int ACol);
    void SetStatusText(int APanel, const QString &AText);
    void RowMoved(int AFrom, int ATo);
    void DefaultOpenStrings(const QStringList &ALines, const QString &ATitle);
    void ShowError(const std::exception &E) const;
    QAction *NewAction(const QString &AName, const QString &ACaption, const QString &AHint);

    std::unique_ptr<TD_DisplayMatrix> FDisplayMatrix;
    std::unique_ptr<TVS_DisplayMatrix> FVisualSettings;
    std::unique_ptr<TDisplayMatrixModel> FModel;
    QTableView *DataGrid = nullptr;
    QToolBar *MainToolBar = nullptr;
    QLabel *FStatus[2] = {nullptr, nullptr};
    // Read for every row header.
    QAction *FShowTaxaNamesItem = nullptr;
    QAction *FShowGpNamesItem = nullptr;
    int FDefaultRowHeight = 16;
    int FExportFlags = -1;
    int FLastExportKind = 4;
    bool FSplitCursor = false;
};
