#pragma once

#include <QString>

class QObject;

// Child windows tell the main window when they open and close, so that its
// window tray can show a button for each; and code that must not depend on the
// main window reads and sets the active data file through the forwarders below.
// The main window implements the two interfaces and registers itself when it is
// created. Main thread only.

// The notice of one window event.
class TVexaTrayItem
{
public:
    TVexaTrayItem(bool AOpened, QObject *AForm) : Opened(AOpened), Form(AForm) {}

    bool Opened;   // true when the window has opened, false when it closes
    QObject *Form; // the window concerned (observed, not owned)
};

class IWindowTrayHandler
{
public:
    virtual ~IWindowTrayHandler() = default;
    // Adds a tray button for AItem.Form when it opened, removes it when it closed.
    virtual void ProcessTrayItem(const TVexaTrayItem &AItem) = 0;
};

// Registers the main window's tray handler (not owned); nullptr removes it.
void RegisterWindowTrayHandler(IWindowTrayHandler *AHandler);

// Delivered to the registered handler before they return; dropped when none is
// registered yet.
void NotifyWindowOpened(QObject *AForm);
void NotifyWindowClosed(QObject *AForm);

// The main window's data properties.
class IActiveDataWindow
{
public:
    virtual ~IActiveDataWindow() = default;
    // The full path of the open data file, empty when none is open.
    virtual QString DataFileName() const = 0;
    virtual void SetDataFileName(const QString &AFileName) = 0;
    // The title of the open data set, empty when none.
    virtual QString DataTitle() const = 0;
};

// Registers the main window (not owned); nullptr removes it.
void RegisterActiveDataWindow(IActiveDataWindow *AWindow);

// Without a registered main window (tests, runs without windows) the file name
// is kept here and the title is empty.
QString GetActiveDataFileName();
void SetActiveDataFileName(const QString &AFileName);
QString GetActiveDataTitle();
