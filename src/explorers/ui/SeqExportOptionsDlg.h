#pragma once

#include "explorers/SeqExplorerFiles.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

// "Sequence Data Export Options": the export page's fields as a dialog whose
// reply is the page's (SeqExplorerFiles::SeqExportOptionsFromReply reads it).
class TSeqExportOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    TSeqExportOptionsDlg(QWidget *AParent, const SeqExplorerFiles::TSeqExportPagePresets &APresets);

    QStringList Reply() const;
    // Shows the dialog; true with AReply filled when the user pressed OK.
    static bool Ask(QWidget *AParent, const SeqExplorerFiles::TSeqExportPagePresets &APresets,
                    QStringList &AReply);

    QLineEdit *TitleEdit = nullptr;
    QPlainTextEdit *DescriptionEdit = nullptr;
    QComboBox *FormatBox = nullptr;
    QSpinBox *SitesPerLineBox = nullptr;
    QCheckBox *InterleavedBox = nullptr;
    QComboBox *SiteNumbersBox = nullptr;
    QCheckBox *PositionBoxes[4] = {};
    QComboBox *MissingBox = nullptr;
    QGroupBox *SitesToIncludeBox = nullptr;
    QComboBox *SitesToIncludeChoice = nullptr;

signals:
    void helpRequested(int AHelpContext, const QString &AKeyword);
};
