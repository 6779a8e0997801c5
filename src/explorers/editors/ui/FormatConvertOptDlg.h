#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

// "Select File and Format": the file to convert to the native format and its
// format, guessed from the file's extension as it is typed.
class TFormatConvertOptDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFormatConvertOptDlg(QWidget *AParent = nullptr);

    QString InputFileName() const;
    void SetInputFileName(const QString &AValue);
    // The format code passed to the converter, 0 ("NONE") to 10.
    int FormatCode() const;

    QLineEdit *FileNameEdit = nullptr;
    QToolButton *BitBtn4 = nullptr;
    QComboBox *FormatCbx = nullptr;
    QPushButton *HelpBtn = nullptr;
    QPushButton *CancelBtn = nullptr;
    QPushButton *SaveBtn = nullptr;

private:
    void FileNameEditChange(const QString &AText);
    void BitBtn4Click();
    void HelpBtnClick();
};
