#pragma once

#include <QString>

// Where OpenDataFile sends a file, by its extension.
enum class TDataFileRoute
{
    DataSession,
    TreeSession,
    AlignmentSession,
    Fasta,
    Nexus,
    Native
};

// ".vdsx", ".vts"/".vtsx" and ".vas"/".vasx" in any letter case; then the
// FASTA and NEXUS extension lists, where the extension, with its case, has to
// occur in the list's text; anything else is native.
TDataFileRoute DataFileRouteOf(const QString &AFileName);

// Refuses, naming the file, one that does not exist, cannot be opened or is
// empty, and for AIsText one that holds binary data or would not fit into memory.
void CheckDataFileReadable(const QString &AFileName, bool AIsText);
