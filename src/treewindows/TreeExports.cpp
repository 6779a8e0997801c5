/*
 * Turns the shown tree and its analysis into export text, and brings group names and taxon
 * pictures into the tree. The Newick options leave as a preset script for the option page and
 * return as a list of true/false texts; one table, NewickOptions, drives both directions, and
 * NewickExportOptionsReply then picks the writer that suits the kind of tree. The other exports
 * return lines or a title and leave the saving to the caller. Replies that cannot be used raise
 * EVexaError before any text is built.
 */
#include "treewindows/TreeExports.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/TreeViewModel.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

const char *const NewickExportTitle = "Newick Export.nwk";
const char *const NoGroupsMessage = "No groups have been defined. Nothing to export";
const char *const ClockExportFailedMessage =
    "Oh no! An error occured when trying to export the clock tree.";

namespace {

// Ties a page element's id to the option it sets. A row's position counts as well: it indexes the
// page's replies and the PageFields labels, so a row added or moved here must match both.
struct TNewickOption
{
    const char *Id;
    // A pointer to member lets the loops below read or set the option on whichever
    // TNewickExportOptions they hold, with no case per option.
    bool TNewickExportOptions::*Field;
};

// In the order the page answers.
const TNewickOption NewickOptions[] = {
    {"newick_branch_lengths", &TNewickExportOptions::BranchLengths},
    {"newick_bootstrap_values", &TNewickExportOptions::BootstrapVals},
    {"newick_node_labels", &TNewickExportOptions::NodeLabels},
    {"newick_gene_duplications", &TNewickExportOptions::GeneDuplications},
    {"newick_speciations", &TNewickExportOptions::Speciations},
    {"newick_relative_times", &TNewickExportOptions::RelativeTimes},
    {"newick_divergence_times", &TNewickExportOptions::DivergenceTimes},
};

} // namespace

// A says what the tree offers: an option that is true comes up checked and usable, one that is
// false comes up unchecked and disabled.
QString NewickExportPagePreset(const TNewickExportOptions &A)
{
    TPresetScript s;
    for (const TNewickOption &o : NewickOptions)
        s.Check(QLatin1String(o.Id), A.*o.Field, true);
    // The page disables what the tree does not offer, in this order.
    const TNewickOption *order[] = {&NewickOptions[0], &NewickOptions[1], &NewickOptions[3],
                                    &NewickOptions[4], &NewickOptions[6], &NewickOptions[5],
                                    &NewickOptions[2]};
    for (const TNewickOption *o : order) {
        if (A.*o->Field)
            continue;
        const QString sel = QStringLiteral("$(") +
                            JsTextLiteral(QStringLiteral("#") + QLatin1String(o->Id)) +
                            QStringLiteral(")");
        // jQuery treats disabled as a boolean attribute, so both spellings switch the element off.
        s.Raw(o->Field == &TNewickExportOptions::BootstrapVals
                  ? sel + QStringLiteral(".attr(\"disabled\", true);")
                  : sel + QStringLiteral(".attr(\"disabled\", \"disabled\");"));
    }
    return s.Text();
}

TNewickExportOptions NewickExportOptionsFromReply(const QStringList &AArgs)
{
    // A failed page puts its error text where the first answer belongs. Tested first, as it would
    // otherwise be reported as a value that is neither true nor false.
    if (!AArgs.isEmpty() && AArgs[0].contains(QLatin1String("RENDER_PROCESS_ERROR")))
        throw EVexaError(AArgs[0]);
    const std::vector<TPageField> &fields = PageFields(TTreeOptionPage::NewickExport);
    TNewickExportOptions R;
    // Replies are matched by position alone. With only three of them, the loop stops at i = 3 and
    // names the fourth field in the message; replies beyond the table's rows are not looked at.
    for (size_t i = 0; i < std::size(NewickOptions); ++i) {
        if (int(i) >= AArgs.size())
            throw EVexaError(QStringLiteral("The option page gave no value for \"") +
                             fields[i].Label + QStringLiteral("\"; nothing was exported."));
        // Blanks and letter case do not matter, so " True " is accepted. An empty reply is not
        // taken as false: it raises the error below.
        const QString v = AArgs[int(i)].trimmed();
        if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            R.*NewickOptions[i].Field = true;
        else if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            R.*NewickOptions[i].Field = false;
        else
            throw EVexaError(QStringLiteral("\"") + v +
                             QStringLiteral("\" is neither true nor false: \"") + fields[i].Label +
                             QStringLiteral("\" needs one of them; nothing was exported."));
    }
    return R;
}

QString NewickExportOptionsReply(TTreeViewModel &M, const QStringList &AArgs)
{
    const TNewickExportOptions options = NewickExportOptionsFromReply(AArgs);
    TTreeBox *T = M.Tree();
    if (!T)
        throw EVexaError(QStringLiteral("There is no tree to export."));
    // A timed tree with computed times is written by the Reltime computer, not by the box. Of the
    // options, only NodeLabels and DivergenceTimes have a say on this path.
    if (M.IsTimedTree(T) && !M.ReltimeComputer().IsEmpty()) {
        QStringList names;
        T->GetOTUNames(names);
        // The node labels of a timetree are its calibrations' names.
        std::vector<TReltimeComputer::TCladeLabel> labels;
        // Sample times and unselected calibrations give no label. The others are handed over by
        // their two taxa, which is how a label names its clade. With NodeLabels off the list stays
        // empty.
        if (options.NodeLabels && M.Calibrations())
            for (int i = 0; i < M.Calibrations()->Count(); ++i)
                if (const TCalibrationTime *c = M.Calibrations()->GetCalibration(i);
                    c && c->IsSelected && !c->IsSampleTime)
                    labels.push_back({c->TaxonA, c->TaxonB, c->GetCalibrationName()});
        return M.ReltimeComputer().GetNewickString(names, options.DivergenceTimes, labels);
    }
    if (M.HasSubtreeTimes(T)) {
        // Its lengths are times: written when either kind of time is asked for.
        TNewickExportOptions written = options;
        // Replaces the user's own choice for branch lengths: here the lengths are times, so the
        // two time options decide.
        written.BranchLengths = options.RelativeTimes || options.DivergenceTimes;
        // Scaling needs calibrated times as well as the request for them; otherwise the factor is
        // 1. A calibrated tree with a TimeFactor of -2.5 is scaled by 2.5.
        const bool divergence =
            options.DivergenceTimes &&
            M.SubtreeLengths == TTreeViewModel::TSubtreeLengths::CalibratedTimes;
        // Times that run forward (sampled tips) have a negative factor; a
        // length is the span, as the timetree's own Newick writes it.
        return T->GetScaledNewickTree(written, divergence ? std::fabs(T->TimeFactor) : 1.0);
    }
    // Any other tree is written by the box itself, with the options exactly as the page gave them.
    return T->GetNewickTree(options);
}

// ---- Node table
// ------------------------------------------------------------------------------------

namespace {

QString BranchLengthText(double AValue)
{
    return FloatToStrFixed(AValue, 6, 10);
}

QString DescendantText(const TTreeBox &T, const TNode *ADes)
{
    // Tips are numbered first, so a number above NoOfOTUs is an internal node. With 5 taxa, node 7
    // is written as its number and node 3 as its name.
    return ADes->Index > T.NoOfOTUs() ? IntToStrWidth(ADes->Index, 5) : ADes->Name;
}

// Writes the rows of both child clusters before the node's own, so the root's row comes last. p
// must be an internal node with both children, as they are read without a test; the index checks
// keep the recursion away from tips.
void NodeTableWalk(TTreeBox &T, TNode *p, QStringList &ALines)
{
    T.FocusOnNode(p->Index);
    if (p->Des1->Index > T.NoOfOTUs())
        NodeTableWalk(T, p->Des1, ALines);
    if (p->Des2->Index > T.NoOfOTUs())
        NodeTableWalk(T, p->Des2, ALines);
    // The walk moves the box's focus as it goes and does not restore it: at the end the branch of
    // the root's second child is focused.
    T.FocusOnBranch(p->Des1->Index);
    const double b1 = p->Des1->BranchLength;
    T.FocusOnBranch(p->Des2->Index);
    const double b2 = p->Des2->BranchLength;
    ALines << QString::number(p->Index) + QStringLiteral(", ") + DescendantText(T, p->Des1) +
                  QStringLiteral(", ") + DescendantText(T, p->Des2) + QStringLiteral(", ") +
                  BranchLengthText(b1) + QStringLiteral(", ") + BranchLengthText(b2);
}

} // namespace

QStringList NodeTableLines(TTreeBox &T)
{
    QStringList lines{QStringLiteral("AncId, Desc1, Desc2, Branch Length 1, Branch Length 2")};
    // A tree whose root lacks a child gives the heading alone.
    if (T.Root && T.Root->Des1 && T.Root->Des2)
        NodeTableWalk(T, T.Root, lines);
    return lines;
}

QStringList PartitionListLines(TTreeBox &T, const TAnalysisInfo *AInfo)
{
    TPartitionList *list = T.GetPartitionList();
    if (!list)
        return {};
    // ConsensusValue is a percentage and the list takes a fraction: 70 becomes 0.7. Anything below
    // 1 becomes 0.
    const double cutoff = T.ConsensusValue() >= 1 ? T.ConsensusValue() / 100.0 : 0.0;
    // The larger of the two replicate counts is used, and 0 when there is no analysis info.
    const int count = AInfo ? std::max(AInfo->NoOfReps, AInfo->BootReps) : 0;
    // The text has to be built before it is read on the next line, since the cutoff and the count
    // enter only here.
    list->BuildBootstrapPartitionsText(count, cutoff);
    return list->BootstrapPartitionsText();
}

// ---- Group names
// -----------------------------------------------------------------------------------

QStringList GroupNameLines(const TTreeBox &T)
{
    QStringList lines;
    auto line = [&T](int i, const QString &AGroup) {
        QString s = T.GetOTUName(i) + QLatin1Char('=') + AGroup;
        // Replaced after joining, so name and group are both covered: "Homo sapiens" in "great
        // apes" gives Homo_sapiens=great_apes.
        s.replace(QLatin1Char(' '), QLatin1Char('_'));
        return s;
    };
    if (T.UseSubtreeAttrib)
        for (int i = 1; i <= T.NoOfOTUs(); ++i)
            if (const QString g = T.GetGroupName(i); !g.isEmpty())
                lines << line(i, g);
    if (T.UseGroupAttrib)
        for (int i = 1; i <= T.NoOfOTUs(); ++i)
            if (const QString g = T.GetGroupAttribName(i); !g.isEmpty())
                if (const QString s = line(i, g); !lines.contains(s))
                    lines << s;
    return lines;
}

void ImportGroupNameLines(TTreeBox &T, QStringList ALines)
{
    // Returns before SetGroupInfo, so an empty list leaves the tree's groups untouched.
    if (ALines.isEmpty())
        return;
    for (QString &l : ALines) {
        // Splits at the first equals sign, so a group name may contain more of them: "A=x=y" is
        // name "A" and value "x=y". A line without one is a name with an empty value, and "A" goes
        // on as "A=".
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        QString name = eq < 0 ? l : l.left(eq);
        QString value = eq < 0 ? QString() : l.mid(eq + 1);
        // Name and value are cleaned apart and rejoined, so the separator is present in each line
        // whatever the cleaning removes.
        StripInvalidChars(name);
        StripInvalidChars(value);
        l = name + QLatin1Char('=') + value;
    }
    T.SetGroupInfo(ALines);
}

// ---- Divergence times
// ----------------------------------------------------------------------------------

namespace {

QString WithExtensionReplaced(const QString &AName, const QString &AEnding)
{
    // Cuts at the last dot only: "a.b.nwk" with "_datree.txt" gives "a.b_datree.txt", and "tree"
    // gives "tree_datree.txt".
    const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? AName : AName.left(dot)) + AEnding;
}

} // namespace

QStringList DatreeTableLines(const TAnalysisInfo &AInfo, const QString &ASessionFileName,
                             QString &ATitle)
{
    QString name = QFileInfo(AInfo.UserTreeFile).fileName();
    // The session's name stands in only when the analysis has no tree file name. With both blank,
    // the title is just the ending.
    if (name.trimmed().isEmpty() && !ASessionFileName.trimmed().isEmpty())
        name = QFileInfo(ASessionFileName).fileName();
    ATitle = WithExtensionReplaced(name, QStringLiteral("_datree.txt"));
    QStringList lines{QStringLiteral("datafile=") + name};
    // The table is optional; without it the result is the datafile line alone.
    if (AInfo.RelTimeTable)
        lines << *AInfo.RelTimeTable;
    return lines;
}

QString DatreeNexusTitle(const QString &ADataFileName)
{
    return WithExtensionReplaced(QFileInfo(ADataFileName).fileName(),
                                 QStringLiteral("_datree.nexus"));
}

// ---- Taxon pictures
// ------------------------------------------------------------------------------------

QString TaxonPicturePath(const QString &AFolder, const QString &AName, const QString &AExtension)
{
    // A taxon name is a file name in the folder, never a path.
    if (AName.isEmpty() || AName.contains(QLatin1Char('/')) || AName.contains(QLatin1Char('\\')) ||
        AName == QLatin1String(".") || AName == QLatin1String("..") || AName.contains(QChar(0)))
        return QString();
    // AExtension is appended as it is, so it must bring its own dot.
    return QDir(AFolder).filePath(AName + AExtension);
}

int LoadTaxonPictures(TTreeBox &T, const QString &AFolder)
{
    if (!QFileInfo(AFolder).isDir())
        throw EVexaError(QStringLiteral("The folder \"") + AFolder +
                         QStringLiteral("\" does not exist."));
    // The file for a name, trying blanks as underscores when the first is missing.
    auto find = [&AFolder](QString AName, const char *AExt) {
        // An empty path marks a name that cannot be a file name, and it is ruled out before the
        // disk is asked. AName is the lambda's own copy, so the replacement below does not touch
        // the caller's name.
        QString path = TaxonPicturePath(AFolder, AName, QLatin1String(AExt));
        if (!path.isEmpty() && QFileInfo::exists(path))
            return path;
        if (AName.contains(QLatin1Char(' '))) {
            AName.replace(QLatin1Char(' '), QLatin1Char('_'));
            path = TaxonPicturePath(AFolder, AName, QLatin1String(AExt));
            if (!path.isEmpty() && QFileInfo::exists(path))
                return path;
        }
        return QString();
    };
    int loaded = 0;
    // Runs over all nodes, not just the taxa, so an internal node with a name can get a picture as
    // well.
    for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
        const QString name = T.GetOTUName(i);
        if (name.isEmpty())
            continue;
        TNodeAttrib A;
        // A .bmp file takes precedence: the .jpg is looked for only when no .bmp exists, even if
        // the .bmp then fails to load.
        if (const QString bmp = find(name, ".bmp"); !bmp.isEmpty()) {
            // A node with no attribute of its own gets one just to hold the picture, so its
            // bracket is switched off.
            if (!T.GetSubtreeAttrib(A, i))
                A.ShowBracket = false;
            try {
                A.LoadBitmapFromFile(bmp);
            } catch (const EVexaError &) {
                // One unreadable picture does not stop the rest. A is a local copy, so this node
                // keeps the attribute it had.
                continue;
            }
            if (A.HasImage()) {
                T.SetSubtreeAttrib(A, i);
                ++loaded;
            }
        } else if (const QString jpg = find(name, ".jpg"); !jpg.isEmpty()) {
            // Read before loading, so that the node's other settings are written back together
            // with the picture.
            T.GetSubtreeAttrib(A, i);
            try {
                A.LoadImageFromFile(jpg);
            } catch (const EVexaError &) {
                continue;
            }
            T.SetSubtreeAttrib(A, i);
            ++loaded;
        }
    }
    // Counts nodes given a picture, not files: two nodes of the same name count twice.
    return loaded;
}
