#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The rows of a tab-separated reference file under tests/data (written by a
// peer-program script beside it): lines starting with "#" and empty lines are
// skipped, fields are split at TAB only, so blanks inside fields are kept.
// A missing file or a row with another field count fails the calling test.
std::vector<QStringList> ReadReferenceTable(const QString &ARelativePath, int AFieldCount);
