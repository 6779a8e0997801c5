#pragma once

#include "foundation/VexaWindowInfo.h"

#include <QObject>
#include <QString>

#include <vector>

// The registry behind the main window's two trays: one entry for every open
// window that announced itself, kept until it announces its closing or is
// destroyed. The window shows a button per entry. Main thread only.
class TWindowTray : public QObject, public IWindowTrayHandler
{
    Q_OBJECT
public:
    // Browser windows say their mode in this property: "results", "web", "citation" or "help".
    static constexpr const char *BrowserModeProperty = "vexaBrowserMode";

    explicit TWindowTray(QObject *AParent = nullptr);
    ~TWindowTray() override;

    void ProcessTrayItem(const TVexaTrayItem &AItem) override;
    void AddWindowToTray(QObject *AWindow, bool AShowCloseData);
    void RemoveWindowFromTray(QObject *AWindow);
    bool HasButton(const QObject *AWindow) const;
    int ButtonCount(bool ADataTray) const;
    bool CloseDataVisible() const { return FCloseDataVisible; }

    // The tray image of a window class (compared ignoring case); -1 for none.
    // ABrowserMode only matters for "TChromiumBrowser".
    static int GetTrayImageIndex(const QString &AClassName,
                                 const QString &ABrowserMode = QString());
    // The short word on a window's tray button, which tells its kind at a
    // glance; empty where the class has no tray image.
    static QString GetTrayCaption(const QString &AClassName,
                                  const QString &ABrowserMode = QString());
    static QString TrayCaptionOf(const QObject *AWindow);
    static bool IsDataTrayWindow(const QString &AClassName);
    static QString ClassNameOf(const QObject *AWindow);

signals:
    void ButtonAdded(QObject *AWindow, int AImage, bool ADataTray);
    void ButtonRemoved(QObject *AWindow);
    void CloseDataVisibleChanged(bool AVisible);
    void Message(const QString &AText);

private:
    struct TEntry
    {
        QObject *Window;
        bool DataTray;
        bool DataExplorer; // closing it hides the close-data button
        QMetaObject::Connection Destroyed;
    };
    void Drop(size_t AIndex);
    void SetCloseDataVisible(bool AVisible);

    std::vector<TEntry> FEntries;
    bool FCloseDataVisible = false;
};
