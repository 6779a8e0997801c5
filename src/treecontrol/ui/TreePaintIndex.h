#pragma once

#include <QRect>
#include <QtGlobal>
#include <vector>

class TTreeCustomControl;
struct TNode;
struct TTreeDrawState;

// Where the drawing of each node of a laid-out tree can reach on the canvas:
// a box per node (its branch, connector, name, labels and marks) and one per
// clade, so that a paint of part of a large canvas walks only the clades
// that reach into it. The boxes are generous, never short: a node left out
// draws nothing in the painted part. In the rectangular styles the boxes
// are rows (they span every x), since names and labels run to the right.
class TTreePaintIndex
{
public:
    TTreePaintIndex(const TTreeCustomControl &ATree, const TTreeDrawState &AState);

    // Whether the index was made from the tree's present layout and canvas.
    bool Fits(const TTreeCustomControl &ATree, const TTreeDrawState &AState) const;
    // The nodes whose drawing can reach into ARect (canvas points), in the
    // post-order of PostOrder: Des1's clade, Des2's clade, the node.
    std::vector<const TNode *> NodesIn(const TTreeCustomControl &ATree, const QRect &ARect) const;

    // Which taxon names are drawn when overlapping names are hidden, by
    // node index; empty until the painter has worked it out, since it
    // depends on every name above a row, not on the painted part.
    std::vector<char> NameShown;

    struct TBox
    {
        int Left, Top, Right, Bottom;
        bool Meets(const QRect &R) const
        {
            return Left <= R.right() && R.left() <= Right && Top <= R.bottom() && R.top() <= Bottom;
        }
    };

private:
    std::vector<TBox> FOwn, FClade;
    quint64 FStamp = 0;
    QSize FCanvas;
};
