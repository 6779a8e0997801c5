#pragma once

#include <vector>

// The edit script of the aligner's divide-and-conquer procedures: 0 is an
// aligned pair, k > 0 k residues of the second row against gaps, -k k
// residues of the first row against gaps. An insertion next to a preceding
// deletion is written before it.
class TClustalEditScript
{
public:
    void Clear()
    {
        FOps.clear();
        FLastOp = 0;
    }
    void Pair()
    {
        FOps.push_back(0);
        FLastOp = 0;
    }
    void Delete(int k)
    {
        if (FLastOp < 0) {
            FOps.back() -= k;
            FLastOp = FOps.back();
        } else {
            FOps.push_back(-k);
            FLastOp = -k;
        }
    }
    void Insert(int k)
    {
        if (FLastOp < 0) {
            const int deletion = FOps.back();
            FOps.back() = k;
            FOps.push_back(deletion);
        } else {
            FOps.push_back(k);
            FLastOp = k;
        }
    }
    const std::vector<int> &Ops() const { return FOps; }

private:
    std::vector<int> FOps;
    int FLastOp = 0;
};
