#pragma once

#include "foundation/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

// Points the per-user configuration, cache and fallback folders into a fresh
// temporary folder for as long as it lives, so tests never touch the real ones.
class ScopedConfigFolder
{
public:
    ScopedConfigFolder()
    {
        Set("XDG_CONFIG_HOME", dir.filePath("config"));
        Set("XDG_CACHE_HOME", dir.filePath("cache"));
        SetFallbackFolder(dir.filePath("fallback"));
    }
    ~ScopedConfigFolder()
    {
        SetFallbackFolder(QString());
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }
    ScopedConfigFolder(const ScopedConfigFolder &) = delete;
    ScopedConfigFolder &operator=(const ScopedConfigFolder &) = delete;

    void Set(const char *name, const QString &value)
    {
        if (!saved.contains(name))
            saved.insert(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        qputenv(name, value.toUtf8());
    }
    // A regular file: no folder can be made below it.
    QString Blocker()
    {
        const QString path = dir.filePath("blocker");
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write("x");
        return path;
    }
    // Makes every folder a private file could be served from uncreatable.
    void BlockAllFolders()
    {
        Set("XDG_CONFIG_HOME", Blocker() + "/config");
        Set("XDG_CACHE_HOME", Blocker() + "/cache");
        SetFallbackFolder(Blocker() + "/fallback");
    }
    QString Path(const QString &relative) const { return dir.filePath(relative); }
    QString PrivateRoot() const
    {
        return dir.filePath("config") + "/VEXAX/VEXA10_10180807-x86_64/";
    }

private:
    QTemporaryDir dir;
    QHash<QByteArray, QByteArray> saved;
};
