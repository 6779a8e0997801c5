#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/ProcessTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

// The codon-by-codon selection analysis is not computed here: the coding
// alignment goes as a NEXUS file to the SLAC page of a public
// codon-selection server, and the page its answer names is opened.

// The SLAC page of the server (a setting; no public host is built in).
QString CodonSelectionServerAddress();
void SetCodonSelectionServerAddress(const QString &AAddress);

// Raises EVexaError unless AServer is an https address, or an http address of
// this computer (a loopback host): sequence data never travel in the clear.
void CheckCodonServerAddress(const QString &AServer);

// The question that asks the user's consent before the sequences are sent;
// it names the server's host and address.
QString CodonUploadConsentQuestion(const QString &AServer, int ANoOfSeqs, int ANoOfSites);

// A new folder for the upload file in the temporary folder, which only this
// user can enter; it goes with its files when freed. Raises EVexaError when
// it cannot be made.
std::unique_ptr<QTemporaryDir> NewCodonUploadFolder();

// "HyPhyNexus.nex" in AFolder, or "HyPhyNexus<i>.nex" with the first i that
// names no file when that one exists.
QString CodonUploadFileName(const QString &AFolder);

// The position of the genetic code AName in the upload's list of codes
// ("Universal code" is 0); 0 for a name not in the list.
int UploadGeneticCodeIndex(const QString &AName);

// The multipart/form-data body of the post: a field without a name holding
// the file's name (not its folder), the field "gencodeid" and the file part "files". ABoundary must
// not occur in the content.
QByteArray CodonUploadBody(const QString &AFilePath, const QByteArray &AContent, int AGeneticCode,
                           const QByteArray &ABoundary);

// The result page of the server's answer: the text after the marker
// "upload_redirect_path" and its 8 characters of punctuation and "/slac", less
// the last two characters, appended to AServer. Raises EVexaError when the
// answer names no page or names one that is not a plain path on AServer.
QString CodonResultAddress(const QString &AServer, const QString &AAnswer);

// How long the post may take: the server answers once the file is in.
THttpGetLimits CodonUploadLimits();

// Checks AServer (CheckCodonServerAddress), writes ANexusLines to AFileName,
// posts the file to AServer and returns the result page. The file is removed afterwards, whatever
// the outcome; every failure (file, network, server, answer) raises EVexaError.
QString UploadCodonSelectionFile(const QString &AServer, const QString &AFileName,
                                 const QStringList &ANexusLines, int AGeneticCode,
                                 const THttpGetLimits &ALimits);

// Shows the server's result page. The embedded browser registers its window
// when it starts; without it the page opens in the desktop's web browser.
using TCodonResultPageOpener = std::function<void(const QString &AAddress)>;
TCodonResultPageOpener SetCodonResultPageOpener(TCodonResultPageOpener AOpener);

// The NEXUS text of the upload: taxa and characters of the prepared coding
// sequences (the first ANoOfSites characters of each row).
QStringList CodonUploadNexus(const QStringList &ANames, const std::vector<QByteArray> &ARows,
                             int ANoOfSites);

// ProcessHyPhySelectionCommands (AnalysisLaunchers.h) runs the codon-by-codon
// selection analysis of the open coding data: options, the coding sites of
// the used taxa, the user's consent, the upload and the result page. Every failure is reported
// there; the upload file never outlives the call.
