/*
 * Checks the texts built from the version numbers, the two changeable product settings, and the
 * mapping from a session file's kind and version to a product name.
 */
#include "foundation/VexaVersion.h"

#include <gtest/gtest.h>
#include <vector>

TEST(VexaVersion, TextsBuiltFromTheVersionNumbers)
{
    // Asked for at run time because it varies with the build; the other parts are fixed texts,
    // including the Linux ones.
    const QString arch = ArchitectureText();
    EXPECT_FALSE(arch.isEmpty());
    EXPECT_EQ(BuildAndArchString(), "10180807-" + arch);
    EXPECT_EQ(VersionName(), "VEXA X");
    EXPECT_EQ(MajorVersionString(), "10");
    EXPECT_EQ(VersionSuffix(), ".0.4");
    EXPECT_EQ(VersionSuffixAlt(), VersionSuffix());
    EXPECT_EQ(WindowCaptionPrefix(), "VX");
    EXPECT_EQ(VersionInfoText(), "VEXA version 10.0.4\r\nFor 64-bit Linux\r\nBuild 10180807");
    EXPECT_EQ(VersionedFolderName(), "VEXA10_10180807-" + arch + "/");
    EXPECT_EQ(UpdateCheckProductName(), "vexa");
    EXPECT_EQ(UpdateCheckOsName(), "linux");
    EXPECT_EQ(UpdateCheckInterfaceName(), "Graphical");
}

TEST(VexaVersion, WebSiteAndFullNameAreSettings)
{
    // The settings outlive the test, so the old values are kept and put back at the end. EXPECT
    // checks do not return early, so the restoring lines are reached.
    const QString site = WebSiteUrl();
    const QString name = ProductFullName();
    SetWebSiteUrl("https://example.org/vexa");
    SetProductFullName("Workbench");
    EXPECT_EQ(WebSiteUrl(), "https://example.org/vexa");
    EXPECT_EQ(ProductFullName(), "Workbench");
    SetWebSiteUrl(site);
    SetProductFullName(name);
}

TEST(VexaVersion, SessionVersionNamesTheProductGeneration)
{
    struct Case
    {
        int kind;
        int version;
        const char *expected;
    };
    // Unknown combinations return the caller's text. Kind 2 has no such case here: even -1 gives
    // "VEXA 6".
    const std::vector<Case> cases = {
        {0, 110, "VEXA 4"}, {0, 111, "VEXA 5"}, {0, 112, "VEXA 6"}, {0, 113, "caller"},
        {1, 1, "VEXA 5"},   {1, 2, "VEXA 6"},   {1, 3, "caller"},   {2, 500, "VEXA 4"},
        {2, 600, "VEXA 5"}, {2, 601, "VEXA 6"}, {2, -1, "VEXA 6"},  {3, 110, "caller"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionVersionToProductName(c.kind, c.version, "caller"), c.expected)
            << c.kind << " " << c.version;
}
