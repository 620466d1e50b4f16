#include "filler/view/help_pictures.h"

#include "filler/widgets/html_drawer.h"
#include "platform/gdi/recording_dc.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <map>

namespace {

QByteArray Png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(qRgba(0, 0, 255, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A document's help texts are admitted in the order the view meets them
// while their characters and tags fit; one that does not fit is left out
// (a later, smaller one may still fit), that is told each time, and a
// control's text held counts once however often it is asked for. Texts
// forgotten give back what they held.
TEST(HelpTexts, AreAdmittedWithinTheDocumentsBudget)
{
    CDocumentAccount documentAccount({1000, 110, 5});
    CHelpTextAccount account(documentAccount);
    int told = 0;
    account.SetLeftOutObserver([&] { ++told; });
    const QString sixty(60, u'a');
    const int owners[6] = {};
    struct Case {
        const void* owner;
        QString text;
        bool admitted;
    } const cases[] = {
        {&owners[0], sixty, true},
        {&owners[1], sixty, false}, // 120 characters
        {&owners[2], QString(30, u'b'), true}, // 90
        {&owners[0], sixty, true}, // counted once
        {&owners[3], QStringLiteral("<b>a</b>\n<i>b</i>\t"), false}, // six tags
        {&owners[4], QStringLiteral("a<<b<b>c</b>"), true}, // 102 characters; "<<" is no tag: two
        {&owners[5], QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(20).toStdString());
        EXPECT_EQ(account.Admit(c.owner, c.text), c.admitted ? c.text : QString());
    }
    EXPECT_EQ(told, 2);
    EXPECT_EQ(documentAccount.Held(CDocumentAccount::Line::HelpCharacters), 102u);
    EXPECT_EQ(documentAccount.Held(CDocumentAccount::Line::HelpTags), 2u);
    // A text left out gets in once another is let go.
    EXPECT_EQ(account.Admit(&owners[1], sixty), QString());
    account.Forget(&owners[0]);
    EXPECT_EQ(account.Admit(&owners[1], sixty), sixty);
    account.ForgetAll();
    EXPECT_EQ(documentAccount.Held(CDocumentAccount::Line::HelpCharacters), 0u);
    EXPECT_EQ(documentAccount.Held(CDocumentAccount::Line::HelpTags), 0u);
    EXPECT_EQ(CHelpTextAccount::CountTags(QStringLiteral("<<<x><y>\n\t")), 4);
}

// The pictures help texts name are decoded once and held within the pixel
// budget: what a picture's header tells is checked before it is decoded,
// a bitmap and an icon each count as what they hold, and a picture that
// does not fit is told and stays away. The drawer that takes its pictures
// from here draws within the same budget.
TEST(HelpPictures, AreHeldWithinThePixelBudget)
{
    const std::map<QString, QByteArray> members {
        {QStringLiteral("a.png"), Png(50, 50)},
        {QStringLiteral("b.png"), Png(50, 50)},
        {QStringLiteral("huge.png"), Png(1000, 1000)},
        {QStringLiteral("text.png"), QByteArray("no picture")},
    };
    std::map<QString, int> decoded;
    CHelpPictures pictures(
        [&](const QString& name) -> std::optional<QByteArray> {
            const auto found = members.find(name);
            return found == members.end() ? std::nullopt : std::optional<QByteArray>(found->second);
        },
        [&](const QByteArray& bytes) {
            for (const auto& [name, member] : members) {
                if (member == bytes) {
                    ++decoded[name];
                }
            }
            return QImage::fromData(bytes);
        },
        19000);
    int told = 0;
    pictures.SetLeftOutObserver([&] { ++told; });

    // Never decoded: more than the budget by its header.
    EXPECT_FALSE(pictures.Bitmap(QStringLiteral("huge.png")));
    EXPECT_EQ(decoded[QStringLiteral("huge.png")], 0);
    EXPECT_EQ(told, 1);
    // The picture and its bitmap: 5,000 pixels; asked again, nothing more.
    ASSERT_TRUE(pictures.Bitmap(QStringLiteral("a.png")));
    ASSERT_TRUE(pictures.Bitmap(QStringLiteral("a.png")));
    EXPECT_EQ(decoded[QStringLiteral("a.png")], 1);
    EXPECT_EQ(pictures.PixelsHeld(), 5000);
    // Its icon (colour and mask) at the size asked: 5,000 more held.
    const HICONIMAGE icon = pictures.Icon(QStringLiteral("a.png"), 20, 10);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->colour->Width(), 20);
    EXPECT_EQ(icon->colour->Height(), 10);
    EXPECT_EQ(pictures.PixelsHeld(), 10000);
    // A second picture as bitmap and icon passes the budget with its icon.
    ASSERT_TRUE(pictures.Bitmap(QStringLiteral("b.png")));
    EXPECT_EQ(pictures.PixelsHeld(), 15000);
    EXPECT_FALSE(pictures.Icon(QStringLiteral("b.png"), 0, 0));
    EXPECT_EQ(pictures.PixelsHeld(), 15000);
    EXPECT_EQ(told, 2);
    // No picture, and no member: nothing, told to nobody.
    EXPECT_FALSE(pictures.Bitmap(QStringLiteral("text.png")));
    EXPECT_FALSE(pictures.Bitmap(QStringLiteral("missing.png")));
    EXPECT_EQ(told, 2);

    CPPHtmlDrawer drawer;
    pictures.Install(drawer);
    EXPECT_EQ(drawer.PictureBudget(), 19000);
    pgdi::RecordingDC dc {400, 300, 96};
    pgdi::SIZE size {};
    drawer.Prepare(dc, u"<icon file=a.png width=4096 height=4096><bmp file=a.png>", size);
    EXPECT_EQ(drawer.ImagesLeftOut(), 2);
    EXPECT_EQ(size.cx, 1);
    drawer.Prepare(dc, u"<bmp file=a.png><icon file=a.png width=100 height=100>", size);
    EXPECT_EQ(drawer.ImagesLeftOut(), 0);
    EXPECT_EQ(size.cx, 151);
}

} // namespace
