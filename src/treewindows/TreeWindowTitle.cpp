/*
 * Builds the caption of a tree window from a shared prefix, the kind of analysis and a bare file
 * name in parentheses. A result takes its kind from its operation code and its file from the first
 * candidate that is not empty; a tree opened from a file shows only that file.
 */
#include "treewindows/TreeWindowTitle.h"

#include "datamodel/AnalysisInfo.h"
#include "foundation/ProcessTypes.h"
#include "treewindows/TreeCaption.h"

#include <QFileInfo>
#include <QStringList>

namespace {

const QString Explorer = QStringLiteral("Tree Explorer: ");

QString KindOf(int AOperation)
{
    switch (AOperation) {
    case dtdoRelTimeML:
    case dtdoRelTimeBLens:
    case dtdoRelTimeLS:
        return QStringLiteral("RelTime");
    case dtdoCorrTestBlens:
    case dtdoCorrTestML:
        return QStringLiteral("CorrTest");
    case dtdoGeneDupInference:
        return QStringLiteral("Gene Duplications");
    default:
        return AnalysisTypeText(AOperation);
    }
}

} // namespace

QString FileWindowTitle(const QString &AFileName)
{
    return Explorer + QLatin1Char('(') + QFileInfo(AFileName).fileName() + QLatin1Char(')');
}

QString ResultWindowTitle(const TAnalysisInfo &AInfo, const QString &AActiveDataFile)
{
    // A gene-duplication search reads no sequence data: its input is the gene tree.
    const bool treeIsInput = AInfo.InitialUsrOperation == dtdoGeneDupInference;
    QString file = treeIsInput ? AInfo.UserTreeFile : AInfo.DataFilename;
    // The first non-empty name wins. A gene-duplication result without a UserTreeFile therefore
    // shows the active data file, or DataFilename if that is empty too; once file is set, later
    // candidates change nothing.
    for (const QString &other : {AActiveDataFile, AInfo.UserTreeFile, AInfo.DataFilename})
        if (file.isEmpty())
            file = other;
    QStringList parts;
    if (const QString kind = KindOf(AInfo.InitialUsrOperation); !kind.isEmpty())
        parts << kind;
    if (!file.isEmpty())
        parts << QLatin1Char('(') + QFileInfo(file).fileName() + QLatin1Char(')');
    return parts.isEmpty() ? QStringLiteral("Tree Explorer") : Explorer + parts.join(u' ');
}
