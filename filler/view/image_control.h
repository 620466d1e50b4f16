// The image control (kind 2): a picture that is a member of the form
// package, drawn by the view stretched into the control's rectangle. Its
// source may hold placeholders filled from the page's text fields and
// comboboxes. The picture is decoded in memory from the member (with an
// allocation limit); nothing is written to or deleted from the disk, and
// source names with ".." or a root are refused.
//
// A picture is decoded at the size it is drawn at, not at its own: a copy
// of kDecodeScale times the control's page pixels (a JPEG decoder scales by
// 1/2, 1/4 or 1/8 while it decodes; other formats are scaled down as soon as
// they are read), so that a phone's photo in a small field costs what it
// shows. A draw that needs more pixels than the copy has (a large zoom, a
// printer's resolution) decodes the picture again at that size when the
// budget has room for it; otherwise the copy is stretched.
//
// Every picture goes through the program's one decoder
// (platform/gdi-qt/picture_decoder.h) with its caps: a progressive JPEG of
// too many scans, or whose coefficients would take more than a picture may,
// is refused from its header; a decode is a step of the piece of work that
// asked for it and stops mid-way past its time. A decode that may take long
// (many pixels, or few pixels passed by many scans) runs in the background
// with a clock of its own, the window's draw showing what it has meanwhile;
// paper and page images decode at once under their own clock. A picture
// refused for these caps is left out and the view is told.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/settings_table.h"
#include "filler/view/painted_control.h"

#include <QHash>
#include <QImage>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CPictureAccount;
class IControlSite;
class IControlDocument;
struct PreparedPicture;
namespace pgdi {
class Bitmap;
enum class PictureFailure;
} // namespace pgdi

// A picture drawn stretched into a rectangle (its aspect not kept), kept as
// the device bitmap it was last drawn from: a picture larger than its place
// is scaled to the place's device pixels once, not at every paint, and the
// copy is made again only when the picture or the place's size changes.
class CStretchedPicture {
public:
    CStretchedPicture();
    ~CStretchedPicture();
    CStretchedPicture(const CStretchedPicture&) = delete;
    CStretchedPicture& operator=(const CStretchedPicture&) = delete;

    void Draw(pgdi::DeviceContext& dc, const QImage& picture, const QRectF& rect);
    // Forgets the copy (the picture went).
    void Clear();

private:
    qint64 m_key = 0;
    QSize m_size;
    std::shared_ptr<pgdi::Bitmap> m_bitmap;
};

class CImageControl : public CPaintedControl {
public:
    CImageControl()
        : CPaintedControl(kControlImage)
    {
    }
    ~CImageControl() override;

    bool Init(CControlProps* props) override;
    // Loads the member named by the value; an empty value or one naming no
    // member keeps the picture loaded before.
    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override { SetValue(value); }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override { DrawPicture(dc, rect); }

    // Fills the source's placeholders (from the page's fields, then from the
    // record's values) and loads the picture; a source named by values that
    // names no member leaves no picture, and a value longer than a member's
    // name can be names none. `values`: those of the refresh of the page's
    // image controls, made with kLongestMemberName (null: looked up for this
    // control alone).
    void LoadFromSource(CPageAndRecordValues* values = nullptr);
    // Decodes picture bytes; false (and no picture) when they are no image.
    bool LoadImageFromMemory(const QByteArray& bytes);
    void ReleaseImage();
    bool IsPictureLoaded() const { return m_loaded; }
    const QImage& Picture() const { return m_picture; }
    // Nothing is drawn while the picture is being decoded. A place with
    // more device pixels than the copy held has the picture decoded again
    // for it: at once (paper, page images), or for a window's draw in the
    // background when that may take long, the copy held drawn meanwhile.
    enum class Decode { AtOnce, InBackground };
    void DrawPicture(pgdi::DeviceContext& dc, const QRectF& rect, Decode decode = Decode::AtOnce);
    // A picture that may take long to decode is decoded on a thread of its
    // own, so that the window answers meanwhile; the control is drawn again
    // when it is there.
    bool IsDecoding() const { return m_decoding != nullptr; }
    // Waits for the picture being decoded (paper and page images show it).
    void FinishDecoding();
    // Output from the event loop waits for its pictures without blocking
    // the window: before a page is drawn onto dc, each picture is decoded
    // for its place there as DrawPicture would, in the background where
    // that may take long (once the picture itself is there: call again
    // until IsDecoding() answers false), and the draw then finds it.
    void StartDecodingForPlace(pgdi::DeviceContext& dc, const QRectF& rect);

    // The most bytes a decoded picture may take.
    static constexpr int kAllocationLimitMiB = 256;
    // Pictures whose decode passes at least this many pixels (a
    // progressive JPEG passes its pixels once for each scan) are decoded in
    // the background.
    static constexpr qint64 kBackgroundPixels = 4'000'000;
    // The CPU time a decode in the background may take, past which the
    // picture is left out: three times a piece of work on the window's
    // thread, as reading a package.
    static std::chrono::milliseconds BackgroundDecodeLimit();
    // Sets it (tests; a limit below zero restores the default).
    static void SetBackgroundDecodeLimit(std::chrono::milliseconds limit);
    // Tests: what every decode in the background runs first, on the pool's
    // thread, given its cancel flag (a test holds the decode there until it
    // lets it go or the decode is cancelled); none when empty.
    using DecodeHold = std::function<void(const std::atomic<bool>& cancel)>;
    static void SetBackgroundDecodeHold(DecodeHold hold);
    // The copy decoded is this many times the control's page pixels on each
    // side (a zoom of 200 %, or about 200 dots an inch on paper).
    static constexpr int kDecodeScale = 2;

private:
    struct Decoding;
    // Decodes the picture prepared on a pool thread; `forPlace`: a larger
    // copy of the picture shown.
    void StartDecoding(PreparedPicture prepared, bool forPlace);
    // Shows the picture decoded in the background.
    void TakeDecoded();
    // Lets a decoding go on without the control (stopped at its next step).
    void AbandonDecoding();
    // Stops the decoding and waits until its thread has let it go.
    void CancelDecoding();
    // The member being shown could not be: its key and identity stay, so
    // that it is not read again under the same name; its bytes go.
    void LeaveOut();
    // Where the picture itself is why it could not be shown (a failure past
    // the decoder's caps or no picture: for good; past the time of its
    // work, `timeLimit`: for works of no longer a limit, the largest for
    // good), the document's
    // account keeps its member left out (CPictureAccount::NoteMemberLeftOut),
    // for every control made later as well.
    void NoteMemberLeftOut(pgdi::PictureFailure failure, std::chrono::nanoseconds timeLimit);
    // Decodes the member shown again for a place of that many device
    // pixels, when it has more pixels than the copy held and the budget
    // has room for them.
    void DecodeForPlace(const QSize& place, Decode decode);
    // The device pixels of a rectangle of dc's logical units.
    static QSize PlaceOn(pgdi::DeviceContext& dc, const QRectF& rect);

    QImage m_picture;
    bool m_loaded = false;
    // The key of the package member the picture was decoded from, what
    // the document knows the member by (PackageFileIdentity), and its bytes
    // then: the control's own, held while it shows or decodes the picture
    // and let go with it. A member left out (past the budgets, or no
    // picture) keeps its key and identity, without its bytes.
    QString m_memberKey;
    QByteArray m_memberIdentity;
    QByteArray m_memberBytes;
    bool m_leftOut = false;
    // The picture's own size, as its header states, and the largest place
    // the budget had no room to decode it for.
    QSize m_sourceSize;
    QSize m_tooLargePlace;
    // The place a larger copy is being decoded for.
    QSize m_wantedPlace;
    mutable CStretchedPicture m_drawn;
    std::shared_ptr<Decoding> m_decoding;
};

// The longest name a package's member can have.
inline constexpr qsizetype kLongestMemberName = 0xFFFF;

// Whether a member name from a form stays inside the package: no "..",
// no root, no drive letter.
bool IsSafeMemberName(const QString& name);

// The key of the member of the document's package named by a form's text
// (trimmed, under either separator); empty for no name or an unsafe one.
QString PictureMemberKey(IControlDocument& document, const QString& name);
// Why a picture's member gave no bytes (ReadPictureMember).
enum class PictureMemberFailure {
    None,
    NotRead, // no member under the key, or it cannot be read
    OutOfProportion, // it holds far more than its picture can use
    PastTime, // the piece of work passed its limit while it was read
    LeftOutBefore, // left out before (CPictureAccount::NoteMemberLeftOut), not read
    NotAPicture, // its first bytes are of no kind of picture the program reads
    TooManyPixels, // the size its header states passes the pixels a picture may have
};
// Each byte of a picture's member beyond this many a pixel of the picture its
// header states (twice the most a format stores a pixel in, sixteen bits of
// four channels) counts against IControlDocument::PictureMemberExtraBytes.
inline constexpr qint64 kPictureMemberBytesPerPixel = 16;
// The bytes of the picture member under the key (told as `name`), read for a
// decode, the caller's own: in pieces as it is inflated, each piece a step
// of the thread's piece of work weighted by its bytes (the work's clock is
// charged, and where the work gives the window its turns, they come), the
// bytes gathered in memory. A member whose size (as its package states it,
// or as read so far) passes what its picture can use, kPictureMemberBytesPerPixel
// of the size its header states and PictureMemberExtraBytes besides, is not
// read further, and the account is told. So is a member whose first bytes
// are of no kind of picture the program reads (pgdi::PictureKindOf: an SVG
// or a compressed one named ".png" is not read past them), and one whose
// header states more pixels than a picture may have (CPictureAccount's
// MaxPixels, else IControlDocument::MaxPicturePixels): both are left out for
// good, once (CPictureAccount::NoteMemberLeftOut). Nothing, with the reason,
// when no bytes came.
std::optional<QByteArray> ReadPictureMember(IControlDocument& document, const QString& key, const QString& name,
    CPictureAccount* account, PictureMemberFailure* failure = nullptr);
// The bytes of the member a form's text names (ReadPictureMember), or
// nothing: none, an unsafe name, or a member refused.
std::optional<QByteArray> FindPictureMember(
    IControlDocument& document, const QString& name, CPictureAccount* account, PictureMemberFailure* failure = nullptr);
// Whether the document's package has that member, nothing read.
bool HasPictureMember(IControlDocument& document, const QString& name);

// Whether an image's source names its picture by values ("${value:...}"):
// the member it names is known only once the values fill it in.
bool NamesPictureByValue(const QString& source);

// The pictures' line of a document's account (CDocumentAccount's
// PicturePixels) as the view takes from it: the pixels that the pictures of
// one document may hold decoded at once, whatever decodes them (image and
// button controls, help texts). A picture is counted with the pixels of the
// copy decoded, from its header before anything is decoded, while any copy
// of it lives; one that would take the document past its limit is not
// decoded and shows its placeholder, and the view is told. The charge goes
// with the picture's last copy (a page left, a control gone, a value
// replaced), whichever thread lets it go.
class CPictureAccount {
public:
    // Takes from `account`, which outlives this.
    explicit CPictureAccount(CDocumentAccount& account);
    // A charge of the pixels of a picture about to be decoded; one that did
    // not fit, taking nothing, when fewer are left (counted and told).
    CAccountCharge Take(qint64 pixels);
    qint64 Held() const;
    qint64 Limit() const;
    qint64 Left() const { return std::max<qint64>(Limit() - Held(), 0); }
    // The number of pictures refused so far.
    qint64 Refused() const { return m_refused; }
    // Called at every refusal.
    void SetRefusedHandler(std::function<void()> handler) { m_onRefused = std::move(handler); }

    // A picture past the decoder's caps (its time, its memory, its scans)
    // was left out: the same bytes are not decoded again for the document
    // (PreparePicture refuses them at once, as it does the bytes of a
    // picture that cannot be decoded). Called on the window's thread.
    void NoteNotDecoded(const QByteArray& bytes);
    bool NotDecodedBefore(const QByteArray& bytes) const;
    qint64 NotDecoded() const { return m_notDecoded; }
    void SetNotDecodedHandler(std::function<void()> handler) { m_onNotDecoded = std::move(handler); }

    // A picture's member was left out for what reading or decoding it
    // takes: its read or its decode passed the time of its work (`limit`,
    // that work's limit), or its picture passed the decoder's caps or is
    // none (`limit` the largest: whatever the time). As long as the same member
    // (its identity, PackageFileIdentity) stands under the key, it is not
    // read again by a work whose limit is no longer: a longer one (the
    // setting raised) reads it again. Called on the window's thread.
    void NoteMemberLeftOut(const QString& key, const QByteArray& identity, std::chrono::nanoseconds limit);
    bool MemberLeftOut(const QString& key, const QByteArray& identity) const;
    // The members so noted.
    qint64 MembersLeftOut() const { return qint64(m_membersLeftOut.size()); }

    // A picture that cannot be decoded at all (damaged, or of a kind or a
    // depth no decoder here reads) was left out. Called on the window's
    // thread.
    void NoteUndecodable(const QByteArray& bytes);
    qint64 Undecodable() const { return m_undecodable; }
    void SetUndecodableHandler(std::function<void()> handler) { m_onUndecodable = std::move(handler); }

    // The account's note of a decode that failed: past the caps, or no
    // picture it can decode (nothing for a cancelled one).
    void NoteFailure(const QByteArray& bytes, pgdi::PictureFailure failure);

    // The pixels one picture may have, as its header states them
    // (IControlDocument::MaxPicturePixels); one with more is refused before
    // anything of it is decoded (PreparePicture), its size told to the
    // handler. Called on the window's thread.
    void SetMaxPixels(qint64 pixels) { m_maxPixels = pixels; }
    qint64 MaxPixels() const { return m_maxPixels; }
    void NoteTooManyPixels(const QByteArray& bytes, QSize size);
    qint64 TooManyPixels() const { return m_tooManyPixels; }
    void SetTooManyPixelsHandler(std::function<void(QSize size)> handler) { m_onTooManyPixels = std::move(handler); }

    // A picture's member is of no kind of picture the program reads
    // (ReadPictureMember): its name. Called on the window's thread.
    void NoteNotAPicture(const QString& member);
    qint64 NotAPicture() const { return m_notAPicture; }
    void SetNotAPictureHandler(std::function<void(const QString& member)> handler)
    {
        m_onNotAPicture = std::move(handler);
    }

    // A picture's member held far more than its picture can use
    // (ReadPictureMember) and was left out: its name, the bytes it holds,
    // the size its picture's header states. Called on the window's thread.
    void NoteOutOfProportion(const QString& member, qint64 bytes, QSize size);
    qint64 OutOfProportion() const { return m_outOfProportion; }
    void SetOutOfProportionHandler(std::function<void(const QString& member, qint64 bytes, QSize size)> handler)
    {
        m_onOutOfProportion = std::move(handler);
    }

private:
    void Remember(const QByteArray& bytes);

    CDocumentAccount& m_account;
    qint64 m_refused = 0;
    qint64 m_notDecoded = 0;
    // The pictures left out so, by their size and digest (the first few
    // hundred): their bytes are not kept.
    std::vector<std::pair<qsizetype, QByteArray>> m_notDecodedPictures;
    std::function<void()> m_onRefused;
    std::function<void()> m_onNotDecoded;
    qint64 m_undecodable = 0;
    std::function<void()> m_onUndecodable;
    qint64 m_maxPixels = settings::kMaxPicturePixels.number;
    qint64 m_tooManyPixels = 0;
    std::function<void(QSize size)> m_onTooManyPixels;
    qint64 m_notAPicture = 0;
    std::function<void(const QString&)> m_onNotAPicture;
    qint64 m_outOfProportion = 0;
    std::function<void(const QString&, qint64, QSize)> m_onOutOfProportion;
    struct LeftOutMember {
        QByteArray identity;
        // The largest: whatever the time.
        std::chrono::nanoseconds limit {0};
    };
    QHash<QString, LeftOutMember> m_membersLeftOut;
};

// A picture whose header was read and whose pixels were taken from the
// budgets (see DecodePicture), ready to be decoded on any thread; null bytes
// when there is nothing to decode. The pixels taken go back when it goes
// undecoded.
struct PreparedPicture {
    QByteArray bytes;
    QSize reduced; // when valid, the size of the copy to decode
    QSize source; // as its header states
    qint64 pixels = 0; // as its header states
    qint64 work = 0; // the pixels its decode passes (see kBackgroundPixels)
    CAccountCharge charge; // the copy's pixels, in the document's account
    // The decoder's working memory (a progressive JPEG's coefficients), as
    // pixels of four bytes, held in the document's account while it
    // decodes.
    CAccountCharge working;
    // No bytes to decode for the picture itself: past the decoder's caps,
    // or no picture it can decode (not where a budget had no room, which
    // may come later).
    bool refused = false;

    PreparedPicture() = default;
    PreparedPicture(PreparedPicture&&) = default;
    PreparedPicture& operator=(PreparedPicture&&) = delete;
};
// `drawnAt`, when valid, is the most pixels the picture is drawn at: a
// larger picture is decoded as a copy of that size, and the document's
// account is charged the copy's pixels.
// A picture past the decoder's caps is not prepared (the account is told).
PreparedPicture PreparePicture(const QByteArray& bytes, CPictureAccount* account, QSize drawnAt = QSize());
// Decodes within the decoder's caps, as a step of the thread's piece of
// work; `failure`, when given, tells why nothing came; `cancel`, when set,
// stops it.
QImage DecodePreparedPicture(
    PreparedPicture prepared, pgdi::PictureFailure* failure = nullptr, const std::atomic<bool>* cancel = nullptr);

// A picture decoded from bytes in memory within the allocation limit (a
// null image when they are none), counted in the picture budget while any
// copy of it lives. A picture that would take the pictures held past the
// budget is decoded as a reduced copy that fits what is left (a line in the
// log says so), or not at all (its placeholder shows) when too little is
// left. With a document's account, a picture past what its pictures' line
// has left is not decoded either, and one past the decoder's caps is told.
QImage DecodePicture(const QByteArray& bytes, CPictureAccount* account = nullptr);

// The memory budget of the decoded pictures the program holds at once (the
// settings' "Pictures/MaxHeldMiB"; set by the shell at start).
void SetPictureMemoryBudget(qint64 bytes);
struct PictureMemory {
    qint64 budget = 0;
    qint64 held = 0; // decoded pixels of the pictures alive now
    qint64 reduced = 0; // pictures decoded as reduced copies
    qint64 refused = 0; // pictures not decoded for the budget
};
PictureMemory GetPictureMemory();

// Registers the image control with the control factory.
void RegisterImageControl();
