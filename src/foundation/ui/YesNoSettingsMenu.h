#pragma once

#include <QObject>

class QMenu;
class TYesNoSettings;

// Shows the yes/no settings as checkable items of a menu (the main window's
// settings menu) and hands the user's ticks back to the store.
class TYesNoSettingsMenu : public QObject
{
    Q_OBJECT
public:
    // Neither the menu nor the store is owned; the menu must outlive this object.
    TYesNoSettingsMenu(TYesNoSettings &ASettings, QMenu *AMenu, QObject *AParent = nullptr);
    ~TYesNoSettingsMenu() override;
    void Rebuild();

private:
    TYesNoSettings &FSettings;
    QMenu *FMenu;
    bool FUpdating = false;
};
