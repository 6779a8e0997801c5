#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

inline constexpr const char *MainWindowRecentFilesName = "Private\\Ini\\VexaMainMruFiles.txt";
inline constexpr const char *AlignmentExplorerRecentFilesName =
    "Private\\Ini\\AlignmentExplorerMruFiles.txt";

// One recently used file.
class TRecentlyUsedFile
{
public:
    QString FileName;           // without folders; the menu caption
    QString FullPath;           // as added; the menu item's hint
    QPointer<QObject> MenuItem; // owned by the window's menu, observed here
};

// A short list of recently used files kept in a text file (one full path a
// line) and shown as menu items. The list makes no widgets: the window gives
// it a function that makes the menu item of an entry (caption FileName, hint
// FullPath, click handler its own) owned by the window; the list deletes the
// item of an entry it drops by itself (on reloading, or to make room).
class TRecentlyUsedFilesList
{
public:
    using TMenuItemMaker = std::function<QObject *(const TRecentlyUsedFile &)>;

    static constexpr int DefaultMaxCount = 20;

    // Loads AListFileName (LoadFromFile).
    TRecentlyUsedFilesList(TMenuItemMaker AMakeMenuItem, const QString &AListFileName);
    // Saves the list (SaveToFile).
    ~TRecentlyUsedFilesList();
    TRecentlyUsedFilesList(const TRecentlyUsedFilesList &) = delete;
    TRecentlyUsedFilesList &operator=(const TRecentlyUsedFilesList &) = delete;

    // Replaces the entries by the existing files named in the list file, in
    // file order; true when the list has an entry.
    bool LoadFromFile();
    // Writes the list file when the list has entries (an empty list leaves
    // the file as it is); true when the file exists afterwards.
    bool SaveToFile();
    // The entry of APath: the one already listed (unchanged, not moved), or a
    // new one at the end. A full list drops its oldest entry to make room.
    TRecentlyUsedFile *Add(const QString &APath);
    bool HasFile(const QString &APath) const;
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // nullptr for an index out of range.
    TRecentlyUsedFile *GetItem(int AIndex) const;
    // Removes the entry of AMenuItem and returns its former index, or -1; the
    // caller takes the item out of its menu.
    int RemoveByMenuItem(const QObject *AMenuItem);

    int MaxCount() const { return FMaxCount; }
    const QString &ListFileName() const { return FListFileName; }

private:
    int IndexOf(const QString &APath) const;
    void DropEntry(int AIndex);

    int FMaxCount = DefaultMaxCount;
    TMenuItemMaker FMakeMenuItem;
    QString FListFileName;
    std::vector<std::unique_ptr<TRecentlyUsedFile>> FItems;
};
