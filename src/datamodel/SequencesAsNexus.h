#pragma once

#include <QStringList>
#include <vector>

// Appends a NEXUS text (TAXA and CHARACTERS blocks) of ASequences, named by
// ANames, to ALines; the first ANoOfSites characters of each are written.
// The data set's own export names its display rows this way.
void WriteSequencesAsNexus(QStringList &ALines, const QStringList &ANames,
                           const std::vector<const char *> &ASequences, int ANoOfSites,
                           char AGapSymbol, char AMissingSymbol);
