#pragma once

#include <QString>

class QImage;

// Writes AImage in AFormat ("BMP", "JPEG", "PNG", ...) to a temporary file
// beside AFileName and renames it over the old file only when the picture was
// written whole, so a failed save (a full disk, a missing folder) leaves any
// earlier file as it was. Raises EVexaError with the reason on failure.
void WriteImageFile(const QString &AFileName, const QImage &AImage, const char *AFormat);
