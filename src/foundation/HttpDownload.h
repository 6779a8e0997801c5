#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// Bounds of one download: it fails when no data arrives for TimeoutMs, when
// the whole reply takes longer than DeadlineMs (0: no bound), when the body
// grows beyond MaxBytes, or as soon as IsCancelled (checked every 100 ms)
// answers true.
struct THttpGetLimits
{
    int TimeoutMs = 60000;
    int DeadlineMs = 0;
    std::int64_t MaxBytes = std::int64_t(256) << 20;
    std::function<bool()> IsCancelled;
    // A redirect is followed only to the same scheme, host and port: data
    // meant for one server never go on to another. Otherwise a redirect is
    // followed unless it leads from https to http.
    bool SameServerOnly = false;
};

// Fetches AUrl with one GET and stores the response body byte for byte in
// AFileName, replacing the file only once the body is complete; returns
// AFileName. Only http and https addresses are fetched. Redirects are
// followed except from https to http. Any failure raises EVexaError, and the
// previous file, if any, is kept. Blocks the calling thread, which needs no
// event loop of its own; a QCoreApplication must exist.
QString HttpGetToFile(const QString &AUrl, const QString &AFileName);
QString HttpGetToFile(const QString &AUrl, const QString &AFileName, const THttpGetLimits &ALimits);

// The same GET, returning the body instead of storing it; any failure
// (including a status other than success) raises EVexaError.
QByteArray HttpGetBytes(const QString &AUrl, const THttpGetLimits &ALimits);

// One POST of ABody with the given content type, returning the reply body;
// failures as HttpGetBytes.
QByteArray HttpPostBytes(const QString &AUrl, const QByteArray &ABody,
                         const QByteArray &AContentType, const THttpGetLimits &ALimits);
