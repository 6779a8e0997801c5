/*
 * Computes the edit distance row by row, keeping only two rows, so memory grows with the second
 * text alone.
 */
#include "foundation/Levenshtein.h"

#include <algorithm>
#include <vector>

int Tdistance::LevenshteinDistance(const QString &AText1, const QString &AText2)
{
    // Whole code points are compared, so a character stored as a surrogate pair counts as one
    // edit.
    const QList<uint> a = AText1.toUcs4();
    const QList<uint> b = AText2.toUcs4();
    const int n = a.size();
    const int m = b.size();
    if (n == 0)
        return m;
    if (m == 0)
        return n;
    // Two rows of the full table: row i-1 and row i.
    std::vector<int> previous(m + 1);
    std::vector<int> current(m + 1);
    for (int j = 0; j <= m; ++j)
        previous[j] = j;
    for (int i = 1; i <= n; ++i) {
        current[0] = i;
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            // The cheapest of deletion, insertion and substitution; "cat" to "cut" costs 1.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
        }
        std::swap(previous, current);
    }
    // The last swap left the finished row in previous.
    return previous[m];
}
