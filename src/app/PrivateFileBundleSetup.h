#pragma once

#include <QStringList>

class TPrivateFileBundle;

// The addresses of the web search and NCBI pages: lines of a key, "=" and an
// address (keys "Search", "BLASTn", "BLASTp" and "QUERY").
inline constexpr const char *WebLinksFileName = "Private\\Ini\\WebLinks.ini";

// Registers the embedded private-file bundle; run once at start-up, before
// any window exists. Raises EVexaError when two of its files share a bundle
// name and type, since a lookup could then give either.
const TPrivateFileBundle &RegisterPrivateFileBundle();

// The resource paths of entries whose name (ignoring case) and type repeat
// an earlier entry's.
QStringList DuplicateBundleEntries(const TPrivateFileBundle &ABundle);
