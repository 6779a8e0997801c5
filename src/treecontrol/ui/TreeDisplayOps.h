#pragma once

// Display-state operations of the tree control that the painter honours:
// highlighting, compressing clusters, looking nodes up, the scale texts.
// They change or read the tree model only; indices are 1-based node numbers.

#include <QString>
#include <QStringList>
#include <vector>

class TTreeCustomControl;

// For 1 <= AIndex <= NoOfOTUs; other indices are ignored.
void HighlightOTU(TTreeCustomControl &ATree, int AIndex, bool AOn, qint32 AColor);
void SetOTUHighlight(TTreeCustomControl &ATree, int AIndex, bool AOn);
// Draws the cluster below AIndex as one triangle; ignored for 0, the root,
// a hidden or an already compressed node.
void CompressCluster(TTreeCustomControl &ATree, int AIndex);
// From the root (AIndex <= 0) or from an internal node: every cluster shown again.
void ExpandClusters(TTreeCustomControl &ATree, int AIndex);
// The first taxon named so, ignoring ASCII letter case; -1 when none.
int FindOTUIndexByName(const TTreeCustomControl &ATree, const QString &AName);
// The nearest common ancestor of two nodes (the nodes themselves not
// counted); -1 when there is none or an index is out of range.
int GetMRCAIndex(const TTreeCustomControl &ATree, int AIndex1, int AIndex2);
int GetMRCAOfNames(const TTreeCustomControl &ATree, const QString &AName1, const QString &AName2);
// The listed node drawn highest (smallest y; the first on ties); -1 for none.
int GetTopmostNode(const TTreeCustomControl &ATree, const std::vector<int> &ANodes);
// One line per node for the developer's view.
QStringList GetNodeDebugLines(const TTreeCustomControl &ATree);
// The scale texts and their values. The text is read first, so a text that
// is no number (with "." as decimal separator) raises EVexaError and leaves
// both text and value as they were.
void SetScaleText(TTreeCustomControl &ATree, const QString &AText);
void SetTimeText(TTreeCustomControl &ATree, const QString &AText);
bool FocusedIsGeneDup(const TTreeCustomControl &ATree);
bool FocusedIsSpeciation(const TTreeCustomControl &ATree);
double GetNodeDistance(const TTreeCustomControl &ATree, int AIndex1, int AIndex2);
