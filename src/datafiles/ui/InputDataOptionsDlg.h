#pragma once

#include "datafiles/InputDataOptions.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QRadioButton;
class QWidget;

// Asks for the data type and the special symbols of a data file that does
// not state them. The choices and their checks live in TInputDataOptions.
class TInputDataOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TInputDataOptionsDlg(QWidget *AParent = nullptr);

    // The choices as the controls show them.
    TInputDataOptions Options() const;
    void SetOptions(const TInputDataOptions &AOptions);

    TSnTokenCode GetDataType() const { return Options().DataType; }
    char GetMissingSym() const { return Options().GetMissingSym(); }
    char GetGapSym() const { return Options().GetGapSym(); }
    char GetIdenticalSym() const { return Options().GetIdenticalSym(); }

    QListWidget *DataTypeLBx = nullptr;
    QWidget *MatrixRdGp = nullptr;
    QRadioButton *LowerLeftBtn = nullptr;
    QRadioButton *UpperRightBtn = nullptr;
    QWidget *AmbigousDataGroupBx = nullptr;
    QLineEdit *MissingSymEdit = nullptr;
    QLineEdit *GapSymEdit = nullptr;
    QLineEdit *IdenticalSymEdit = nullptr;

public slots:
    void DataTypeLBxClick();
    // Closes with OK when the symbols pass their checks; otherwise shows why and stays open.
    void OkBtnClick();
    // The dialog's help topic.
    void Image1Click();
};
