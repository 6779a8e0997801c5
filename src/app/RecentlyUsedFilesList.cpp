#include "app/RecentlyUsedFilesList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QObject>

TRecentlyUsedFilesList::TRecentlyUsedFilesList(TMenuItemMaker AMakeMenuItem,
                                               const QString &AListFileName)
    : FMakeMenuItem(std::move(AMakeMenuItem)), FListFileName(AListFileName)
{
    LoadFromFile();
}

TRecentlyUsedFilesList::~TRecentlyUsedFilesList()
{
    SaveToFile();
}

bool TRecentlyUsedFilesList::LoadFromFile()
{
    while (!FItems.empty())
        DropEntry(GetCount() - 1);
    QFile file(FListFileName);
    if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (!line.isEmpty() && QFileInfo(line).isFile())
                Add(line);
        }
    }
    return !FItems.empty();
}

bool TRecentlyUsedFilesList::SaveToFile()
{
    if (!FItems.empty()) {
        QByteArray text;
        for (const auto &item : FItems)
            text += item->FullPath.toUtf8() + '\n';
        // A failed write keeps the previous list rather than half a list.
        try {
            ReplaceFileWith(FListFileName, text);
        } catch (const EVexaError &) {
            // The list is a convenience: the old one stays and the caller
            // sees whether a list file exists.
        }
    }
    return QFileInfo::exists(FListFileName);
}

TRecentlyUsedFile *TRecentlyUsedFilesList::Add(const QString &APath)
{
    const int index = IndexOf(APath);
    if (index >= 0)
        return FItems[index].get();
    while (GetCount() >= FMaxCount)
        DropEntry(0);
    auto item = std::make_unique<TRecentlyUsedFile>();
    item->FullPath = APath;
    item->FileName = QFileInfo(APath).fileName();
    if (FMakeMenuItem)
        item->MenuItem = FMakeMenuItem(*item);
    FItems.push_back(std::move(item));
    return FItems.back().get();
}

bool TRecentlyUsedFilesList::HasFile(const QString &APath) const
{
    return IndexOf(APath) >= 0;
}

TRecentlyUsedFile *TRecentlyUsedFilesList::GetItem(int AIndex) const
{
    return AIndex >= 0 && AIndex < GetCount() ? FItems[AIndex].get() : nullptr;
}

int TRecentlyUsedFilesList::RemoveByMenuItem(const QObject *AMenuItem)
{
    if (!AMenuItem)
        return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[i]->MenuItem == AMenuItem) {
            // The caller takes the item out of its menu itself.
            FItems.erase(FItems.begin() + i);
            return i;
        }
    return -1;
}

// Paths compare exactly: on Linux two names that differ only in letter case
// are two files.
int TRecentlyUsedFilesList::IndexOf(const QString &APath) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (FItems[i]->FullPath == APath)
            return i;
    return -1;
}

void TRecentlyUsedFilesList::DropEntry(int AIndex)
{
    // The window owns the menu item; an entry that the list itself drops
    // (reloading, or making room) takes its item out of the menu with it.
    if (QObject *item = FItems[AIndex]->MenuItem.data())
        delete item;
    FItems.erase(FItems.begin() + AIndex);
}
