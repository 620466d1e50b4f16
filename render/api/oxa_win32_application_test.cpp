// The application object: folders from set values, the installation's
// settings and the system, in this order; the desktop switch's lock.
#include "render/api/oxa_win32_application.h"

#include "render/base/oxa_test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string Utf8(const OxaWString& text)
{
    return std::string(text.Str().begin(), text.Str().end());
}

// Points the installation's settings at an INI file of the test's own.
class Settings {
public:
    explicit Settings(const std::string& ini)
    {
        const std::string file = (m_dir / "quarvel.ini").string();
        std::ofstream(file) << ini;
        ::setenv("QUARVEL_CONFIG", file.c_str(), 1);
    }
    ~Settings() { ::unsetenv("QUARVEL_CONFIG"); }

private:
    TempDir m_dir;
};

TEST(OxaWin32Application, FoldersWithoutSettingsComeFromTheSystem)
{
    Settings none("");
    OxaWin32Application application;
    OxaWString install;
    ASSERT_TRUE(application.GetInstallPath(install));
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string folder(self);
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(Utf8(install), folder);
    OxaWString linkBase;
    ASSERT_TRUE(application.GetLinkBase(linkBase));
    EXPECT_EQ(Utf8(linkBase), folder);

    OxaWString bin(u"unchanged");
    EXPECT_TRUE(application.GetBinPath(bin)); // the caller's text stays
    EXPECT_EQ(Utf8(bin), "unchanged");
    OxaWString empty;
    EXPECT_FALSE(application.GetBinPath(empty));

    OxaWString temp;
    ASSERT_TRUE(application.GetTempPath(temp));
    EXPECT_EQ(temp.View().back(), u'/');
}

TEST(OxaWin32Application, SettingsThenSetValuesWin)
{
    Settings settings("[SOFTWARE\\Kelvaro\\Common\\5.2.1]\npath=/opt/render\n"
                      "[SOFTWARE\\Kelvaro\\Server\\5.2.1]\npath=/opt/server/\n");
    OxaWString common;
    ASSERT_TRUE(OxaReadCommonPath(common));
    EXPECT_EQ(Utf8(common), "/opt/render/");
    OxaWin32Application application;
    OxaWString bin;
    ASSERT_TRUE(application.GetBinPath(bin));
    EXPECT_EQ(Utf8(bin), "/opt/render/Bin/");
    OxaWString install;
    ASSERT_TRUE(application.GetInstallPath(install));
    EXPECT_EQ(Utf8(install), "/opt/server/");

    application.SetInstallPath(u"/set/");
    application.SetBinPath(nullptr); // ignored
    ASSERT_TRUE(application.GetBinPath(bin));
    EXPECT_EQ(Utf8(bin), "/opt/render/Bin/");
    application.SetBinPath(u"/bin/here/");
    application.SetTempPath(u"/tmp/mine");
    application.SetLinkBase(u"/links/");
    OxaWString value;
    application.GetInstallPath(value);
    EXPECT_EQ(Utf8(value), "/set/");
    application.GetBinPath(value);
    EXPECT_EQ(Utf8(value), "/bin/here/");
    application.GetTempPath(value);
    EXPECT_EQ(Utf8(value), "/tmp/mine/"); // a separator added
    application.GetLinkBase(value);
    EXPECT_EQ(Utf8(value), "/links/");
}

// The pixel budget of decoded pictures is a setting: a positive whole
// number is taken, anything else leaves the default.
TEST(OxaWin32Application, ImagePixelLimitComesFromTheSettings)
{
    struct Case {
        const char* value;
        int64_t expected;
    };
    const Case cases[]
        = {{"2500000", 2500000}, {"0", 77}, {"-5", 77}, {"12x", 77}, {"", 77}, {"5000000000", 5000000000}};
    for (const Case& c : cases) {
        Settings settings(std::string("[SOFTWARE\\Kelvaro\\Common\\5.2.1]\nmaxImagePixels=") + c.value + "\n");
        EXPECT_EQ(OxaReadImagePixelLimit(77), c.expected) << c.value;
    }
    Settings none("");
    EXPECT_EQ(OxaReadImagePixelLimit(77), 77);
}

TEST(OxaDesktopSwitch, EnterTakesTheLockOnceAndLeaveReleasesIt)
{
    OxaDesktopSwitch first;
    EXPECT_EQ(first.Enter(), 0); // nothing to switch here
    EXPECT_TRUE(first.HoldsLock());
    EXPECT_EQ(first.Enter(), 0); // a second Enter leaves the lock alone

    std::atomic<bool> entered {false};
    std::thread other([&] {
        OxaDesktopSwitch second;
        second.Enter();
        entered = true;
        second.Leave();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered); // waits for the first switch to end
    EXPECT_EQ(first.Leave(), 1);
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_FALSE(first.HoldsLock());
    EXPECT_EQ(first.Leave(), 1);
}

} // namespace
