// Values the caption reads out of the information lines of the trees.
#include "treecontrol/TreeBox.h"

#include "datamodel/TreeList.h"

namespace {

// The text after the first ':' of the last line holding AKey, one character
// skipped, at most 255 characters.
QString SiteInfo(const QStringList &ALines, const char *AKey)
{
    QString value;
    for (const QString &line : ALines)
        if (line.contains(QLatin1String(AKey)))
            value = line.mid(line.indexOf(QLatin1Char(':')) + 2, 255);
    return value;
}

// The text after the first '=' of the first line holding AKey, one character
// skipped, up to the character before the first '('.
QString IndexInfo(const QStringList &ALines, const char *AKey)
{
    for (const QString &line : ALines) {
        if (!line.contains(QLatin1String(AKey)))
            continue;
        const int from = line.indexOf(QLatin1Char('=')) + 2;
        const int to = line.indexOf(QLatin1Char('('));
        if (to < 0 || to < from)
            return QString();
        return line.mid(from, to - from);
    }
    return QString();
}

} // namespace

QString TTreeBox::CodonPositionsInfo() const
{
    return SiteInfo(GetInformation(), "Codon Positions");
}

QString TTreeBox::LabelledSitesInfo() const
{
    return SiteInfo(GetInformation(), "Labelled sites");
}

QString TTreeBox::TreeCI() const
{
    return IndexInfo(GetInformation(), "CI =");
}

QString TTreeBox::TreeCI_infosites() const
{
    return IndexInfo(GetInformation(), "iCI =");
}

QString TTreeBox::TreeRCI() const
{
    return IndexInfo(GetInformation(), "RCI =");
}

QString TTreeBox::TreeRCI_infosites() const
{
    return IndexInfo(GetInformation(), "iRCI =");
}

QString TTreeBox::TreeRI() const
{
    return IndexInfo(GetInformation(), "RI =");
}

QString TTreeBox::TreeRI_infosites() const
{
    return IndexInfo(GetInformation(), "iRI =");
}
