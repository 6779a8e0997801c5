#pragma once

#include <QString>
#include <QStringList>

class TTreeBlock;
class TTreeList;

// Reads the trees of a TREES block, with the TRANSLATE table applied, into
// ATrees. With ATaxa the taxa are numbered in that order (labels without
// quotes) and a tree naming another taxon is refused. When every tree carries
// the same rooting comment ([&R] or [&U]) it sets the list's rooted flag;
// otherwise the flag is what the tree shapes say. False with AError set when
// the block holds no tree or a tree cannot be read; the list is then empty.
bool NexusBlockToTreeList(const TTreeBlock &ABlock, TTreeList &ATrees, const QStringList *ATaxa,
                          QString &AError);
