#pragma once

#include <QString>
#include <QStringList>

// The genetic codes of the code-table file and the one chosen, apart from the
// dialog that shows them, so that a code can be looked up by name without a
// window.
class TGeneticCodeChoice
{
public:
    static constexpr int HelpContext = 3056;

    // Reads the code-table file; a missing or empty file raises EVexaError.
    TGeneticCodeChoice();

    const QStringList &Names() const { return FNames; }
    const QStringList &Tables() const { return FTables; }
    int SelectedIndex() const { return FSelected; }
    void SetSelectedIndex(int AIndex);

    // The 64-letter table and the name of the selected code.
    QString GetCodeTable() const;
    QString GetCodeTableName() const;
    // Selects the first name equal to AName, blanks read as underscores and
    // letter case ignored; otherwise raises "Code Table : <name> was not found.".
    void SetCodeTableName(const QString &AName);

private:
    QStringList FNames;
    QStringList FTables;
    int FSelected = 0;
};
