/*
 * Fills the menu from the store and refills it whenever the store reports a change; a click goes
 * to the store by item index.
 */
#include "foundation/ui/YesNoSettingsMenu.h"

#include "foundation/YesNoSettings.h"

#include <QAction>
#include <QMenu>

TYesNoSettingsMenu::TYesNoSettingsMenu(TYesNoSettings &ASettings, QMenu *AMenu, QObject *AParent)
    : QObject(AParent), FSettings(ASettings), FMenu(AMenu)
{
    FSettings.SetOnChanged([this] { Rebuild(); });
    Rebuild();
}

TYesNoSettingsMenu::~TYesNoSettingsMenu()
{
    // The callback captures this object, so it must not outlive it.
    FSettings.SetOnChanged(nullptr);
}

void TYesNoSettingsMenu::Rebuild()
{
    // A change reported while the menu is being filled would otherwise clear it halfway through
    // the loop.
    if (FUpdating)
        return;
    FUpdating = true;
    FMenu->clear();
    for (int i = 0; i < FSettings.Count(); ++i) {
        const TYesNoSettingItem &item = FSettings.Item(i);
        QAction *action = FMenu->addAction(item.Caption);
        action->setCheckable(true);
        action->setChecked(item.Checked);
        action->setEnabled(item.Enabled);
        connect(action, &QAction::triggered, this, [this, i](bool AChecked) {
            FSettings.ItemClicked(i, AChecked);
            // Every click re-enables the whole menu.
            FSettings.EnableAll();
        });
    }
    FUpdating = false;
}
