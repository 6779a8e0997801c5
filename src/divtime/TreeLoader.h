#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAnalysisInfo;

// Asks the user for a file to open; an empty name means cancelled. The
// filter lists "caption|patterns" pairs separated by "|", patterns by ";".
class ITreeFileDialog
{
public:
    virtual ~ITreeFileDialog() = default;
    virtual QString GetOpenFileName(const QString &ATitle, const QString &ADefaultExt,
                                    const QString &AFilter, int AFilterIndex,
                                    const QString &AStartFolder) = 0;
};

// Loads the user tree of an analysis into its record.
class ITreeLoader
{
public:
    virtual ~ITreeLoader() = default;
    // True when a tree was loaded.
    virtual bool LoadUserTree(TAnalysisInfo &AInfo) = 0;
    // Notes and error texts, each ending with a line break.
    virtual QString GetMessages() const = 0;
};

// Settles a tree that holds taxa the analysis does not use: on success the
// record's Newick text holds the tree over the used taxa (and the record's
// used taxa may have lost some). False when the user refuses.
using TUserTreeResolver = std::function<bool(TAnalysisInfo &AInfo, const QString &AFileName)>;

// The wizard's tree step: a Newick file chosen by the user read into the
// record's tree list, its text kept, and a tree with taxa not in use settled
// by the resolver.
class TGuiTreeLoader : public ITreeLoader
{
public:
    // ADialog is observed.
    TGuiTreeLoader(ITreeFileDialog &ADialog, TUserTreeResolver AResolver);

    bool LoadUserTree(TAnalysisInfo &AInfo) override;
    QString GetMessages() const override { return FMessages; }

private:
    void LoadFile(TAnalysisInfo &AInfo, const QString &AFileName);

    ITreeFileDialog &FDialog;
    TUserTreeResolver FResolver;
    QString FMessages;
};
