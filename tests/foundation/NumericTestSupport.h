#pragma once

#include <QString>

#include <functional>
#include <vector>

// The rows of one name in tests/data/numerics/reference_values.tsv: the
// arguments followed by the expected value.
using TReferenceRows = std::vector<std::vector<double>>;
const TReferenceRows &ReferenceRows(const QString &AName);

// Runs ACall and checks that it raises EVexaError silently with AMessage
// (a numeric failure: the message is carried and there is no help topic).
void ExpectNumericError(const std::function<void()> &ACall, const QString &AMessage);
