#pragma once

#include "treewindows/TreeOptionPages.h"

#include <QDialog>
#include <functional>
#include <vector>

class QWidget;

// One of the explorer's option pages as a dialog of its own: it reads the
// page's preset script into a page form, shows an editor per element of the
// page's answer, and on OK answers with the list the page gives, in the
// page's order, so the explorer's reply callbacks take either.
class TTreeOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // Raises EVexaError when the preset cannot be read.
    TTreeOptionsDialog(TTreeOptionPage APage, const QString &APreset, QWidget *AParent = nullptr);
    ~TTreeOptionsDialog() override;

    // The answer as the page gives it (the editors' present values).
    QStringList Reply() const;
    TOptionPageForm &Form() { return FForm; }
    // The editor of element AId, or none.
    QWidget *Editor(const QString &AId) const;

private:
    void Build();
    QWidget *MakeEditor(const TPageField &AField, TFormElement &AElement, QWidget *AParent);

    TTreeOptionPage FPage;
    TOptionPageForm FForm;
    struct TEditor
    {
        QString Id;
        QWidget *Widget = nullptr;
        std::function<void(TFormElement &)> Store;
    };
    std::vector<TEditor> FEditors;
};
