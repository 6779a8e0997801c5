#pragma once

#include "alignment/ClustalOptionsReply.h"

#include <QDialog>
#include <QStringList>
#include <vector>

// The aligner's options as a dialog of its own, field for field those of the
// options page, and answering with the same reply.
class TClustalOptionsDlg : public QDialog
{
    Q_OBJECT
public:
    TClustalOptionsDlg(TClustalOptionsPage APage, const QStringList &AValues,
                       QWidget *AParent = nullptr);

    // The reply, in the page's field order.
    QStringList Values() const;

    std::vector<QWidget *> Editors;

private:
    TClustalOptionsPage FPage;
};

// Shows the dialog; false when cancelled, else AValues is its reply.
bool ShowClustalOptions(TClustalOptionsPage APage, QStringList &AValues, QWidget *AParent);
