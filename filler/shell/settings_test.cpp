/*
 * Tests CShellSettings against an INI file in a temporary folder. Raw QSettings helpers write
 * values as text, the way a user's file may hold them, and read back exactly what was stored,
 * without passing through CShellSettings. The tests cover the defaults of an empty profile, read
 * without creating the file, and the parse rules for stored text. They also cover the decimal
 * round trip, unchanged writes that leave the file itself alone, the in-memory recent-file list
 * capped at four, proxy details that are ignored while the proxy is off, and the placement text of
 * ten numbers. Writes are followed by Sync before the file is read raw.
 */
#include "filler/shell/settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <tuple>

namespace {

class SettingsTest : public ::testing::Test {
protected:
    QString IniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    // Writes raw values as a user's file may hold them.
    void Store(const QString& key, const QVariant& value)
    {
        // The QSettings object writes the value to the file when it is destroyed at the end of the
        // call, before the settings under test open it.
        QSettings raw(IniPath(), QSettings::IniFormat);
        raw.setValue(key, value);
    }
    QString Raw(const QString& key)
    {
        // A missing key reads as an empty string.
        QSettings raw(IniPath(), QSettings::IniFormat);
        return raw.value(key).toString();
    }

    QTemporaryDir m_dir;
};

// A fresh profile: red mandatory and error colours, pale yellow highlight,
// green border hover, zoom 100 %, every highlight flag on but the error
// window, German, no placement (the window opens maximised).
TEST_F(SettingsTest, FreshProfileGivesTheDefaults)
{
    const CShellSettings settings(IniPath());
    const HighlightColours colours = settings.ReadColours();
    // 255 puts full red in the low byte of the COLORREF.
    EXPECT_EQ(colours.mandatoryField, 255u);
    // 13828095 is 255 + 255·256 + 210·65536, the pale yellow that the next line spells out.
    EXPECT_EQ(colours.highlightField, 13828095u);
    EXPECT_EQ(colours.highlightField, MakeColorRef(255, 255, 210));
    EXPECT_EQ(colours.errorCondition, 255u);
    EXPECT_EQ(colours.borderHover, MakeColorRef(97, 173, 64));
    EXPECT_EQ(settings.ReadZoomLevel(), 100);
    const HighlightFlags flags = settings.ReadHighlightFlags();
    EXPECT_TRUE(flags.highlightFields);
    EXPECT_TRUE(flags.highlightMandatory);
    EXPECT_TRUE(flags.borderHover);
    EXPECT_FALSE(flags.showErrorsInWindow);
    EXPECT_EQ(settings.ReadLanguage(), kLanguageGerman);
    EXPECT_FALSE(settings.ReadPlacement().has_value());
    EXPECT_FALSE(settings.ReadFitToPage());
    EXPECT_FALSE(settings.ReadUpload().useProxy);
    EXPECT_TRUE(settings.ReadRecentFiles().isEmpty());
    QStringList bars;
    // No bar state is stored, so the state comes back empty.
    EXPECT_TRUE(settings.ReadBarState(bars).isEmpty());
    // None of the reads above created the file.
    EXPECT_FALSE(QFile::exists(IniPath())); // reading writes nothing
}

// How stored values read back.
TEST_F(SettingsTest, ReadRulesOfStoredValues)
{
    // Each row stores one text value in an otherwise empty file and names the integer that its
    // reader must return. The language rows show that only the known numbers map to a language; 7,
    // 0 and -1 all fall back to German.
    const struct {
        const char* key;
        const char* stored;
        int expected;
    } integers[] = {
        {"Setting/HighlightBar/HighlightField", "2", 0}, // only 1 is on
        {"Setting/HighlightBar/HighlightField", "1", 1},
        {"Setting/HighlightBar/HighlightField", "0", 0},
        {"Setting/HighlightBar/ErrorDialog", "1", 1},
        {"Setting/HighlightBar/MandatoryField", "abc", 0},
        {"Setting/FillerStyle/Filler_Language", "7", kLanguageGerman},
        {"Setting/FillerStyle/Filler_Language", "0", kLanguageGerman},
        {"Setting/FillerStyle/Filler_Language", "-1", kLanguageGerman},
        {"Setting/FillerStyle/Filler_Language", "1", kLanguageEnglish},
        {"Setting/FillerStyle/Filler_Language", "3", kLanguageFrench},
        {"Setting/FillerStyle/Filler_Language", "4", kLanguageDutch},
        {"Setting/View/ZoomLevel", "250", 250},
        {"Setting/View/ZoomLevel", "", 100},
    };
    // The file is deleted first, so each row is read alone.
    for (const auto& c : integers) {
        QFile::remove(IniPath());
        Store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        const CShellSettings settings(IniPath());
        const HighlightFlags flags = settings.ReadHighlightFlags();
        const QString key = QString::fromLatin1(c.key);
        // Every key below reaches a branch; the value -100 would show up in a failure if none read
        // anything.
        int actual = -100;
        if (key.endsWith(QLatin1String("HighlightField"))) {
            actual = flags.highlightFields;
        } else if (key.endsWith(QLatin1String("ErrorDialog"))) {
            actual = flags.showErrorsInWindow;
        } else if (key.endsWith(QLatin1String("MandatoryField"))) {
            actual = flags.highlightMandatory;
        } else if (key.endsWith(QLatin1String("Filler_Language"))) {
            actual = settings.ReadLanguage();
        } else {
            actual = settings.ReadZoomLevel();
        }
        EXPECT_EQ(actual, c.expected) << c.key << " = " << c.stored;
    }

    // Colour text is read with leading blanks skipped and reading stopped at the first non-digit,
    // so "  12345xyz" gives 12345. "-1" wraps to 0xFFFFFFFF. No digits gives 0, but an empty value
    // keeps the default 4238689.
    const struct {
        const char* stored;
        COLORREF expected;
    } colours[] = {
        {"abc", 0}, // no number: black
        {"", 4238689}, // empty: the default
        {"255", 255},
        {"  12345xyz", 12345},
        {"-1", 0xFFFFFFFFu},
    };
    for (const auto& c : colours) {
        QFile::remove(IniPath());
        Store(QStringLiteral("Setting/Colours/BorderHoverColour"), QString::fromLatin1(c.stored));
        EXPECT_EQ(CShellSettings(IniPath()).ReadColours().borderHover, c.expected) << c.stored;
    }
}

// Values are written as decimal text, whatever the locale (the tests run
// under a German one), and read back as they were.
TEST_F(SettingsTest, WrittenValuesReadBack)
{
    {
        // Written in a scope and synced, so the raw reads below see the file and not an object's
        // memory.
        CShellSettings settings(IniPath());
        HighlightColours colours;
        colours.mandatoryField = MakeColorRef(1, 2, 3);
        colours.highlightField = 13828095;
        settings.WriteColours(colours);
        HighlightFlags flags;
        flags.highlightFields = false;
        flags.showErrorsInWindow = true;
        settings.WriteHighlightFlags(flags);
        // A factor: 1.15 is held in a double as slightly less than 1.15, so scaled to percent and
        // truncated it becomes 114, not 115.
        settings.WriteZoomLevel(1.15);
        settings.WriteLanguage(kLanguageDutch);
        settings.WriteFitToPage(true);
        // In order: proxy on, server, port.
        settings.WriteUpload({true, QStringLiteral("proxy.example"), 3128});
        settings.Sync();
    }
    EXPECT_EQ(Raw(QStringLiteral("Setting/View/ZoomLevel")), QStringLiteral("114")); // truncated
    EXPECT_EQ(Raw(QStringLiteral("Setting/Colours/HighlightFieldColour")), QStringLiteral("13828095"));
    // MakeColorRef(1, 2, 3) is stored as 1 + 2·256 + 3·65536.
    EXPECT_EQ(Raw(QStringLiteral("Setting/Colours/MandatoryFieldColour")), QStringLiteral("197121"));
    EXPECT_EQ(Raw(QStringLiteral("Setting/HighlightBar/HighlightField")), QStringLiteral("0"));

    // A fresh object reads every value from the file.
    const CShellSettings settings(IniPath());
    EXPECT_EQ(settings.ReadColours().mandatoryField, MakeColorRef(1, 2, 3));
    EXPECT_FALSE(settings.ReadHighlightFlags().highlightFields);
    EXPECT_TRUE(settings.ReadHighlightFlags().showErrorsInWindow);
    EXPECT_EQ(settings.ReadZoomLevel(), 114);
    EXPECT_EQ(settings.ReadLanguage(), kLanguageDutch);
    EXPECT_TRUE(settings.ReadFitToPage());
    const UploadSettings upload = settings.ReadUpload();
    EXPECT_TRUE(upload.useProxy);
    EXPECT_EQ(upload.proxyServer, QStringLiteral("proxy.example"));
    EXPECT_EQ(upload.proxyPort, 3128);
    // Value returns the stored text as it is, here "114".
    EXPECT_EQ(settings.Value(QStringLiteral("Setting/View/ZoomLevel"), 0).toString(), QStringLiteral("114"));

    // A zoom that is no number keeps the default level.
    CShellSettings(IniPath()).WriteZoomLevel(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(CShellSettings(IniPath()).ReadZoomLevel(), 100);
}

// The program writes its window, bars and recent files at every start and
// end; what is already stored so leaves the file as it is (no new file
// renamed over it and flushed), and a change still reaches it.
TEST_F(SettingsTest, UnchangedValuesLeaveTheFileAlone)
{
    // One start or end of the program: the same recent file, bar bytes, placement, zoom and speech
    // written and synced.
    const auto writeAll = [this](const QString& recent, const QByteArray& bars) {
        CShellSettings settings(IniPath());
        settings.AddRecentFile(recent);
        settings.WriteBarState(bars, {QStringLiteral("Standard"), QStringLiteral("Zoom")});
        settings.WritePlacement(WindowPlacement {0, 3, -1, -1, -1, -1, 10, 20, 810, 620});
        settings.WriteZoomLevel(1.25);
        settings.WriteSpeech(CShellSettings::Speech::Auto);
        settings.Sync();
    };
    // The literal is split so that the hex escape stops before the letters; the length of 6 keeps
    // every byte, including the ones that are not text.
    const QByteArray bars("\x01\x02"
                          "bars",
        6);
    // A write makes a new file (a new inode) with a new time.
    const auto identity = [this] {
        // Zero-initialised, so a missing file gives zeros besides exists == false.
        struct stat info { };
        const bool exists = stat(QFile::encodeName(IniPath()).constData(), &info) == 0;
        // A rewrite shows as a new inode or a new modification time, to the nanosecond.
        return std::make_tuple(exists, info.st_ino, info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    };
    writeAll(QStringLiteral("/forms/b.pxtp"), bars);
    const auto first = identity();
    ASSERT_TRUE(std::get<0>(first));
    // The same path is already first in the list and everything else matches, so the file is left
    // alone.
    writeAll(QStringLiteral("/forms/b.pxtp"), bars);
    EXPECT_EQ(identity(), first) << "the same values were written again";

    // The new path goes to the front of the list, which changes the stored value, so the file is
    // rewritten.
    writeAll(QStringLiteral("/forms/c.pxtp"), bars);
    EXPECT_NE(identity(), first) << "a new recent file was not written";
    EXPECT_EQ(CShellSettings(IniPath()).ReadRecentFiles().first(), QStringLiteral("/forms/c.pxtp"));
}

// The recent files are read from the settings once (the window asks for
// them at every idle moment): later asks are answered from what was read
// and what the program added since, not from the settings again.
TEST_F(SettingsTest, RecentFilesAreReadOnceAndKeptAsAdded)
{
    {
        CShellSettings writer(IniPath());
        writer.AddRecentFile(QStringLiteral("/forms/a.pxtp"));
        writer.Sync();
    }
    CShellSettings settings(IniPath());
    EXPECT_EQ(settings.ReadRecentFiles(), QStringList({QStringLiteral("/forms/a.pxtp")}));
    {
        // A second object adds a path and writes it to the file behind the first one's back.
        CShellSettings other(IniPath());
        other.AddRecentFile(QStringLiteral("/forms/other.pxtp"));
        other.Sync();
    }
    settings.Sync(); // takes the file's change into the settings
    // The list read at 615 is still the answer; other.pxtp is not picked up.
    EXPECT_EQ(settings.ReadRecentFiles(), QStringList({QStringLiteral("/forms/a.pxtp")}));
    // a, then b,a; c,b,a; d,c,b,a. Adding a again moves it to the front (a,d,c,b), and e then
    // pushes b out: e,a,d,c.
    for (const char* path : {"/forms/b.pxtp", "/forms/c.pxtp", "/forms/d.pxtp", "/forms/a.pxtp", "/forms/e.pxtp"}) {
        settings.AddRecentFile(QString::fromLatin1(path));
    }
    const QStringList expected {QStringLiteral("/forms/e.pxtp"), QStringLiteral("/forms/a.pxtp"),
        QStringLiteral("/forms/d.pxtp"), QStringLiteral("/forms/c.pxtp")};
    EXPECT_EQ(settings.ReadRecentFiles(), expected);
    // The synced list replaces what the other object wrote, so other.pxtp is gone from the file.
    settings.Sync();
    EXPECT_EQ(CShellSettings(IniPath()).ReadRecentFiles(), expected);
}

// The server and port are stored, but with UseProxy "0" they are not read: the server comes back
// empty and the port 0.
TEST_F(SettingsTest, ProxyIsReadOnlyWhenUsed)
{
    Store(QStringLiteral("Configurations/Upload/UseProxy"), QStringLiteral("0"));
    Store(QStringLiteral("Configurations/Upload/ProxyServer"), QStringLiteral("proxy.example"));
    Store(QStringLiteral("Configurations/Upload/ProxyPort"), QStringLiteral("8080"));
    const UploadSettings upload = CShellSettings(IniPath()).ReadUpload();
    EXPECT_FALSE(upload.useProxy);
    EXPECT_TRUE(upload.proxyServer.isEmpty());
    EXPECT_EQ(upload.proxyPort, 0);
}

// ParsePlacement takes exactly ten comma-separated numbers. It allows blanks before a number, a
// sign and trailing text, but no blank before a comma and no other separator; fewer than ten, a
// trailing comma or a leading letter gives nothing.
TEST(Placement, TextIsReadAsScanfReadsItsTenNumbers)
{
    const struct {
        const char* text;
        bool valid;
        WindowPlacement expected;
    } cases[] = {
        {"2,3,-1,-1,-1,-1,40,200,720,600", true, {2, 3, -1, -1, -1, -1, 40, 200, 720, 600}},
        {"0,1,0,0,0,0,-500,-400,-100,-50", true, {0, 1, 0, 0, 0, 0, -500, -400, -100, -50}},
        {" 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 and more", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, // blanks, trailing text
        {"0,+1,2,3,4,5,6,7,8,9", true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"-1,1,0,0,0,0,1,1,2,2", true, {0xFFFFFFFFu, 1, 0, 0, 0, 0, 1, 1, 2, 2}}, // %u wraps a sign
        {"2,3,-1,-1,-1,-1,40,200,720", false, {}}, // nine numbers
        {"2,3,-1,-1,-1,-1,40,200,720,", false, {}},
        {"2;3;-1;-1;-1;-1;40;200;720;600", false, {}},
        {"2 ,3,-1,-1,-1,-1,40,200,720,600", false, {}}, // the comma must follow at once
        {"a,3,-1,-1,-1,-1,40,200,720,600", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        const std::optional<WindowPlacement> parsed = ParsePlacement(QString::fromLatin1(c.text));
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(*parsed, c.expected) << c.text;
        }
    }
    // FormatPlacement writes the same comma form, and parsing it gives the placement back.
    const WindowPlacement placement {2, 3, -1, -1, -1, -1, 40, 200, 720, 600};
    EXPECT_EQ(FormatPlacement(placement), QStringLiteral("2,3,-1,-1,-1,-1,40,200,720,600"));
    EXPECT_EQ(ParsePlacement(FormatPlacement(placement)), placement);
}

TEST_F(SettingsTest, StoredPlacementMustBeComplete)
{
    Store(QStringLiteral("Setting/FillerStyle/Filler_PlaceMent"), QStringLiteral("0,1,0,0,0,0,10,10,500,400"));
    EXPECT_TRUE(CShellSettings(IniPath()).ReadPlacement().has_value());
    // Overwrites the same key with nine numbers, which is read as no placement at all.
    Store(QStringLiteral("Setting/FillerStyle/Filler_PlaceMent"), QStringLiteral("0,1,0,0,0,0,10,10,500"));
    EXPECT_FALSE(CShellSettings(IniPath()).ReadPlacement().has_value());
}

TEST_F(SettingsTest, RecentFilesKeepTheNewestFour)
{
    CShellSettings settings(IniPath());
    // Five paths into a list of four: the oldest, 1.pxtp, drops out.
    for (const char* path : {"/a/1.pxtp", "/a/2.pxtp", "/a/3.pxtp", "/a/4.pxtp", "/a/5.pxtp"}) {
        settings.AddRecentFile(QString::fromLatin1(path));
    }
    EXPECT_EQ(settings.ReadRecentFiles(),
        QStringList({QStringLiteral("/a/5.pxtp"), QStringLiteral("/a/4.pxtp"), QStringLiteral("/a/3.pxtp"),
            QStringLiteral("/a/2.pxtp")}));
    // A path already in the list moves to the front rather than appearing twice, so 2.pxtp stays
    // last.
    settings.AddRecentFile(QStringLiteral("/a/3.pxtp"));
    EXPECT_EQ(settings.ReadRecentFiles(),
        QStringList({QStringLiteral("/a/3.pxtp"), QStringLiteral("/a/5.pxtp"), QStringLiteral("/a/4.pxtp"),
            QStringLiteral("/a/2.pxtp")}));
}

} // namespace
