#pragma once

#include <QString>

// Reads back a zip package of XML parts (a workbook just written) and raises
// EVexaError when it is not whole: an entry that does not read back, or an
// XML part that stops before its root element is closed. A writer whose
// library lost writes without saying so (a full disk under its temporary
// files) is caught here before its file replaces the old one.
void CheckZipPackageComplete(const QString &APath);
