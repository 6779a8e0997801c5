#pragma once

#include <QString>

#include <cstdint>

// Bounds of one download: it fails when no data arrives for ATimeoutMs or
// the body grows beyond AMaxBytes.
struct THttpGetLimits {
    int TimeoutMs = 60000;
    std::int64_t MaxBytes = std::int64_t(256) << 20;
};

// Fetches AUrl with one GET and stores the response body byte for byte in
// AFileName, replacing the file only once the body is complete; returns
// AFileName. Only http and https addresses are fetched. Redirects are
// followed except from https to http. Any failure raises EVexaError, and the
// previous file, if any, is kept. Blocks the calling thread, which needs no
// event loop of its own; a QCoreApplication must exist.
QString HttpGetToFile(const QString &AUrl, const QString &AFileName);
QString HttpGetToFile(const QString &AUrl, const QString &AFileName, const THttpGetLimits &ALimits);
