/*
 * Copies a fixed list of example files from the program's embedded bundle into the user's
 * documents folder, leaving files that already exist alone. CopyExampleFiles makes the folders,
 * then passes each name through a source-name method and CopyMissing, which writes the file and
 * records a failure in a flag shared by both loops. The two lists are filled in the constructor
 * and the copy only reads them, so running it again fetches just what is still missing.
 */
#include "app/ExampleFiles.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFileBundle.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaVersion.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool CopyMissing(const QString &ASource, const QString &ATarget, bool &AAllInPlace)
{
    if (QFileInfo::exists(ATarget))
        return true;
    // A file missing from the bundle is the caller's error to report (the
    // write raises for it before touching the disk); a file that cannot be
    // written only spoils the result.
    if (!EmbeddedFileBundle().Find(BundleEntryName(ASource), BundleEntryType(ASource))) {
        // This call stands outside the try block so that its EVexaError reaches the caller of
        // CopyExampleFiles, which ends the whole copy; the false below matters only if nothing is
        // raised.
        ExtractPrivateResource(ASource, ATarget, true);
        return false;
    }
    // An EVexaError is swallowed here so one unwritable file does not stop the rest; exceptions of
    // other types still pass through.
    try {
        ExtractPrivateResource(ASource, ATarget, true);
    } catch (const EVexaError &) {
    }
    // The disk decides, not the absence of an exception: a file counts as in place only if it
    // exists now.
    const bool inPlace = QFileInfo::exists(ATarget);
    // Once false, the flag stays false: results true, false, true leave it false.
    AAllInPlace = AAllInPlace && inPlace;
    return inPlace;
}

} // namespace

TExampleFiles::TExampleFiles()
    : FBookFolder(QStringLiteral("Book_Examples")),
      FGeneralFiles{
          QStringLiteral("ABI01.abi"),          QStringLiteral("Chloroplast_Arvidsson.vex"),
          QStringLiteral("Contigs.vex"),        QStringLiteral("Crab_rRNA.vex"),
          QStringLiteral("Dloop_Mwangi.vex"),   QStringLiteral("Distance_Data.vex"),
          QStringLiteral("Drosophila_Adh.vex"), QStringLiteral("HLA-3Seq.vex"),
          QStringLiteral("hsp20.fas"),          QStringLiteral("hsp20.vex"),
          QStringLiteral("Hum_Dist.vex"),       QStringLiteral("mtCDNA.vex"),
          QStringLiteral("mtCDNA.nwk"),         QStringLiteral("mtCDNACalibration.txt"),
          QStringLiteral("NewickTree.nwk"),     QStringLiteral("gene_tree.nwk"),
          QStringLiteral("species_tree.nwk"),   QStringLiteral("taxa_to_species_map.txt")}
{
    const char *const book[] = {"Pg024_Chap_02_Exp_01_Data.vex", "Pg027_Chap_02_Exp_02_Data.vex",
                                "Pg041_Chap_03_Exp_01_Data.vex", "Pg059_Chap_04_Exp_01_Data.vex",
                                "Pg066_Chap_04_Exp_02_Data.vex", "Pg067_Chap_04_Exp_03_Data.vex",
                                "Pg068_Chap_04_Fig_02_Data.vex", "Pg079_Chap_05_Fig_05_Data.vex",
                                "Pg090_Chap_06_Exp_01_Data.vex", "Pg092_Chap_06_Fig_02_Data.vex",
                                "Pg102_Chap_06_Exp_02_Data.vex", "Pg109_Chap_06_Exp_03_Data.vex",
                                "Pg117_Chap_07_Fig_01_Data.vex", "Pg117_Chap_07_Fig_01_Tree.vex",
                                "Pg121_Chap_07_Exp_01_Data.vex", "Pg134_Chap_07_Exp_02_Data.vex",
                                "Pg136_Chap_07_Exp_03_Data.vex", "Pg138_Chap_07_Exp_04_Data.vex",
                                "Pg151_Chap_08_Exp_01_Data.vex", "Pg156_Chap_08_Exp_02_Data.vex",
                                "Pg158_Chap_08_Exp_03_Data.vex", "Pg174_Chap_09_Exp_01_Data.vex",
                                "Pg183_Chap_09_Fig_04_Data.vex", "Pg189_Chap_10_Fig_01_Data.vex",
                                "Pg195_Chap_10_Exp_01_Data.vex", "Pg200_Chap_10_Exp_02_Data.vex",
                                "Pg204_Chap_10_Exp_03_Data.vex", "Pg212_Chap_11_Exp_01_Data.GZF",
                                "Pg212_Chap_11_Exp_01_Data.vex", "Pg212_Chap_11_Exp_01_Tree.nwk",
                                "Pg219_Chap_11_Exp_02_Data.GZF", "Pg219_Chap_11_Exp_02_Data.vex",
                                "Pg219_Chap_11_Exp_02_Data.nwk", "Pg226_Chap_11_Exp_03_Data.vex",
                                "Pg253_Chap_12_Exp_01_Data.vex", "Pg258_Chap_12_Exp_02_Data.vex",
                                "Pg273_Chap_13_Exp_01_Data.dat", "Pg282_Chap_13_Exp_02_Ppa.dat",
                                "Pg282_Chap_13_Exp_02_Ptr.dat",  "README.txt"};
    for (const char *name : book)
        FBookFiles.append(QLatin1String(name));
}

QString TExampleFiles::ExamplesFolder() const
{
    // No separator is added after the documents folder, so GetMyDocumentsFolder has to end with
    // one.
    return GetMyDocumentsFolder() + VersionName() + QStringLiteral("/Examples");
}

QString TExampleFiles::BookExamplesFolder() const
{
    return ExamplesFolder() + QLatin1Char('/') + FBookFolder;
}

QString TExampleFiles::GeneralSourceName(const QString &AFileName)
{
    // Bundle names use backslashes, disk paths forward slashes: hsp20.fas is read as
    // Private\Examples\hsp20.fas and written to Examples/hsp20.fas.
    return QStringLiteral("Private\\Examples\\") + AFileName;
}

QString TExampleFiles::BookSourceName(const QString &AFileName) const
{
    return QStringLiteral("Private\\Examples\\") + FBookFolder + QLatin1Char('\\') + AFileName;
}

bool TExampleFiles::CopyExampleFiles() const
{
    const QString book = BookExamplesFolder();
    // mkpath also makes missing parents, so the general Examples folder exists once Book_Examples
    // does, and it succeeds when the folder is already there.
    if (!QDir().mkpath(book) || !QFileInfo(book).isDir())
        return false;
    bool allInPlace = true;
    const QString general = ExamplesFolder();
    // CopyMissing's own result is ignored, since allInPlace gathers the failures of both loops.
    for (const QString &name : FGeneralFiles)
        CopyMissing(GeneralSourceName(name), general + QLatin1Char('/') + name, allInPlace);
    for (const QString &name : FBookFiles)
        CopyMissing(BookSourceName(name), book + QLatin1Char('/') + name, allInPlace);
    return allInPlace;
}
