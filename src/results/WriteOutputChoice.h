#pragma once

#include "foundation/FileKinds.h"

#include <QString>
#include <QStringList>

// What the output-options dialog shows and checks, without the window: the
// format list with its one-prompt removals, the save/display choice, the
// sites choice and the file name and folder with their checks.
class TWriteOutputChoice
{
public:
    static const QStringList &AllFormats();
    static const QStringList &SiteChoices();
    // The file-name text that the format change never touches.
    static const QString PleaseProvideName;

    TWriteOutputChoice();

    // ---- formats ----
    const QStringList &Formats() const { return FFormats; }
    int SelectedFormat() const { return FSelected; }
    void SetSelectedFormat(int AIndex);
    // The list entry of the export type's format, or -1 when it is not offered.
    // 0, 1 and 10 raise "invalid export type".
    int IndexOfFormat(TExportType AType) const;
    // Deletes the entry of AType's format for this prompt.
    void RemoveExportFormat(TExportType AType);
    // Puts back every removed entry, keeping the selection by its text.
    void ResetFormatList();
    // Selects the format of ACode (when offered) after a reset, and the radio
    // button its save or display kind names.
    void SelectFormat(TExportType ACode);
    // The chosen type: the save code of the entry, or its display code when
    // "Display Results" is chosen; 1 when nothing valid is selected.
    TExportType ExportType() const;
    // ".txt", ".csv", ".xls", ".xlsx" or ".ods" of the selected entry; empty without one.
    QString FormatExtension() const;

    // ---- save or display ----
    bool SaveToDisk = false;
    bool FilePanelEnabled() const { return SaveToDisk; }

    // ---- sites ----
    int SitesChoice = 0;
    bool GetUseAllSites() const { return SitesChoice == 0; }
    bool GetUseHighlightedSites() const { return SitesChoice == 1; }
    bool GetUseUnhighlightedSites() const { return SitesChoice == 2; }

    // ---- file ----
    QString FileName;
    QString Directory;
    // The prompt's proposal: a name with its extension made ".txt"; a name
    // with a folder puts that folder in the directory, else ADefaultFolder.
    void ProposeFileName(const QString &AFileName, const QString &ADefaultFolder);
    // The steps run at every change of the format or the radio buttons.
    void FormatChanged();
    bool DirectoryValid() const;
    bool FileNameValid() const;
    // The directory with a trailing "/" followed by the file name.
    QString OutputPath() const;

    // Showing: without a program for ".xls" the XLS entry goes; a shortened
    // list selects its first entry.
    void PrepareToShow(bool AHasXlsProgram);
    // The message that keeps the window open at OK, or empty.
    QString OkProblem(bool AHasXlsProgram) const;
    // Folder check of closing with OK in save mode: the warning, or empty.
    QString CloseProblem() const;

private:
    QStringList FFormats;
    int FSelected = -1;
};
