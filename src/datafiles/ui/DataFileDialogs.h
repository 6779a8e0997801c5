#pragma once

#include "datafiles/DataOpenHooks.h"

#include <QObject>
#include <QPointer>

class QWidget;

// The data-file dialogs as the windows that opening data asks: the genetic
// code, the modal input-data options, and the input-data options page. The
// page is the HTML one when the browser runs; without it the page's question
// is put in the modal dialog, shown once the opener has returned, and its OK
// goes to the file info's reply as the page's would. Register with
// InstallDataFileDialogs at start-up.
class TDataFileDialogs : public QObject,
                         public IGeneticCodeDialog,
                         public IInputDataOptionsDialog,
                         public IInputDataOptionsPage
{
    Q_OBJECT
public:
    explicit TDataFileDialogs(QWidget *AParentWindow = nullptr);

    bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) override;
    bool ExecuteInputDataOptions(TDataFileInfo &AInfo) override;
    bool ShowInputDataOptions(std::shared_ptr<TDataFileInfo> AInfo) override;

private:
    QPointer<QWidget> FParent;
    std::shared_ptr<TDataFileInfo> FPending;
};

// Puts ADialogs (not owned) into the registered hooks, keeping the others.
void InstallDataFileDialogs(TDataFileDialogs &ADialogs);
