#pragma once

#include <QString>

// The about box's hidden switch between the four run modes. It unlocks with
// a password whose MD5 digest is a setting of the installation; there is no
// password built into the program, so while the setting is empty the switch
// stays locked. The program reads the setting from the environment variable
// VEXA_MODE_SWITCH_MD5 (32 hexadecimal digits) at start-up.
class TAboutModeSwitch
{
public:
    static void SetExpectedDigest(const QString &ADigest);
    static QString ExpectedDigest();
    // 32 lower-case hexadecimal digits of the MD5 digest of AText as typed (UTF-8).
    static QString Md5Hex(const QString &AText);

    bool Unlocked() const { return FUnlocked; }
    // A blank answer (after trimming) or a wrong one changes nothing; the
    // digest is taken of the answer exactly as typed.
    bool TryPassword(const QString &AAnswer);

    // The buttons of "Pick a Mode", in order.
    static const char *const ModeButtons[4];
    // Sets IsDeveloper and IsPrototyper for button AIndex; other values change nothing.
    static void ApplyMode(int AIndex);

private:
    bool FUnlocked = false;
};
