#pragma once

// A random binary tree of n taxa "T0".."Tn-1" in Newick text without its
// final ";": each clade splits its taxon range at a random point, the same
// tree on every run.
#include <QString>
#include <random>
#include <vector>

inline QString RandomNewick(int n)
{
    std::mt19937 random(15122026);
    std::uniform_real_distribution<double> length(0.001, 0.1);
    enum TStep
    {
        stClade,
        stComma,
        stClose
    };
    struct TItem
    {
        TStep Step;
        int First, Count;
    };
    QString text;
    std::vector<TItem> stack{{stClade, 0, n}};
    while (!stack.empty()) {
        const TItem r = stack.back();
        stack.pop_back();
        if (r.Step == stComma) {
            text += QLatin1Char(',');
        } else if (r.Step == stClose) {
            text += QStringLiteral("):") + QString::number(length(random), 'f', 4);
        } else if (r.Count == 1) {
            text += QStringLiteral("T") + QString::number(r.First) + QLatin1Char(':') +
                    QString::number(length(random), 'f', 4);
        } else {
            const int left = 1 + int(random() % unsigned(r.Count - 1));
            text += QLatin1Char('(');
            stack.push_back({stClose, 0, 0});
            stack.push_back({stClade, r.First + left, r.Count - left});
            stack.push_back({stComma, 0, 0});
            stack.push_back({stClade, r.First, left});
        }
    }
    // The root has no branch length of its own.
    text.truncate(text.lastIndexOf(QLatin1Char(':')));
    return text;
}
