#pragma once

#include <QString>

// Edit distance between two names, so that a tree label that matches no taxon
// can be paired with the closest one.
class Tdistance
{
public:
    // The least number of single-character insertions, deletions and
    // substitutions that turn AText1 into AText2. Characters (Unicode code
    // points) are compared exactly: case matters.
    static int LevenshteinDistance(const QString &AText1, const QString &AText2);
};
