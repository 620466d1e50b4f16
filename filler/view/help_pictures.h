// The budget of a document's help texts and the pictures they show.
//
// Help texts are markup (filler/widgets/html_drawer.h) that the form's
// controls hand the view's tooltip; their pictures ("bmp", "ilst", "icon")
// name package members.
//
// CHelpTextAccount admits the help texts of a document, in the order the
// view meets them, while their characters and tags fit the budget; a text
// beyond it is left out (its control shows no help). A control's text is
// counted once however often the control is made.
//
// CHelpPictures decodes each picture once, keeps it while the view lives and
// hands it to the tooltip's drawer as a bitmap, or as an icon made at the
// size the markup asks. What the pictures hold together (every picture
// decoded, its bitmap and its icons at their own size) is bounded by the
// budget's pixels; a picture beyond what is left is not decoded at all (its
// header tells its size). The same number of pixels bounds what one text
// draws (CPPHtmlDrawer::SetPictureBudget).
//
// Both tell their owner when the budget leaves something out.
#pragma once

#include "filler/widgets/draw_manager.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>

class CPPHtmlDrawer;

// What a document's help texts may take together.
struct HelpTextBudget {
    // Characters of all help texts.
    std::int64_t characters = std::int64_t(512) << 10;
    // Tags of all help texts (line feeds and tabs count: they become tags).
    std::int64_t tags = 20000;
    // Pixels of the pictures held for them, and of the pictures one text
    // draws.
    std::int64_t picturePixels = std::int64_t(4) << 20;
};

class CHelpTextAccount {
public:
    explicit CHelpTextAccount(const HelpTextBudget& budget);

    // The text when it fits what is left (or was admitted before for the
    // same owner), else an empty text; `leftOut` tells the first text left
    // out.
    QString Admit(const void* owner, const QString& text);
    void SetLeftOutObserver(std::function<void()> observer) { m_leftOut = std::move(observer); }

    // The tags a text makes (each "<" that opens one, each line feed and
    // tab).
    static std::int64_t CountTags(const QString& text);

private:
    HelpTextBudget m_budget;
    std::int64_t m_characters = 0;
    std::int64_t m_tags = 0;
    std::unordered_map<const void*, bool> m_admitted;
    std::function<void()> m_leftOut;
};

class CHelpPictures {
public:
    // The bytes of the package member a picture name gives, or null.
    using MemberLookup = std::function<const QByteArray*(const QString& name)>;
    // Decodes a picture (a null image when it is none).
    using Decoder = std::function<QImage(const QByteArray& bytes)>;

    CHelpPictures(MemberLookup lookup, Decoder decode, std::int64_t pixelBudget);

    // Makes the drawer take its bitmaps and icons from here, and bounds the
    // pixels one text draws by the same budget.
    void Install(CPPHtmlDrawer& drawer);
    // Called when a picture does not fit what is left of the budget.
    void SetLeftOutObserver(std::function<void()> observer) { m_leftOut = std::move(observer); }

    // The picture as a bitmap; null when there is none or it does not fit.
    HBITMAPIMAGE Bitmap(const QString& name);
    // The picture as an icon (its colour on black where it shows, and a
    // mask, white where it is transparent) at the size asked (0 keeps the
    // picture's own side); null as for Bitmap.
    HICONIMAGE Icon(const QString& name, int width, int height);

    // The pixels the pictures hold now.
    std::int64_t PixelsHeld() const { return m_held; }

private:
    struct Picture {
        QImage image;
        HBITMAPIMAGE bitmap;
        HICONIMAGE icon;
    };
    // The decoded picture of the name; null when there is none or it did not
    // fit.
    Picture* Find(const QString& name);
    // Takes the pixels from the budget; false (and tells the owner) when they
    // do not fit.
    bool Take(std::int64_t pixels);

    MemberLookup m_lookup;
    Decoder m_decode;
    std::int64_t m_budget;
    std::int64_t m_held = 0;
    // By name; a name that gave nothing is kept as an empty picture.
    std::map<QString, Picture> m_pictures;
    std::function<void()> m_leftOut;
};
