#pragma once

#include "datamodel/TreeList.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QGroupBox;
class TTreeCustomControl;

// The explorer's small dialogs: taxon search, the jump between gene
// duplications and speciations, the image-export and Newick-export options.

class TFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFindDlg(QWidget *AParent = nullptr);
    // The tree to search; set before each showing, not owned.
    TTreeCustomControl *Tree = nullptr;
    QString LastSearch;
    // The same text again (in any letter case) moves on to the next match;
    // a new text starts over.
    void Search(const QString &AText);
    void DoSearchClick();
    QLineEdit *SearchBox() const { return FText; }
    QRadioButton *ContainsButton() const { return FContains; }

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    QLineEdit *FText = nullptr;
    QRadioButton *FContains = nullptr, *FStartsWith = nullptr;
};

class TJumpToGeneDupForm : public QDialog
{
    Q_OBJECT
public:
    explicit TJumpToGeneDupForm(QWidget *AParent = nullptr);
    TTreeCustomControl *Tree = nullptr;
    std::function<void(int)> OnJump;
    int CurrentOrdinal = 0, CurrentNode = 0;
    // Next and previous event of a kind; a tree without one says so.
    void Jump(bool ABackward, bool AGeneDup);
    // Counts and the status of the focused node, as on showing.
    void Refresh();
    QString GeneDupCount() const, GeneDupCurrent() const, SpeciationCount() const, SpeciationCurrent() const;
    QString Status() const;
    bool SpeciationsEnabled() const;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void UpdateStatus();
    QLabel *FDupCount, *FDupCurrent, *FSpecCount, *FSpecCurrent, *FStatus;
    QAction *FNextSpec, *FPrevSpec;
    QWidget *FSpecGroup;
};

// Format codes of the tree control's image exports.
enum TImageExportFormat { iefPNG = 0, iefBMP = 1, iefTIFF = 2, iefJPEG = 3, iefPDF = 4, iefOther = 5 };

class TImageExportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TImageExportForm(QWidget *AParent = nullptr);
    QString GetFileName() const;
    // Raises EVexaError "Invalid image file format" without a choice.
    int GetImageFormat() const;
    // Picks a format (BMP, PDF, PNG, TIF) as the radio buttons do.
    void ChooseFormat(int AFormat);
    void SetFileName(const QString &AName);
    // OK when the file's folder exists (the name then has the format's
    // extension); otherwise the message and the window stays.
    void ExportClick();
    // The extension of a format code, with its dot.
    static QString FormatExtension(int AFormat);

private:
    void FormatChanged();
    void BrowseClick();
    QRadioButton *FBmp, *FPdf, *FPng, *FTif;
    QLineEdit *FFileName;
};

class TNewickExportOptionsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TNewickExportOptionsForm(QWidget *AParent = nullptr);
    // Each option the tree offers starts ticked; the others cannot be chosen.
    void SetOptions(const TNewickExportOptions &AOptions);
    TNewickExportOptions GetOptions() const;
    static constexpr int ResultExport = 6;
    QCheckBox *Box(int i) const { return FBoxes[i]; }
    QRadioButton *RelativeTimesButton() const { return FRelative; }
    QRadioButton *DivergenceTimesButton() const { return FDivergence; }
    QGroupBox *DatreeGroup() const { return FDatree; }

private:
    QCheckBox *FBoxes[5] = {};
    QGroupBox *FDatree = nullptr;
    QRadioButton *FRelative = nullptr, *FDivergence = nullptr;
};
