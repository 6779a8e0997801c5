#pragma once

#include <QObject>
#include <QString>

#include <functional>

class TVexaForm;
struct TMainActionDialogs;

// The help, citation, examples, links and web-tool actions of the main
// window: each opens a page, a window or a file dialog, and a failure ends in
// one message box.
class TMainHelpActions : public QObject
{
    Q_OBJECT
public:
    TMainHelpActions(TVexaForm &AForm, TMainActionDialogs &ADialogs);

    // Runs the action named AName when it is one of these; false otherwise.
    bool Execute(const QString &AName);

    void ThirdPartyToolsActionExecute();
    void CitationBtnClick();
    void BugReportBtnClick();
    void ExampleFilesActionExecute();
    // Opens AAddress in the user's web browser; a failure shows AFailure and the address.
    void OpenAddress(const QString &AAddress, const QString &AFailure);

private:
    void Run(const QString &APrefix, const std::function<void()> &AWork);

    TVexaForm &FForm;
    TMainActionDialogs &FDialogs;
};
