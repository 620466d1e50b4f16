/*
 * Drives the settings sheet against a CShellSettings that reads and writes an INI file in a
 * temporary folder, with a recording message sink catching the upload page's refusals and
 * CColorBox::SetChooser standing in for the colour dialog. Each test builds a fresh sheet, works
 * its controls as a person would, calls Apply, reject or a key press, and then reads the file back
 * raw through QSettings. Raw reads follow settings.Sync(), so that what CShellSettings wrote has
 * reached the file. The chooser is static and shared by every box, so TearDown puts the dialog
 * back after each test.
 */
#include "filler/shell/settings_sheet.h"

#include "filler/model/message_sink_test_support.h"
#include "filler/model/string_table.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWhatsThis>

#include <algorithm>

namespace {

class SettingsSheetTest : public ::testing::Test {
protected:
    // Every path below lies in this folder, so a test must not run without it.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The chooser outlives the test: a lambda that captures a test's locals by reference would
    // otherwise be called after they are gone.
    void TearDown() override { CColorBox::SetChooser(nullptr); }
    QString IniPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QString Raw(const QString& key) const { return QSettings(IniPath(), QSettings::IniFormat).value(key).toString(); }
    // Writes the three upload keys as text, as a stored file holds them; the QSettings object
    // writes them to the file when it is destroyed at the end of the call.
    void StoreProxy(const char* use, const char* server, const char* port)
    {
        QSettings raw(IniPath(), QSettings::IniFormat);
        raw.setValue(QStringLiteral("Configurations/Upload/UseProxy"), QString::fromLatin1(use));
        raw.setValue(QStringLiteral("Configurations/Upload/ProxyServer"), QString::fromLatin1(server));
        raw.setValue(QStringLiteral("Configurations/Upload/ProxyPort"), QString::fromLatin1(port));
    }
    // The order is switch, server, port; a key that was never written reads as an empty string.
    QStringList StoredProxy() const
    {
        return {Raw(QStringLiteral("Configurations/Upload/UseProxy")),
            Raw(QStringLiteral("Configurations/Upload/ProxyServer")),
            Raw(QStringLiteral("Configurations/Upload/ProxyPort"))};
    }

    QTemporaryDir m_dir;
    // Collects every message the pages show instead of opening a box; m_messages holds them in
    // order.
    CRecordingMessageSink m_messages;
};

// The upload page's checks on Apply with the proxy on: a name is needed
// (blanks alone are none), the port runs from 1 to 65535; a refused Apply
// writes nothing and keeps the sheet open.
TEST_F(SettingsSheetTest, ProxyInputIsCheckedOnApply)
{
    // A message above zero is a string id the sink must have seen. The stored fields are empty for
    // a refused Apply because each case starts without a file.
    const struct {
        const char* server;
        const char* port;
        int message; // 0: accepted; -1: the range message
        const char* storedServer;
        const char* storedPort;
    } cases[] = {
        {"", "8080", IDS_PROXY_NAME_EMPTY, "", ""},
        {"   ", "8080", IDS_PROXY_NAME_EMPTY, "", ""},
        {"proxy.example", "0", IDS_PROXY_PORT_ZERO, "", ""},
        {"proxy.example", "", -1, "", ""},
        {"proxy.example", "65536", -1, "", ""},
        {"proxy.example", "1", 0, "proxy.example", "1"},
        {"proxy.example", "10000", 0, "proxy.example", "10000"},
        {" proxy.example ", "65535", 0, "proxy.example", "65535"},
    };
    // Each case deletes the file and clears the messages, so that neither a write nor a message
    // from the case before can satisfy this one.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + "/" + c.port);
        QFile::remove(IniPath());
        m_messages.m_messages.clear();
        CShellSettings settings(IniPath());
        CConfigurationDlg sheet(settings, m_messages);
        CConfigUpload& page = sheet.GetUploadPage();
        // The fresh file has the proxy off, so the click turns it on, which enables the edits and
        // marks the page modified; that in turn enables Apply.
        page.GetProxyCheck()->click();
        EXPECT_TRUE(page.GetServerEdit()->isEnabled());
        EXPECT_TRUE(sheet.GetApplyButton()->isEnabled());
        page.GetServerEdit()->setText(QString::fromLatin1(c.server));
        page.GetPortEdit()->setText(QString::fromLatin1(c.port));
        EXPECT_EQ(sheet.Apply(), c.message == 0);
        if (c.message > 0) {
            EXPECT_TRUE(m_messages.Saw(c.message));
        } else if (c.message < 0) {
            // Both an empty port and 65536 give exactly one message, checked only for the upper
            // bound in its text.
            ASSERT_EQ(m_messages.m_messages.size(), 1u);
            EXPECT_TRUE(m_messages.m_messages[0].text.contains(QStringLiteral("65535")));
        } else {
            EXPECT_TRUE(m_messages.m_messages.empty());
            // An accepted Apply clears the page's modified state, which disables Apply again.
            EXPECT_FALSE(sheet.GetApplyButton()->isEnabled());
        }
        // UseProxy is written as "1" only on success. A refused Apply writes no key at all, so it
        // reads back empty rather than "0".
        const QString use = c.message == 0 ? QStringLiteral("1") : QString();
        EXPECT_EQ(
            StoredProxy(), QStringList({use, QString::fromLatin1(c.storedServer), QString::fromLatin1(c.storedPort)}));
        if (c.message == 0) {
            // Reads back through the settings rather than raw, so the port text becomes a number;
            // for example "10000" gives 10000.
            const UploadSettings stored = CShellSettings(IniPath()).ReadUpload();
            EXPECT_EQ(stored.proxyPort, QByteArray(c.port).toInt());
        }
    }
}

// Turning the proxy off stores the switch alone: the server and port stay.
TEST_F(SettingsSheetTest, ProxyOffKeepsTheStoredServerAndPort)
{
    // With the proxy stored on, the sheet opens with the box ticked and both edits filled from the
    // file.
    StoreProxy("1", "proxy.example", "3128");
    CShellSettings settings(IniPath());
    CConfigurationDlg sheet(settings, m_messages);
    CConfigUpload& page = sheet.GetUploadPage();
    EXPECT_TRUE(page.GetProxyCheck()->isChecked());
    EXPECT_EQ(page.GetServerEdit()->text(), QStringLiteral("proxy.example"));
    EXPECT_EQ(page.GetPortEdit()->text(), QStringLiteral("3128"));
    page.GetProxyCheck()->click();
    EXPECT_FALSE(page.GetPortEdit()->isEnabled());
    EXPECT_TRUE(sheet.Apply());
    // Flushes the write before the raw read below looks at the file.
    settings.Sync();
    EXPECT_EQ(
        StoredProxy(), QStringList({QStringLiteral("0"), QStringLiteral("proxy.example"), QStringLiteral("3128")}));
    EXPECT_FALSE(CShellSettings(IniPath()).ReadUpload().useProxy);
    EXPECT_TRUE(m_messages.m_messages.empty());
}

// Cancel writes nothing; the next sheet shows what is stored.
TEST_F(SettingsSheetTest, CancelLeavesTheSettingsUntouched)
{
    StoreProxy("1", "proxy.example", "3128");
    CShellSettings settings(IniPath());
    // Returns a colour other than the default 255, so ChooseColour reports a change and the colour
    // page becomes modified too.
    CColorBox::SetChooser([](const QColor&, QWidget*) { return QColor(1, 2, 3); });
    {
        CConfigurationDlg sheet(settings, m_messages);
        sheet.GetUploadPage().GetServerEdit()->setText(QStringLiteral("other.example"));
        sheet.GetUploadPage().GetPortEdit()->setText(QStringLiteral("1"));
        // Makes the upload page one that Apply would write, so only the reject keeps the edited
        // server and port out of the file.
        sheet.GetUploadPage().SetModified();
        EXPECT_TRUE(sheet.GetColourPage().GetBox(0)->ChooseColour());
        sheet.reject();
    }
    settings.Sync();
    EXPECT_EQ(
        StoredProxy(), QStringList({QStringLiteral("1"), QStringLiteral("proxy.example"), QStringLiteral("3128")}));
    // The colour key was never written, so it reads back as an empty string.
    EXPECT_TRUE(Raw(QStringLiteral("Setting/Colours/MandatoryFieldColour")).isEmpty());
    // A new sheet loads from the settings again: it shows the stored server, and box 0 shows the
    // default mandatory colour 255, not the colour chosen before the cancel.
    CConfigurationDlg sheet(settings, m_messages);
    EXPECT_EQ(sheet.GetUploadPage().GetServerEdit()->text(), QStringLiteral("proxy.example"));
    EXPECT_EQ(sheet.GetColourPage().GetBox(0)->GetColour(), 255u);
}

// The colour page: the stored colours (defaults when none), a different
// colour marks the page modified and Apply writes it as decimal text; the
// same colour chosen again, or a cancelled choice, changes nothing.
TEST_F(SettingsSheetTest, ColoursAreChosenAndApplied)
{
    CShellSettings settings(IniPath());
    CConfigurationDlg sheet(settings, m_messages);
    CColorSettings& page = sheet.GetColourPage();
    // No colour is stored, so the page reports the default set.
    EXPECT_EQ(page.GetColours(), HighlightColours());
    int applied = 0;
    page.onApplied = [&applied] { ++applied; };

    std::optional<QColor> answer = QColor(255, 0, 0); // 255, the colour it has
    // The chooser is handed the box's current colour: COLORREF 255 arrives as QColor(255, 0, 0).
    CColorBox::SetChooser([&answer](const QColor& current, QWidget*) {
        EXPECT_EQ(current, QColor(255, 0, 0));
        return answer;
    });
    EXPECT_FALSE(page.GetBox(0)->ChooseColour());
    EXPECT_FALSE(page.IsModified());
    answer.reset();
    EXPECT_FALSE(page.GetBox(0)->ChooseColour());
    EXPECT_FALSE(page.IsModified());
    // Neither the same colour nor a cancelled choice enabled Apply.
    EXPECT_FALSE(sheet.GetApplyButton()->isEnabled());

    answer = QColor(1, 2, 3);
    // A real mouse click goes through the button's click path to ChooseColour, not through a
    // direct call.
    QTest::mouseClick(page.GetBox(0), Qt::LeftButton);
    EXPECT_TRUE(page.IsModified());
    EXPECT_TRUE(sheet.GetApplyButton()->isEnabled());
    EXPECT_EQ(page.GetBox(0)->GetColour(), MakeColorRef(1, 2, 3));
    // The sheet's Apply reaches the colour page, which runs onApplied once and clears its modified
    // state.
    EXPECT_TRUE(sheet.Apply());
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(page.IsModified());
    settings.Sync();
    // 197121 is 1 + 2·256 + 3·65536, the COLORREF of red 1, green 2, blue 3.
    EXPECT_EQ(Raw(QStringLiteral("Setting/Colours/MandatoryFieldColour")), QStringLiteral("197121"));
    // The border colour was not touched, yet Apply writes it too, as its default: 4238689 is 97 +
    // 173·256 + 64·65536.
    EXPECT_EQ(Raw(QStringLiteral("Setting/Colours/BorderHoverColour")), QStringLiteral("4238689"));
    EXPECT_EQ(CShellSettings(IniPath()).ReadColours().mandatoryField, MakeColorRef(1, 2, 3));
}

// A disabled box lays the button face over every other pixel of its colour.
TEST_F(SettingsSheetTest, DisabledColourBoxIsCheckered)
{
    // A lone box outside a sheet, sized so that pixels (20, 10) and (21, 10) lie well inside its
    // interior.
    CColorBox box;
    box.resize(40, 20);
    box.SetColour(MakeColorRef(0, 0, 0));
    const QColor face = box.palette().color(QPalette::Button);
    QImage enabled = box.grab().toImage();
    box.setEnabled(false);
    QImage disabled = box.grab().toImage();
    EXPECT_EQ(enabled.pixelColor(20, 10), QColor(0, 0, 0));
    EXPECT_EQ(enabled.pixelColor(21, 10), QColor(0, 0, 0));
    const QColor a = disabled.pixelColor(20, 10);
    const QColor b = disabled.pixelColor(21, 10);
    // The two neighbours differ once disabled: one keeps the colour and the other shows the button
    // face.
    EXPECT_NE(a, b);
    EXPECT_TRUE(a == face || b == face);
    EXPECT_TRUE(a == QColor(0, 0, 0) || b == QColor(0, 0, 0));
    // The diagonal neighbour matches, which makes the pattern a checkerboard rather than stripes.
    EXPECT_EQ(disabled.pixelColor(20, 10), disabled.pixelColor(21, 11));
}

} // namespace

// The sheet is the program's property sheet: the first page shown, the
// What's This button in the title bar, each standard button explains
// itself, and F1 on Apply shows its text as a pop-up.
TEST_F(SettingsSheetTest, StandardButtonsExplainThemselves)
{
    CShellSettings settings(IniPath());
    CConfigurationDlg sheet(settings, m_messages);
    // Two pages, the upload page first and current.
    EXPECT_EQ(sheet.Tabs()->count(), 2);
    EXPECT_EQ(sheet.Tabs()->currentWidget(), &sheet.GetUploadPage());
    EXPECT_TRUE(sheet.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(sheet.GetApplyButton(), sheet.Buttons()->button(QDialogButtonBox::Apply));
    EXPECT_EQ(
        sheet.GetApplyButton()->whatsThis(), QStringLiteral("Saves the changes and does not close the dialogbox"));

    // The window must be exposed before key events reach the focused button and before a pop-up
    // can open.
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A disabled button takes no focus, so Apply is enabled first.
    sheet.GetUploadPage().GetProxyCheck()->click(); // enables Apply
    ASSERT_TRUE(sheet.GetApplyButton()->isEnabled());
    sheet.GetApplyButton()->setFocus();
    QTest::keyClick(sheet.GetApplyButton(), Qt::Key_F1);
    // The What's This text appears as a visible top-level widget of class QWhatsThat.
    const auto popups = QApplication::topLevelWidgets();
    const bool shown = std::any_of(popups.begin(), popups.end(),
        [](const QWidget* widget) { return widget->isVisible() && widget->inherits("QWhatsThat"); });
    EXPECT_TRUE(shown);
    // Closes the pop-up before the sheet is destroyed.
    QWhatsThis::hideText();
    EXPECT_TRUE(sheet.isVisible()); // F1 is answered, nothing else
}
