#pragma once

#include "datafiles/AlignmentFileLoader.h"

#include <QStringList>
#include <functional>
#include <memory>

class TDataFileInfo;
class TLexSeq;
class TLoaderFileInfo;

// Loads a native sequence file. A file whose "!Format" command names its data
// type loads at once; otherwise an interactive loader asks the input-data
// options page and loads when the user answers (then OnLoadComplete runs),
// while a silent one refuses the file, saying that it needs that command.
class TVexaAlignmentFileLoader : public TAlignmentFileLoader
{
public:
    TVexaAlignmentFileLoader(const QString &AFileName, bool AShowProgress);
    ~TVexaAlignmentFileLoader() override;

    bool LoadFile() override;
    // The symbols the file declared, or "-", ".", "?".
    bool GetSpecialSymbols(char &AGap, char &AIdentical, char &AMissing) const override;

    // Runs once a load that waited for the input-data page has finished.
    std::function<void(TVexaAlignmentFileLoader &ASender)> OnLoadComplete;

    // The page's twelve values; sets the data type and symbols and loads.
    void OnInputDataOptionsDone(const QStringList &AArgs);
    const TDataFileInfo *DataFileInfo() const;

    static QString NoFormatMessage(const QString &AFileName);

protected:
    bool IsNucleotide() const override;

private:
    bool CheckFormat();
    bool AskInputDataOptions();
    bool DoLoadFile();
    void TransferToSeqData(TLexSeq &ALexer);

    std::shared_ptr<TLoaderFileInfo> FDataFileInfo;
    char FGap = '-', FIdentical = '.', FMissing = '?';
    bool FIsNuc = true;
};
