// The budget of a document's help texts and the pictures they show.
//
// Help texts are markup (filler/widgets/html_drawer.h) that the form's
// controls hand the view's tooltip; their pictures ("bmp", "ilst", "icon")
// name package members.
//
// CHelpTextAccount admits the help texts of the controls shown, in the order
// the view meets them, while their characters and tags fit what the
// document's account has left; a text beyond it is left out (its control
// shows no help). A text is held while its control is shown and given back
// when the control goes, so that the texts of the page shown count, however
// many pages were shown before.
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

#include "filler/document/document_account.h"
#include "filler/widgets/draw_manager.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

class CPPHtmlDrawer;

// What the help pictures may take (the help texts themselves are held to
// the document's account, CDocumentAccount's help lines).
struct HelpTextBudget {
    // Pixels of the pictures held for them, and of the pictures one text
    // draws.
    std::int64_t picturePixels = std::int64_t(4) << 20;
};

class CHelpTextAccount {
public:
    // Charges the texts to `account`, which outlives this.
    explicit CHelpTextAccount(CDocumentAccount& account);

    // The text when it fits what is left (or is held already for the same
    // owner), else an empty text; the observer is told of each text left
    // out. The text is held until its owner is forgotten.
    QString Admit(const void* owner, const QString& text);
    // Gives back what an owner's text holds, or what every text holds.
    void Forget(const void* owner) { m_held.erase(owner); }
    void ForgetAll() { m_held.clear(); }
    void SetLeftOutObserver(std::function<void()> observer) { m_leftOut = std::move(observer); }
    const CDocumentAccount& Account() const { return m_account; }

    // The tags a text makes (each "<" that opens one, each line feed and
    // tab).
    static std::int64_t CountTags(const QString& text);

private:
    struct Held {
        CAccountCharge characters;
        CAccountCharge tags;
    };
    CDocumentAccount& m_account;
    std::unordered_map<const void*, Held> m_held;
    std::function<void()> m_leftOut;
};

class CHelpPictures {
public:
    // The bytes of the package member a picture name gives, or nothing.
    using MemberLookup = std::function<std::optional<QByteArray>(const QString& name)>;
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
