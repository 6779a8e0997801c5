/*
 * Runs LoadGroupsFile on a table of small group files and checks its result, the outgroup marks it
 * leaves in the tree and the text of its errors. Each case writes its file to a temporary
 * directory, gives a fresh record the same four-taxon tree and loads the file for a list of taxon
 * names. Failures arrive as EVexaError with a common prefix, and the marks are compared just for
 * the cases that raise nothing.
 */
#include "datamodel/AnalysisInfo.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Prefix = QStringLiteral("An error occurred when loading the groups information: ");

TEST(AnalysisInfoGroupsFile, ReadsTheFileMarksTheOutgroupAndWrapsEveryFailure)
{
    struct Case
    {
        const char *name;
        // An empty string differs from nullptr: it creates a file of no bytes, which exists and
        // fails later with "no group information found".
        const char *content; // nullptr: no file at all
        QStringList taxa;    // ATaxaNames
        // True when an outgroup line names one of the taxa asked for. Delta=outgroup with only
        // Alpha, Beta and Gamma asked for gives false, although taxon 3 is still marked in the
        // tree.
        bool result;
        std::vector<int>
            outgroup;      // tree taxa marked afterwards (every "outgroup" line of the file)
        const char *error; // after the prefix; empty when none; "@" stands for the file name
    };
    // Same order as the tips in the Newick text below, so that index i means the same taxon here,
    // in the outgroup column and in the tree.
    const QStringList treeTaxa = {"Alpha", "Beta", "Gamma", "Delta"};
    const std::vector<Case> cases = {
        {"outgroup named", "Alpha=ingroup\nDelta=outgroup\n", treeTaxa, true, {3}, ""},
        {"letter case and blanks",
         "  beta = OUTGROUP \n\nGamma=outgroup\n",
         treeTaxa,
         true,
         {1, 2},
         ""},
        {"outgroup lines name no taxon asked for",
         "Alpha=ingroup\nDelta=outgroup\n",
         {"Alpha", "Beta", "Gamma"},
         false,
         {3},
         ""},
        {"no outgroup at all", "Alpha=a\nBeta=b\n", treeTaxa, false, {}, ""},
        {"missing file",
         nullptr,
         treeTaxa,
         false,
         {},
         "The specified groups file does not exist (@)"},
        {"empty file", "", treeTaxa, false, {}, "no group information found"},
        {"only blank lines", "\n  \n", treeTaxa, false, {}, "no group information found"},
        {"taxon without a group",
         "Alpha=outgroup\nBeta=  \n",
         treeTaxa,
         false,
         {},
         "Invalid group information - Beta="},
        {"only a taxon without a group",
         "Gamma=\n",
         treeTaxa,
         false,
         {},
         "Invalid group information - Gamma="},
        {"unknown taxon",
         "Alpha=outgroup\nZeta=x\n",
         treeTaxa,
         false,
         {},
         "invalid taxon name in groups file: Zeta=x"},
        {"line without =",
         "Alpha\n",
         treeTaxa,
         false,
         {},
         "invalid taxon name in groups file: Alpha"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        if (c.content) {
            // Lives in this block so that its destructor flushes and closes the file before
            // LoadGroupsFile opens it.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // A new record and tree for each case; marks left by an earlier case would otherwise show
        // up in the next.
        TAnalysisInfo info;
        auto trees = std::make_unique<TTreeList>();
        ASSERT_TRUE(trees->ImportFromNewick(QStringLiteral("((Alpha,Beta),(Gamma,Delta));"),
                                            nullptr, false));
        info.SetMyOriTreeList(std::move(trees));

        QString error;
        bool result = false;
        try {
            result = info.LoadGroupsFile(path, c.taxa);
        } catch (const EVexaError &E) {
            error = E.message();
        }
        const QString expected = QString::fromUtf8(c.error).replace(QStringLiteral("@"), path);
        // The prefix is expected just where the case names an error; a load that succeeds, or
        // merely returns false, must leave the text empty.
        EXPECT_EQ(error, expected.isEmpty() ? QString() : Prefix + expected);
        EXPECT_EQ(result, c.result);
        if (!error.isEmpty())
            continue;
        // Goes through the whole tree rather than the expected indices, so a taxon marked by
        // mistake is found as well as one missed.
        for (int i = 0; i < treeTaxa.size(); ++i) {
            const bool marked =
                std::find(c.outgroup.begin(), c.outgroup.end(), i) != c.outgroup.end();
            EXPECT_EQ(info.MyOriTreeList()->Items(0)->IsOutgroupMember(i), marked) << "taxon " << i;
        }
    }
}

} // namespace
