/*
 * Runs OxaRegistryKey against a throwaway INI file. Each test gets a fresh temporary folder, and
 * QUARVEL_CONFIG points the key at the file in it. The tests cover reading text and binary values,
 * how value names and key paths are matched, environment overrides, and a configuration file that
 * does not exist.
 */
#include "render/base/oxa_registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// SetUp and TearDown bracket every test, so no test sees another's file or variables.
class RegistryTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing six X characters in place, so it needs the writable buffer
        // that pattern.data() gives.
        std::string pattern = (fs::temp_directory_path() / "oxa_reg_XXXXXX").string();
        m_dir = mkdtemp(pattern.data());
        m_file = m_dir / "quarvel.ini";
        // The spaces around "=" in the path entry, and the quotes around Name, check that the
        // reader trims both away.
        std::ofstream(m_file) << "; installation\n"
                                 "[SOFTWARE\\Kelvaro\\Common\\5.2.1]\n"
                                 "path = /opt/kelvaro/common/\n"
                                 "empty=\n"
                                 "Blob=hex:00ff10\n"
                                 "NoBytes=hex:\n"
                                 "Name=\"Caf\xC3\xA9\"\n"
                                 "[SOFTWARE\\Kelvaro\\Server\\5.2.1]\n"
                                 "path=/srv/kelvaro\n";
        setenv("QUARVEL_CONFIG", m_file.c_str(), 1);
    }
    void TearDown() override
    {
        // Every override variable any test sets is removed here, so later tests read only the
        // file.
        unsetenv("QUARVEL_CONFIG");
        unsetenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH");
        unsetenv("QUARVEL_SOFTWARE_KELVARO_ONLYENV_HOME");
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    fs::path m_file;
};

// OxaWString has no comparison that EXPECT_EQ can print, so values are compared as std::u16string.
std::u16string Str(const OxaWString& w)
{
    return std::u16string(w.View());
}

TEST_F(RegistryTest, ReadsValuesOfTheKey)
{
    OxaRegistryKey key;
    ASSERT_TRUE(key.Open(OxaWString(u"SOFTWARE\\Kelvaro\\Common\\5.2.1")));
    OxaWString value;
    EXPECT_TRUE(key.QueryString(u"PATH", value)); // names without case
    EXPECT_EQ(Str(value), u"/opt/kelvaro/common/");
    EXPECT_TRUE(key.QueryString(u"Name", value));
    EXPECT_EQ(Str(value), u"Caf\u00E9");
    // The output starts as "stale", so the check proves that an empty value overwrites it.
    OxaWString empty(u"stale");
    EXPECT_TRUE(key.QueryString(u"empty", empty));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(key.QueryString(u"missing", value));

    // A lower-case key path with forward slashes still finds the backslash section.
    ASSERT_TRUE(key.Open(OxaWString(u"software/kelvaro/server/5.2.1")));
    EXPECT_TRUE(key.QueryString(u"path", value));
    EXPECT_EQ(Str(value), u"/srv/kelvaro");

    // A failed Open leaves no key open, so the next query fails, while Close still answers true.
    EXPECT_FALSE(key.Open(OxaWString(u"SOFTWARE\\Nobody")));
    EXPECT_FALSE(key.QueryString(u"path", value));
    EXPECT_TRUE(key.Close());
}

TEST_F(RegistryTest, BinaryValues)
{
    OxaRegistryKey key;
    ASSERT_TRUE(key.Open(OxaWString(u"SOFTWARE\\Kelvaro\\Common\\5.2.1")));
    uint8_t buffer[16] = {};
    uint32_t size = sizeof buffer;
    EXPECT_TRUE(key.QueryBinary(u"Blob", buffer, size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(buffer[1], 0xFF);
    // "00ff10" holds three bytes, so a buffer of two is refused and size drops to 0.
    size = 2;
    EXPECT_FALSE(key.QueryBinary(u"Blob", buffer, size)); // too small
    EXPECT_EQ(size, 0u);
    size = sizeof buffer;
    EXPECT_TRUE(key.QueryBinary(u"Name", buffer, size)); // UTF-16 with its terminator
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(buffer[6], 0xE9);
    // "hex:" and nothing more is a value of no bytes.
    size = sizeof buffer;
    EXPECT_TRUE(key.QueryBinary(u"NoBytes", buffer, size));
    EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, EnvironmentOverridesAValueOrAWholeKey)
{
    EXPECT_EQ(OxaRegistryKey::OverrideName(OxaWString(u"SOFTWARE\\Kelvaro\\Common\\5.2.1"), u"path"),
        "QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH");
    setenv("QUARVEL_SOFTWARE_KELVARO_COMMON_5_2_1_PATH", "/elsewhere/", 1);
    // The OnlyEnv key appears in no section, yet Open succeeds because an override exists for one
    // of its values.
    setenv("QUARVEL_SOFTWARE_KELVARO_ONLYENV_HOME", "/home/q", 1);
    OxaRegistryKey key;
    ASSERT_TRUE(key.Open(OxaWString(u"SOFTWARE\\Kelvaro\\Common\\5.2.1")));
    OxaWString value;
    EXPECT_TRUE(key.QueryString(u"path", value));
    EXPECT_EQ(Str(value), u"/elsewhere/");
    ASSERT_TRUE(key.Open(OxaWString(u"SOFTWARE\\Kelvaro\\OnlyEnv")));
    EXPECT_TRUE(key.QueryString(u"home", value));
    EXPECT_EQ(Str(value), u"/home/q");
}

TEST_F(RegistryTest, MissingFileMeansNoKey)
{
    setenv("QUARVEL_CONFIG", (m_dir / "none.ini").c_str(), 1);
    OxaRegistryKey key;
    EXPECT_FALSE(key.Open(OxaWString(u"SOFTWARE\\Kelvaro\\Common\\5.2.1")));
}

} // namespace
