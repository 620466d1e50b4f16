#include "filler/document/settings_table.h"

#include "filler/document/encryptor.h"
#include "filler/document/test_host.h"
#include "platform/clock/work_clock.h"

#include <gtest/gtest.h>

namespace {

// Each rule on what a settings file may hold: nothing, blanks, numbers
// with trailing text, signs, and text that is no number.
TEST(SettingsTable, StoredTextsAreReadByTheirRule)
{
    const QVariant missing;
    const struct {
        const settings::Entry& entry;
        QVariant stored;
        long long number;
    } cases[] = {
        {settings::kZoomLevel, missing, 100},
        {settings::kZoomLevel, QStringLiteral("  "), 100},
        {settings::kZoomLevel, QStringLiteral("150"), 150},
        {settings::kZoomLevel, QStringLiteral(" 75%"), 75},
        {settings::kZoomLevel, QStringLiteral("abc"), 0},
        {settings::kMandatoryFieldColour, missing, 255},
        {settings::kMandatoryFieldColour, QString(), 255},
        {settings::kMandatoryFieldColour, QStringLiteral("13828095"), 13828095},
        {settings::kMandatoryFieldColour, QStringLiteral("red"), 0},
        {settings::kMandatoryFieldColour, QStringLiteral("-1"), 0xFFFFFFFF},
        {settings::kErrorDialog, missing, 0},
        {settings::kHighlightField, QStringLiteral("2"), 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settings::ReadNumber(c.entry, c.stored), c.number)
            << c.entry.key << " '" << c.stored.toString().toStdString() << "'";
    }
    EXPECT_TRUE(settings::ReadFlag(settings::kHighlightField, missing));
    EXPECT_TRUE(settings::ReadFlag(settings::kHighlightField, QStringLiteral("1")));
    EXPECT_FALSE(settings::ReadFlag(settings::kHighlightField, QStringLiteral("2")));
    EXPECT_EQ(settings::ReadText(settings::kProxyServer, QStringLiteral("proxy:8080")), QStringLiteral("proxy:8080"));
}

// The document layer's getters read through the host, with the defaults
// where nothing usable is stored.
TEST(SettingsTable, TypedGettersReadThroughTheHost)
{
    CTestHost host;
    EXPECT_EQ(settings::ZoomLevel(host), 100);
    EXPECT_TRUE(settings::HighlightMandatory(host));
    EXPECT_EQ(settings::BuiltInKey(host), CEncryptor::DefaultBuiltInKey());
    EXPECT_EQ(settings::MaxMemberBytes(host), std::uint64_t(256) << 20);
    EXPECT_EQ(settings::MaxPackageBytes(host), std::uint64_t(1) << 30);
    EXPECT_EQ(settings::MaxDocumentBytes(host), std::uint64_t(16) << 20);
    EXPECT_EQ(settings::MaxDocumentNodes(host), 2000000u);
    EXPECT_EQ(settings::MaxControls(host), 5000);

    host.settings[QStringLiteral("Setting/View/ZoomLevel")] = QStringLiteral("125");
    host.settings[QStringLiteral("Setting/HighlightBar/MandatoryField")] = QStringLiteral("0");
    host.settings[QStringLiteral("Package/BuiltInKey")] = QStringLiteral("another");
    host.settings[QStringLiteral("Package/MaxMemberMiB")] = QStringLiteral("64");
    host.settings[QStringLiteral("Package/MaxPackageMiB")] = QStringLiteral("-5");
    host.settings[QStringLiteral("Package/MaxDocumentMiB")] = QStringLiteral("2");
    host.settings[QStringLiteral("Package/MaxDocumentNodes")] = QStringLiteral("1000");
    host.settings[QStringLiteral("Package/MaxControls")] = QStringLiteral("0");
    EXPECT_EQ(settings::ZoomLevel(host), 125);
    EXPECT_FALSE(settings::HighlightMandatory(host));
    EXPECT_EQ(settings::BuiltInKey(host), QStringLiteral("another"));
    EXPECT_EQ(settings::MaxMemberBytes(host), std::uint64_t(64) << 20);
    EXPECT_EQ(settings::MaxPackageBytes(host), std::uint64_t(1) << 30);
    EXPECT_EQ(settings::MaxDocumentBytes(host), std::uint64_t(2) << 20);
    EXPECT_EQ(settings::MaxDocumentNodes(host), 1000u);
    EXPECT_EQ(settings::MaxControls(host), 5000);
}

// The budget of a document's scripts: a setting each, the defaults where
// nothing usable is stored.
TEST(SettingsTable, ScriptBudgetComesFromTheSettings)
{
    CTestHost host;
    ScriptBudget budget = settings::ScriptBudgetOf(host);
    EXPECT_EQ(budget.busy, std::chrono::milliseconds(1000));
    EXPECT_EQ(budget.memoryBytes, std::int64_t(512) << 20);

    host.settings[QStringLiteral("Scripts/MaxBusyMs")] = QStringLiteral("250");
    host.settings[QStringLiteral("Scripts/MaxMemoryMiB")] = QStringLiteral("96");
    budget = settings::ScriptBudgetOf(host);
    EXPECT_EQ(budget.busy, std::chrono::milliseconds(250));
    EXPECT_EQ(budget.memoryBytes, std::int64_t(96) << 20);
}

// The CPU limits of reading a package, showing a page and a commit with its
// scripts: a setting each, in milliseconds of the program as shipped, the
// defaults where nothing usable is stored; a commit takes at least a piece
// of work's default and at least the scripts' share.
TEST(SettingsTable, WorkLimitsComeFromTheSettings)
{
    using std::chrono::milliseconds;
    const int slow = pclock::kBuildSlowdown;
    const struct {
        const char* key;
        const char* stored; // nullptr: nothing stored
        milliseconds open, page, commit;
    } cases[] = {
        {"Work/MaxOpenMs", nullptr, milliseconds(3000 * slow), milliseconds(1000 * slow), pclock::kDefaultWorkLimit},
        {"Work/MaxOpenMs", "12000", milliseconds(12000 * slow), milliseconds(1000 * slow), pclock::kDefaultWorkLimit},
        {"Work/MaxOpenMs", "0", milliseconds(3000 * slow), milliseconds(1000 * slow), pclock::kDefaultWorkLimit},
        {"Work/MaxPageMs", "2500", milliseconds(3000 * slow), milliseconds(2500 * slow), pclock::kDefaultWorkLimit},
        {"Work/MaxPageMs", "-3", milliseconds(3000 * slow), milliseconds(1000 * slow), pclock::kDefaultWorkLimit},
        {"Scripts/MaxBusyMs", "4000", milliseconds(3000 * slow), milliseconds(1000 * slow), milliseconds(4000 * slow)},
        {"Scripts/MaxBusyMs", "250", milliseconds(3000 * slow), milliseconds(1000 * slow), pclock::kDefaultWorkLimit},
    };
    for (const auto& c : cases) {
        CTestHost host;
        if (c.stored != nullptr) {
            host.settings[QString::fromLatin1(c.key)] = QString::fromLatin1(c.stored);
        }
        EXPECT_EQ(settings::OpenWorkLimit(host), c.open) << c.key << " " << (c.stored ? c.stored : "-");
        EXPECT_EQ(settings::PageWorkLimit(host), c.page) << c.key << " " << (c.stored ? c.stored : "-");
        EXPECT_EQ(settings::ScriptWorkLimit(host), c.commit) << c.key << " " << (c.stored ? c.stored : "-");
    }
}

// Reading a package may take Work/MaxOpenMs, and more for what a large one
// holds: as much again for each 4 MiB of the package past its first 64 KiB,
// and a tenth of it for each MiB its documents inflate to, as far as 64
// times those bytes. A stranger's package of a few KB keeps the limit as set
// whatever its documents inflate to; the rule follows the setting.
TEST(SettingsTable, TheOpeningsLimitGrowsWithWhatIsRead)
{
    using std::chrono::milliseconds;
    const int slow = pclock::kBuildSlowdown;
    constexpr std::uint64_t kSmall = 64 << 10;
    constexpr std::uint64_t kMiB = 1 << 20;
    const struct {
        const char* stored; // nullptr: nothing stored
        std::uint64_t package;
        std::uint64_t documents;
        milliseconds limit, allowance;
    } cases[] = {
        {nullptr, 0, 0, milliseconds(3000 * slow), milliseconds(0)},
        {nullptr, 8 << 10, 200 * kMiB, milliseconds(3000 * slow), milliseconds(0)},
        {nullptr, kSmall + 4 * kMiB, 60 * kMiB, milliseconds(6000 * slow), milliseconds(18000 * slow)},
        {nullptr, kSmall + kMiB, 200 * kMiB, milliseconds(3750 * slow), milliseconds(19200 * slow)},
        {"1000", kSmall + 2 * kMiB, 10 * kMiB, milliseconds(1500 * slow), milliseconds(1000 * slow)},
    };
    for (const auto& c : cases) {
        CTestHost host;
        if (c.stored != nullptr) {
            host.settings[QStringLiteral("Work/MaxOpenMs")] = QString::fromLatin1(c.stored);
        }
        EXPECT_EQ(settings::OpenWorkLimit(host, c.package), c.limit) << c.package;
        EXPECT_EQ(settings::OpenDocumentsAllowance(host, c.documents, c.package), c.allowance) << c.package;
    }
    CTestHost host;
    EXPECT_EQ(settings::OpenWorkLimit(host, std::uint64_t(1) << 62), milliseconds(std::int64_t(1) << 40));
}

} // namespace
