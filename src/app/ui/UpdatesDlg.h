#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

// Tells the user that a newer build is out: a header, the notes, a Download
// button (the OK result) and "Ignore this update".
class TUpdatesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TUpdatesDlg(QWidget *AParent = nullptr);
    QLabel *HeaderLbl() const { return FHeader; }
    QPlainTextEdit *MessagesMemo() const { return FMemo; }
    QCheckBox *IgnoreCheckBox() const { return FIgnore; }

private:
    QLabel *FHeader;
    QPlainTextEdit *FMemo;
    QCheckBox *FIgnore;
};
