#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class TAllOtuInfo;

// "name=group" lines of every grouped taxon, used or not, in list order,
// each blank of a line written as "_"; empty when no taxon has a group.
QStringList GroupFileExportLines(const TAllOtuInfo &ATaxa);

// One assignment read from a group file.
struct TGroupFileEntry
{
    QString Name;  // cleaned of characters names may not hold
    QString Group; // cleaned; empty ungroups the taxon
    int Line = 0;  // from 1
};

// The assignments of a group file's lines: blank lines and lines without a
// name before the "=" are left out. Name and group are each trimmed, so
// blanks around the "=" change nothing; a taxon named twice takes the group
// of its first line.
std::vector<TGroupFileEntry> ParseGroupFileLines(const QStringList &ALines);

// The lines of a group file. Raises EVexaError when it cannot be read or holds
// no text.
QStringList ReadGroupFile(const QString &AFileName);

// A name as the group files compare it: cleaned like the import cleans it
// (so "_" and blanks are the same) and without regard to case.
QString GroupFileNameKey(const QString &AName);

bool IsOutgroupName(const QString &AName);
