#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTabWidget;
class QTableWidget;

// The tree information window of the tree explorer and the tree input
// window: a General text and four two-column grids (Tree, Branch,
// Character States, Rates) with a "Type" / "Value" header. The explorer
// hands each grid its names first, then its values. Closing only hides it.
class TTreeInfoForm : public QWidget
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 5512;

    enum TPage
    {
        GeneralPage = 0,
        TreePage,
        BranchPage,
        CharStatesPage,
        RatesPage
    };

    explicit TTreeInfoForm(QWidget *AParent = nullptr);

    // A line holding "[fsBold]" keeps only the text before it.
    void SetGeneralInfo(const QStringList &ALines);
    QStringList GeneralInfo() const;
    // Column 0 from the first data row; the grid gets one row per name.
    void SetTreeInfoNames(const QStringList &ANames) { SetNames(TreePage, ANames); }
    void SetBranchInfoNames(const QStringList &ANames) { SetNames(BranchPage, ANames); }
    void SetAncStateNames(const QStringList &ANames) { SetNames(CharStatesPage, ANames); }
    void SetAncRateNames(const QStringList &ANames) { SetNames(RatesPage, ANames); }
    // Column 1 from the first data row; the row count stays as the names set it.
    void SetTreeInfoValues(const QStringList &AValues) { SetValues(TreePage, AValues); }
    void SetBranchInfoValues(const QStringList &AValues) { SetValues(BranchPage, AValues); }
    void SetAncStateValues(const QStringList &AValues) { SetValues(CharStatesPage, AValues); }
    void SetAncRateValues(const QStringList &AValues) { SetValues(RatesPage, AValues); }

    // What Copy puts on the clipboard: the whole General text on that page,
    // else the selected cell of the shown grid.
    QString CopyText;
    void UpdateCopyText();
    // Copy is offered only while there is something to copy.
    void CopyToClipboard();
    bool CopyEnabled() const;

    QTableWidget *Grid(TPage APage) const;
    // A page without anything to show is hidden; a hidden page that was
    // shown gives way to the Tree page.
    void SetPageVisible(TPage APage, bool AVisible);
    bool PageVisible(TPage APage) const;
    QTabWidget *Pages() const { return FPages; }
    QCheckBox *StayInFront() const { return FStayInFront; }
    QMenu *PopupMenu() const { return FPopup; }
    // Clicking a cell as a person does: the Rates grid leaves CopyText alone.
    void CellClicked(TPage APage, int ARow, int AColumn);

    // Shows the window; the first time beside AOwner where the screen has
    // room, else over its right edge.
    void ShowBeside(const QWidget &AOwner);

    // Called when the window is closed (it is hidden, not destroyed).
    std::function<void()> OnClosed;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void SetNames(TPage APage, const QStringList &ANames);
    void SetValues(TPage APage, const QStringList &AValues);
    void FitColumns();
    void ApplyStayInFront();

    QTabWidget *FPages = nullptr;
    QPlainTextEdit *FGeneral = nullptr;
    QTableWidget *FGrids[5] = {};
    QCheckBox *FStayInFront = nullptr;
    QMenu *FPopup = nullptr;
    QAction *FCopy = nullptr;
    QStatusBar *FStatus = nullptr;
    bool FPlaced = false;
};
