#pragma once

#include "foundation/DisplayStyles.h"

#include <QDialog>
#include <QFont>
#include <QImage>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// The native subtree drawing options: a caption, marker, branch line,
// bracket, compression and picture of a subtree on three pages. The start-up
// and every tree explorer make one; the explorer edits subtrees through its
// HTML page instead, so nothing shows this dialog.
class TSubtreeDlg : public QDialog
{
    Q_OBJECT
public:
    enum TPage
    {
        PropertyPage = 0,
        DisplayPage,
        ImagePage
    };
    // Items of the width list: "  Min", "  1 pt", ... "10 pt".
    static constexpr int OnePointWidth = 1;

    explicit TSubtreeDlg(QWidget *AParent = nullptr);
    ~TSubtreeDlg() override;

    QFont NamesFont;
    QFont CaptionFont;

    // The pen width in pixels that width item AIndex draws.
    static int LineWidthOfItem(int AIndex);
    // The brush that fill-pattern item AIndex shows.
    static TBrushStyle FillStyleOfItem(int AIndex);

    // A ".BMP" file (any case) is read as a bitmap, any other as JPEG;
    // false after a message when it cannot be read.
    bool LoadPicture(const QString &AFileName);
    // A ".BMP" name gets a bitmap, any other a JPEG, written through a
    // temporary file; false after a message when it could not be written.
    bool ExportPicture(const QString &AFileName);
    void ClearPicture();
    const QImage &Picture() const { return FPicture; }

    // How the font and file dialogs are answered (tests replace them): the
    // font comes in as it is and goes out chosen; an empty name cancels.
    std::function<bool(QFont &AFont)> ChooseFont;
    std::function<QString()> AskPictureToLoad;
    std::function<QString()> AskPictureFileToExport;

    QTabWidget *Pages() const { return FPages; }
    QLineEdit *NameEdit() const { return FName; }
    QComboBox *MarkerShapes() const { return FShapes; }
    QComboBox *BranchOptions() const { return FBranchOptions; }
    QComboBox *LineWidths() const { return FWidths; }
    QComboBox *LineStyles() const { return FStyles; }
    QComboBox *BracketStyles() const { return FBracketStyles; }
    QComboBox *FillPatterns() const { return FFills; }
    QComboBox *ImagePositions() const { return FPositions; }
    QCheckBox *DefaultBox() const { return FDefault; }
    QPushButton *Button(const QString &AName) const;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    QWidget *CreatePropertyPage();
    QWidget *CreateDisplayPage();
    QWidget *CreateImagePage();
    QPushButton *AddButton(const QString &AName, const QString &ACaption, QWidget *AParent);
    void EditFont(QFont &AFont);
    void LoadClick();
    void ExportClick();
    void ShowPicture();
    void WidthChanged(int AIndex);
    void StyleChanged(int AIndex);

    QImage FPicture;
    QTabWidget *FPages = nullptr;
    QLineEdit *FName = nullptr;
    QComboBox *FShapes = nullptr, *FBranchOptions = nullptr, *FWidths = nullptr, *FStyles = nullptr;
    QComboBox *FBracketStyles = nullptr, *FFills = nullptr, *FPositions = nullptr;
    QSpinBox *FBracketWidth = nullptr, *FPixelsPerTaxon = nullptr;
    QLabel *FImage = nullptr;
    QCheckBox *FDefault = nullptr;
    bool FSyncing = false;
};
