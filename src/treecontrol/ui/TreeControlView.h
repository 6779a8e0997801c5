#pragma once

#include "treecontrol/ui/TreeGeometry.h"
#include "treecontrol/ui/VirtualScrollBox.h"

#include <QImage>
#include <functional>
#include <memory>

class QLineEdit;
class QPrinter;
class TTreeCustomControl;
class TTreeImageOutput;
class TTreePaintIndex;

// The window of a tree control: it shows the tree model it is given (not
// owned), culls what lies outside the window, turns clicks and keys into
// focus changes through the model's hit tests, edits taxon names in place,
// and sends the tree to the clipboard, the printer and picture files.
class TTreeControlView : public TEmfScrollbox
{
public:
    explicit TTreeControlView(TTreeCustomControl &ATree, QWidget *AParent = nullptr);
    ~TTreeControlView() override;

    TTreeCustomControl &Tree() { return FTree; }
    const TTreeDrawState &DrawState() const { return FState; }

    // Layout, size pass and a new canvas; failures are shown, never raised.
    virtual void RefreshTree();

    // Mouse and key handling at window points (also what the events call).
    bool FocusOnPoint(QPoint AClient);
    void EditOTUName(int AIndex);
    void EditName();
    QLineEdit *NameEditor() const { return FNameEditor; }
    // The editor's text becomes the taxon's name, unless Newick text would
    // need quotes for it: then the name is kept and the user told why.
    virtual void ApplyEditedName();

    // Outputs: failures are shown to the user; the results say whether the file exists.
    void CopyImageToClipboard();
    bool SaveAsBitmap(const QString &AFileName);
    bool SaveAsPNG(const QString &AFileName);
    bool SaveAsJPEG(const QString &AFileName);
    bool SaveAsTIFF(const QString &AFileName);
    bool SaveAsPDF(const QString &AFileName);
    bool SaveAsSVG(const QString &AFileName);
    void PrintTree(QPrinter &APrinter);
    void PrintTreeSmall(QPrinter &APrinter);

    // Drops the kept picture of a small canvas, so the next paint draws anew.
    // A canvas small enough is drawn once into the cached picture and then
    // copied: radial trees of many taxa lie wholly in the window, where
    // culling saves nothing.
    void InvalidateImage();

    std::function<void()> BeforeRefreshProc, AfterDrawProc, OnDblClick;
    std::function<void(int)> StageProc;
    // Told of every press and release before the control handles it.
    std::function<void(Qt::MouseButton, QPoint)> OnMouseDown, OnMouseUp;

    // Characters that make a name need quotes in Newick text.
    static bool NameNeedsNewickQuotes(const QString &AName);
    static QString QuotedNameMessage();

protected:
    void PaintCanvas(QPainter &APainter, const QRect &AClip) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    bool RunOutput(const std::function<bool(TTreeImageOutput &)> &AOutput);
    void HideNameEditor();
    void NameEditingFinished();

    TTreeCustomControl &FTree;
    TTreeDrawState FState;
    QLineEdit *FNameEditor = nullptr;
    // Where each clade is drawn on a canvas too large to keep, so that a
    // paint walks only what it shows; made again when the layout changes.
    std::unique_ptr<TTreePaintIndex> FIndex;
};
