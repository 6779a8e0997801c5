#pragma once

#include <QString>
#include <QStringList>

class TAnalysisInfo;
class TTreeBox;
class TTreeViewModel;
struct TNewickExportOptions;

// The text exports of the tree explorer, apart from any window: each builds
// the lines that the window opens in the text editor under the title given
// here, so the editor's save is the only write (and can be refused without
// loss).

// ---- Newick ------------------------------------------------------------------------------------
// The Newick page's preset: each option starts checked when the shown tree
// offers it, and the options it does not offer are disabled.
QString NewickExportPagePreset(const TNewickExportOptions &AAvailable);
// The page's answer as export options (seven check boxes in record order).
TNewickExportOptions NewickExportOptionsFromReply(const QStringList &AArgs);
// The Newick text of the shown tree with the chosen options; the dated tree
// is written by the RelTime computer that dated it.
QString NewickExportOptionsReply(TTreeViewModel &M, const QStringList &AArgs);
extern const char *const NewickExportTitle;

// ---- Tables ------------------------------------------------------------------------------------
// "AncId, Desc1, Desc2, Branch Length 1, Branch Length 2", then one line per
// interior node, children before parents, the root last. Leaves the focus on
// the root's second branch.
QStringList NodeTableLines(TTreeBox &ATree);
// The bootstrap partitions of ATree's partition list; empty without one.
QStringList PartitionListLines(TTreeBox &ATree, const TAnalysisInfo *AInfo);

// ---- Group names -------------------------------------------------------------------------------
// "taxon=group" lines from the subtree and group attributes, blanks as "_",
// repeats of the same line from the group attributes left out.
QStringList GroupNameLines(const TTreeBox &ATree);
// Cleans "name=value" lines and hands them to ATree; an empty list changes nothing.
void ImportGroupNameLines(TTreeBox &ATree, QStringList ALines);
extern const char *const NoGroupsMessage;

// ---- Divergence times --------------------------------------------------------------------------
// "datafile=<name>" and the record's divergence-time table, and the title
// "<name without extension>_datree.txt". The record is not changed.
QStringList DatreeTableLines(const TAnalysisInfo &AInfo, const QString &ASessionFileName,
                             QString &ATitle);
// The title of the divergence-time NEXUS export for a data file.
QString DatreeNexusTitle(const QString &ADataFileName);
extern const char *const ClockExportFailedMessage;

// ---- Taxon pictures ----------------------------------------------------------------------------
// The picture file "<folder>/<name><ext>" for a taxon, or an empty text when
// the name would reach outside the folder (separators, "..").
QString TaxonPicturePath(const QString &AFolder, const QString &AName, const QString &AExtension);
// Gives every node whose name has a picture in AFolder (.bmp before .jpg,
// blanks tried as "_") that picture. Returns the number of pictures loaded;
// raises EVexaError when the folder does not exist.
int LoadTaxonPictures(TTreeBox &ATree, const QString &AFolder);
