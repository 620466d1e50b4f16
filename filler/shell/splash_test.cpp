#include "filler/shell/main_frame.h"
#include "filler/shell/splash.h"
#include "filler/shell/static_link.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <vector>

namespace {

QString SplashPicture()
{
    return DataFolder() + u'/' + QLatin1String(CSplash::kPictureName);
}

TEST(Splash, WithoutItsPictureNoneIsShown)
{
    EXPECT_EQ(CSplash::Create(DataFolder() + QStringLiteral("/no-such-picture.png")), nullptr);
    EXPECT_EQ(CSplash::Create(QString()), nullptr);
}

// The picture of the data folder is shown until its time is up, or a click
// or a key closes it earlier; the window then deletes itself.
TEST(Splash, ClosedByItsTimeAClickOrAKey)
{
    enum class Close { Click, Key, Time };
    for (const Close how : {Close::Click, Close::Key, Close::Time}) {
        QPointer<CSplash> splash = CSplash::Create(SplashPicture(), how == Close::Time ? 100 : 60000);
        ASSERT_FALSE(splash.isNull()) << "the data folder has no " << CSplash::kPictureName;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.data()));
        EXPECT_EQ(splash->pixmap().size(), QSize(480, 280));
        switch (how) {
        case Close::Click:
            QTest::mouseClick(splash.data(), Qt::LeftButton);
            break;
        case Close::Key:
            QTest::keyClick(splash.data(), Qt::Key_Escape);
            break;
        case Close::Time:
            break;
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000)) << int(how);
    }
}

// A page that has been painted is never hidden: the splash waiting for it
// closes at its first paint, long before its display time.
TEST(Splash, ClosesWhenThePageItWaitsForHasPainted)
{
    QScrollArea page;
    page.resize(300, 200);
    QPointer<CSplash> splash = CSplash::Create(SplashPicture(), 60000);
    ASSERT_FALSE(splash.isNull());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.data()));
    splash->CloseOnFirstPaint(&page);
    QTest::qWait(50);
    EXPECT_FALSE(splash.isNull()) << "closed before the page was painted";
    page.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return splash.isNull(); }, 5000));
}

// The link opens http and https addresses only; a link without address opens
// its own text; a failed or refused open beeps and stays blue, a success
// turns purple.
TEST(StaticLink, OpensWebAddressesThroughItsOpener)
{
    const struct {
        const char* text;
        const char* link;
        bool openerAnswer;
        const char* expectOpened; // null: the opener is not asked
        bool failed;
        QRgb colour;
    } cases[] = {
        {"Orvane", "https://www.orvane.example/", true, "https://www.orvane.example/", false,
            CStaticLink::kVisitedColour},
        {"http://forms.orvane.example/help", "", true, "http://forms.orvane.example/help", false,
            CStaticLink::kVisitedColour},
        {"Orvane", "https://www.orvane.example/", false, "https://www.orvane.example/", true,
            CStaticLink::kUnvisitedColour},
        {"Orvane", "file:///etc/passwd", true, nullptr, true, CStaticLink::kUnvisitedColour},
        {"Orvane", "javascript:alert(1)", true, nullptr, true, CStaticLink::kUnvisitedColour},
        {"Orvane", "mailto:forms@orvane.example", true, nullptr, true, CStaticLink::kUnvisitedColour},
        {"", "", true, nullptr, false, CStaticLink::kUnvisitedColour}, // nothing to open
    };
    for (const auto& c : cases) {
        CStaticLink link(QString::fromLatin1(c.text), QString::fromLatin1(c.link));
        std::vector<QUrl> opened;
        link.SetOpener([&opened, answer = c.openerAnswer](const QUrl& url) {
            opened.push_back(url);
            return answer;
        });
        QSignalSpy failed(&link, &CStaticLink::openFailed);
        link.show();
        QTest::mouseClick(&link, Qt::LeftButton);
        if (c.expectOpened) {
            ASSERT_EQ(opened.size(), 1u) << c.link;
            EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(c.expectOpened))) << c.link;
        } else {
            EXPECT_TRUE(opened.empty()) << c.link;
        }
        EXPECT_EQ(failed.count(), c.failed ? 1 : 0) << c.link;
        EXPECT_EQ(link.GetTextColour(), QColor::fromRgb(c.colour)) << c.link;
    }
}

TEST(StaticLink, EnterAndSpaceOpenAsAClickDoes)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        CStaticLink link(QStringLiteral("Orvane"), QStringLiteral("https://www.orvane.example/"));
        int opened = 0;
        link.SetOpener([&opened](const QUrl&) {
            ++opened;
            return true;
        });
        link.show();
        QTest::keyClick(&link, key);
        EXPECT_EQ(opened, 1) << key;
        EXPECT_EQ(link.GetTextColour(), QColor::fromRgb(CStaticLink::kVisitedColour));
    }
}

} // namespace
