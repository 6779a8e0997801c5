/*
 * Puts two launcher questions to the user in blocking windows and hands the answers back as return
 * values and output arguments. InstallLaunchDialogs registers the resolver object and the rate
 * ratio function, which the launchers then call. Refusing a question comes back as CancelAnalysis
 * or as false.
 */
#include "launch/run/ui/LaunchDialogs.h"

#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ResolveUserTree.h"
#include "treewindows/ui/TreeInputForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class TUserTreeQuestion : public IUserTreeResolver
{
public:
    TAnswer AskHowToResolve(const QString &ACaption, const QString &AText,
                            bool AOfferAutomatic) override
    {
        QMessageBox box(QMessageBox::Question, ACaption,
                        QString(AText).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                        QMessageBox::NoButton, QApplication::activeWindow());
        box.setTextFormat(Qt::PlainText); // names the tree file and its taxa
        QPushButton *automatic = AOfferAutomatic ? box.addButton(QStringLiteral("Automatic Tree"),
                                                                 QMessageBox::AcceptRole)
                                                 : nullptr;
        QPushButton *editor =
            box.addButton(QStringLiteral("Use Topology Editor"), QMessageBox::ActionRole);
        QPushButton *cancel =
            box.addButton(QStringLiteral("Cancel Analysis"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        box.exec();
        // automatic is null when that choice was not offered; testing it first keeps a null
        // clickedButton() from counting as a match.
        if (automatic && box.clickedButton() == automatic)
            return AutomaticTree;
        if (box.clickedButton() == editor)
            return UseTopologyEditor;
        // Escape and the window's close button end here too, through the escape button set above.
        return CancelAnalysis;
    }
    bool EditUserTree(const QString &AFileName, const QStringList &ANames, TRuntimeProgress *,
                      QString &ANewick, QString &ATreeFile, QStringList &ARemovedTaxa,
                      bool &AEdited) override
    {
        TTreeInputForm form(QApplication::activeWindow());
        form.setModal(true);
        form.SetActiveDataNames(ANames);
        // A tree whose every data name is matched is taken without the window.
        const bool matched = QFileInfo::exists(AFileName) && form.OpenTreeFile(AFileName) &&
                             form.Model().AllTaxaMapped();
        if (!matched && form.exec() != QDialog::Accepted)
            return false;
        // An empty tree counts as a refusal, even after the window was accepted; the file name,
        // removed taxa and edited flag are then left as the caller had them.
        ANewick = form.GetNewickTree();
        if (ANewick.isEmpty())
            return false;
        ATreeFile = form.TreeFileName();
        ARemovedTaxa = form.UnmappedDataNames();
        AEdited = form.Modified();
        return true;
    }
};

} // namespace

void InstallLaunchDialogs()
{
    // Static, since the resolver is registered by address and used long after this function has
    // returned.
    static TUserTreeQuestion question;
    SetUserTreeResolver(&question);
    SetRateRatioInput([](QString &AText) {
        bool ok = false;
        const QString answer = QInputDialog::getText(
            QApplication::activeWindow(), QStringLiteral("Maximum Relative Rate Ratio"),
            QStringLiteral("Please provide a number between 5 and 100"), QLineEdit::Normal, AText,
            &ok);
        // AText serves as the proposed text and as the result, so a cancelled box must leave it
        // alone. The answer goes back as typed, not yet read as a number.
        if (ok)
            AText = answer;
        return ok;
    });
}
