#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QWidget;

// The export options of the matrix explorer: the format, matrix or list of
// pairs, the layout, where standard errors go and the decimals. It answers
// with the same values, in the same order, as the options page
// (DistMatrixExportPage), so the explorer handles both alike.
class TDistExportOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    TDistExportOptionsDlg(QWidget *AParent, const QString &AFormatEntry, bool AHasStdErrors,
                          int APrecision);

    // The reply as the page gives it.
    QStringList Reply() const;
    // Shows the dialog; true with AReply filled when the user pressed OK.
    static bool Ask(QWidget *AParent, const QString &AFormatEntry, bool AHasStdErrors,
                    int APrecision, QStringList &AReply);

    QComboBox *FormatBox = nullptr;
    QComboBox *ExportTypeBox = nullptr;
    QComboBox *LayoutBox = nullptr;
    QComboBox *ErrorSideBox = nullptr;
    QCheckBox *DistancesBox = nullptr;
    QCheckBox *StdErrorsBox = nullptr;
    QSpinBox *PrecisionBox = nullptr;

signals:
    void helpRequested(int AHelpContext, const QString &AKeyword);
};
