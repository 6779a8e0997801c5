#pragma once

#include "datafiles/AlignmentFileLoader.h"

#include <memory>

class TDataFileInfo;
class TFastaParser;

// Loads an aligned FASTA file with the data type and symbols of the given
// file info (not owned; it must outlive the loader).
class TFastaAlignmentLoader : public TAlignmentFileLoader
{
public:
    TFastaAlignmentLoader(const QString &AFileName, const TDataFileInfo &AInfo, bool AShowProgress);
    ~TFastaAlignmentLoader() override;

    bool LoadFile() override;
    bool GetSpecialSymbols(char &AGap, char &AIdentical, char &AMissing) const override;

protected:
    bool IsNucleotide() const override;

private:
    const TDataFileInfo &FFastaInfo;
    std::unique_ptr<TFastaParser> FParser;
};
