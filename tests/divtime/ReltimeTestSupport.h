#pragma once

#include "datamodel/TreeData.h"

#include <QString>
#include <QStringList>
#include <memory>

class TReltimeComputer;
class TRelDatreeNode;

// A tree read from Newick text, its taxon names in the order of the text,
// and the named taxa flagged as outgroup.
struct TTestTree
{
    std::unique_ptr<TTreeData> Tree;
    QStringList Names;
};
TTestTree TreeFromNewick(const QString &ANewick, const QStringList &AOutgroup = {});

// ((((t0,t1),t2),t3)...,t[n-1]) with lengths 0.01 .. 0.07 and t[n-1] as
// outgroup.
std::unique_ptr<TTreeData> CaterpillarTree(int n);

// The node of the computer whose clade holds exactly the named taxa, or
// nullptr when no clade does.
TRelDatreeNode *CladeOf(const TReltimeComputer &AComputer, const QStringList &ANames,
                        const QStringList &ATaxa);
// The names below a node, sorted and joined by ",".
QString CladeKey(const TRelDatreeNode *ANode, const QStringList &ANames);
