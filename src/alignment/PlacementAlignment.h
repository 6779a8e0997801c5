#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TSequenceList;

// The query of a sequence placement aligned with each reference on its own
// by the built-in aligner, on the calling thread: sequences 2k and 2k + 1 of
// the answer are the query and reference k, aligned. Gaps in the inputs are
// dropped first. A pair that cannot be aligned raises with the aligner's
// reason and the reference's name.
// AClustalSettings: "key=value" lines of the request's aligner options
// (ReadClustalOptionsFromKeyList); none keeps the aligner's defaults.
// AReportStatus hears "status" and "ClustalW aligning pair: " with the
// pair's number, from 1, before each pair. Each pair counts one use of the
// aligner in the usage statistics.
std::unique_ptr<TSequenceList>
AlignQueryPairs(const QString &AQueryName, const QString &AQuery,
                const QStringList &AReferenceNames, const QStringList &AReferences,
                bool AIsNucleotide, const QStringList &AClustalSettings = {},
                const std::function<void(const QString &, const QString &)> &AReportStatus = {});

// The same pairs aligned by the outside aligner MUSCLE, one run per pair.
// A missing or failing aligner raises with its message. AReportStatus hears
// "status" with the step, as the built-in aligner's does.
std::unique_ptr<TSequenceList> AlignQueryByMusclePairwise(
    const QString &AQueryName, const QString &AQuery, const QStringList &AReferenceNames,
    const QStringList &AReferences, bool AIsNucleotide,
    const std::function<void(const QString &, const QString &)> &AReportStatus = {});
// One MUSCLE run over the references with the query last; pair k is the
// query's row and reference k's row of that alignment.
std::unique_ptr<TSequenceList> AlignQueryByMuscleProfile(
    const QString &AQueryName, const QString &AQuery, const QStringList &AReferenceNames,
    const QStringList &AReferences, bool AIsNucleotide,
    const std::function<void(const QString &, const QString &)> &AReportStatus = {});

// The built-in aligner's options from "key=value" lines (keys compared
// ignoring case). Both spellings of the DNA matrix key are read, and
// "KeepPredefinedGaps" False or 0 resets gaps. A number that does not read
// raises EVexaError. Returns whether predefined gaps are reset.
class TClustalWThread;
bool ReadClustalOptionsFromKeyList(TClustalWThread &AAligner, const QStringList &AKeyValues);

// Makes these the aligners of the sequence-placement analysis.
void InstallQueryAligner();
