#pragma once

#include <QString>

// The title of the application object; the per-user configuration folder is
// named after it.
inline constexpr const char *ApplicationTitle = "VEXAX";

// Folders. Every folder text ends with "/".
QString GetLocalAppDataDir();   // per-user configuration folder + application title
QString PrivateRootFolder();    // configuration folder + the versioned folder
QString GlobalFolder();         // configuration folder + "VEXA_Global/"
QString FallbackFolder();       // used when the configuration folder cannot be made
QString ExePrivateFolder();     // program folder + "private/"
QString PythonFolderPath();     // private root + "Python/"
QString GetMyDocumentsFolder(); // created when missing
QString GetTempFolder();
// This user's own folder in the temporary folder, "vexa-<user number>/",
// made when missing: no other local user can write to it or plant a link in
// it. Raises when it cannot be made or belongs to someone else.
QString PrivateTempFolder();

// Replaces the first fallback folder (normally the program folder + "temp/");
// an empty text restores it. For installations whose program folder is not
// writable, and for tests.
void SetFallbackFolder(const QString &AFolder);

// Full path of the private file AName, a name relative to the private root
// such as "Private/Ini/Settings.ini" (backslashes and a lower-case "private"
// are accepted). With AExtract, a missing file is first written out of the
// bundle; an existing file is never replaced. A name ending with a separator
// asks for a folder, which is neither checked nor created. Names that would
// leave the private root are refused.
QString GetPrivateFile(const QString &AName, bool AExtract);
// The same for the version-independent global folder; an empty AName gives
// the folder itself, created when missing.
QString GetGlobalPrivateFile(const QString &AName, bool AExtract);

// Writes the bundle entry of AName to ADestPath when AExtract is set.
void ExtractPrivateResource(const QString &AName, const QString &ADestPath, bool AExtract);
// Writes the bundle entry of AName to ADestPath, replacing an existing file
// only once the new one is complete.
void SaveResourceToFile(const QString &AName, const QString &ADestPath);

// The installation's braced GUID, kept in "guid.txt" of the global folder.
QString GetInstallationGuid();

// First of APath, folder/base-0.ext, base-1.ext, ... that names no file.
QString NextAvailableFileName(const QString &APath);
// "" when APath is free, else the decimal i of the first free folder/base<i>.ext.
QString NextAvailableFileNameNoDash(const QString &APath);

// Work files of the outside aligner, named with the current process id.
QString SelectionFastaFileName();
QString MuscleResultFileName();
