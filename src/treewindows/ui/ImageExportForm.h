#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QRadioButton;

// Format codes of the tree control's image exports.
enum TImageExportFormat
{
    iefPNG = 0,
    iefBMP = 1,
    iefTIFF = 2,
    iefJPEG = 3,
    iefPDF = 4,
    iefOther = 5
};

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
    // extension) and, when the file is there already, the user agrees to
    // replace it; otherwise the message and the window stays.
    void ExportClick();
    // The extension of a format code, with its dot.
    static QString FormatExtension(int AFormat);
    // The extensions a file of AFormat goes by, first the one added.
    static QStringList FormatExtensions(int AFormat);
    // Why the picture cannot be made in a format (empty when it can): Export
    // then shows it and the window stays, so another format can be chosen.
    std::function<QString(int AFormat)> FormatProblem;
    // Help and F1 open this topic (the Image menu's page).
    static constexpr int HelpContext = 5503;

private:
    void FormatChanged();
    void BrowseClick();
    QRadioButton *FBmp, *FPdf, *FPng, *FTif;
    QLineEdit *FFileName;
    QString FConfirmedName;
};
