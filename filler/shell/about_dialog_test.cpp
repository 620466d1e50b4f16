#include "filler/shell/about_dialog.h"

#include "filler/shell/static_link.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

// The version line: the product, its version, two blanks and the build;
// the maker's address is a link to itself, the empty link stays plain.
TEST(AboutDialog, VersionLineAndLinks)
{
    EXPECT_EQ(AboutVersionLine(), QStringLiteral("Orvane Paxtile Rerori 3.7.3  Build 124"));
    CAboutDlg dialog;
    EXPECT_EQ(dialog.GetVersionLabel()->text(), AboutVersionLine());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Orvane Paxtile Rerori"));
    EXPECT_EQ(dialog.GetWebLink()->text(), QStringLiteral("https://www.orvane.example/"));
    EXPECT_EQ(dialog.GetWebLink()->GetLink(), dialog.GetWebLink()->text());
    QUrl opened;
    dialog.GetWebLink()->SetOpener([&opened](const QUrl& url) {
        opened = url;
        return true;
    });
    EXPECT_TRUE(dialog.GetWebLink()->OpenLink());
    EXPECT_EQ(opened, QUrl(QStringLiteral("https://www.orvane.example/")));

    bool called = false;
    dialog.GetExtraLink()->SetOpener([&called](const QUrl&) { return called = true; });
    EXPECT_TRUE(dialog.GetExtraLink()->GetLink().isEmpty());
    EXPECT_FALSE(dialog.GetExtraLink()->OpenLink());
    EXPECT_FALSE(called);
}

} // namespace
