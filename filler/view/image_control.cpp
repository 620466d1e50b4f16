#include "filler/view/image_control.h"

#include "filler/document/package_archive.h"
#include "filler/model/control_kinds.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "filler/view/picture_pool.h"
#include "filler/view/view_host.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi-qt/picture_decoder.h"
#include "platform/gdi-qt/qt_dc.h"

#include <QCoreApplication>
#include <QCryptographicHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

bool IsSafeMemberName(const QString& name)
{
    QString n = name;
    n.replace(u'\\', u'/');
    if (n.startsWith(u'/') || (n.size() >= 2 && n[1] == u':')) {
        return false;
    }
    for (const QString& part : n.split(u'/')) {
        if (part == u"..") {
            return false;
        }
    }
    return true;
}

bool CImageControl::Init(CControlProps* props)
{
    if (!CPaintedControl::Init(props)) {
        return false;
    }
    CreatePassThroughWindow();
    LoadFromSource();
    return true;
}

void CImageControl::LoadFromSource(CPageAndRecordValues* values)
{
    const auto* props = dynamic_cast<const CImageControlProps*>(GetProps());
    IControlSite* site = GetSite();
    if (!props || !site) {
        return;
    }
    QString source = props->GetTitle();
    if (!NamesPictureByValue(source)) {
        SetValue(source);
        return;
    }
    // One walk over the name; a value put in is not expanded again. A name
    // longer than a member's can be names none.
    std::optional<CPageAndRecordValues> own;
    if (values == nullptr) {
        values = &own.emplace(*site, kLongestMemberName);
    }
    source = values->Expand(source, kLongestMemberName);
    // A picture named by the record's values is that record's: a record
    // whose name finds no member shows none, never the one before.
    if (source.trimmed().isEmpty() || source.contains(u"${value:") || !HasPictureMember(site->Document(), source)) {
        if (m_loaded || m_decoding) {
            ReleaseImage();
            site->RequestRedraw(4);
        }
        return;
    }
    SetValue(source);
}

bool NamesPictureByValue(const QString& source)
{
    return source.contains(u"${value:");
}

QString PictureMemberKey(IControlDocument& document, const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || !IsSafeMemberName(name)) {
        return QString();
    }
    // Either separator and any case find the member (MemberNameKey).
    return document.GetWorkFolder() + name;
}

namespace {

std::span<const std::uint8_t> BytesOf(const QByteArray& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), size_t(bytes.size())};
}

} // namespace

std::optional<QByteArray> ReadPictureMember(IControlDocument& document, const QString& key, const QString& name,
    CPictureAccount* account, PictureMemberFailure* failure)
{
    const auto fail = [failure](PictureMemberFailure why) {
        if (failure) {
            *failure = why;
        }
        return std::nullopt;
    };
    fail(PictureMemberFailure::None);
    if (key.isEmpty()) {
        return fail(PictureMemberFailure::NotRead);
    }
    // A member left out before for what it takes is not read again (nor
    // told again).
    const std::optional<QByteArray> identity = account ? document.PackageFileIdentity(key) : std::nullopt;
    if (identity && account->MemberLeftOut(key, *identity)) {
        return fail(PictureMemberFailure::LeftOutBefore);
    }
    const qint64 extra = std::max<qint64>(document.PictureMemberExtraBytes(), 0);
    QByteArray bytes;
    // The picture's size, once the bytes read state it, and the most bytes
    // its member may then hold. Where the bytes are of a kind that states
    // no size in its first bytes, the header is looked for again each time
    // the bytes read have doubled.
    QSize size;
    qint64 most = -1;
    qsizetype nextLook = 0;
    qint64 stated = 0;
    // The bytes state no size where a PNG or a JPEG does: their header is
    // looked for as the decoder reads it.
    bool stateless = false;
    // Whether the first bytes were looked at for the picture's kind.
    bool kindKnown = false;
    const qint64 maxPixels = account ? account->MaxPixels() : document.MaxPicturePixels();
    PictureMemberFailure why = PictureMemberFailure::None;
    const bool read = document.StreamPackageFile(key, [&](QByteArrayView piece, qint64 whole) {
        stated = whole;
        // Inflating a KiB costs about an ordinary step.
        if (!pclock::WorkStep(std::uint32_t(std::min<qsizetype>(piece.size() / 1024 + 1, qsizetype(1) << 20)))) {
            why = PictureMemberFailure::PastTime;
            return false;
        }
        bytes.append(piece);
        // The kind is told by the first bytes: no more of a member of
        // another kind is read (a compressed SVG is not inflated).
        if (!kindKnown && (bytes.size() >= qsizetype(pgdi::kPictureKindBytes) || bytes.size() >= whole)) {
            kindKnown = true;
            if (pgdi::PictureKindOf(BytesOf(bytes)) == pgdi::PictureKind::None) {
                why = PictureMemberFailure::NotAPicture;
                return false;
            }
        }
        const auto know = [&](QSize picture) {
            size = picture;
            // A side a header states is bounded, so that the product stays
            // far inside its type.
            const qint64 pixels = qint64(std::min(size.width(), 1 << 20)) * std::min(size.height(), 1 << 20);
            most = extra + kPictureMemberBytesPerPixel * pixels;
            if (whole <= most) {
                // The rest goes where it stays.
                bytes.reserve(qsizetype(whole));
            }
        };
        if (most < 0 && !stateless) {
            // A PNG's size stands in its first chunk, a JPEG's in its frame
            // header after segments that hold none of its pixels: what
            // comes before a frame header is all beside the pixels.
            const pgdi::StatedPictureSize statement = pgdi::ReadStatedPictureSize(BytesOf(bytes));
            if (statement.answer == pgdi::StatedPictureSize::Stated) {
                know(statement.size);
            } else if (statement.answer == pgdi::StatedPictureSize::NotStated) {
                stateless = true;
            } else if (statement.before > extra) {
                why = PictureMemberFailure::OutOfProportion;
                return false;
            }
        }
        if (most < 0 && stateless && bytes.size() >= nextLook) {
            pgdi::PictureHeader header;
            if (pgdi::ReadPictureHeader(BytesOf(bytes), header)
                || (header.failure == pgdi::PictureFailure::TooLarge && header.size.isValid())) {
                know(header.size);
            } else {
                nextLook = bytes.size() * 2;
            }
        }
        // More pixels than a picture may have: the rest is not read.
        if (most >= 0 && qint64(size.width()) * size.height() > maxPixels) {
            why = PictureMemberFailure::TooManyPixels;
            return false;
        }
        if (most >= 0 && std::max<qint64>(whole, bytes.size()) > most) {
            why = PictureMemberFailure::OutOfProportion;
            return false;
        }
        return true;
    });
    if (read) {
        return bytes;
    }
    if (why == PictureMemberFailure::NotAPicture || why == PictureMemberFailure::TooManyPixels) {
        if (why == PictureMemberFailure::NotAPicture) {
            qWarning("picture member '%s' is not a picture this program reads: left out", qUtf8Printable(name));
        } else {
            qWarning("picture member '%s' has %d x %d pixels, more than the %lld pixels a picture may have (setting "
                     "%s): left out",
                qUtf8Printable(name), size.width(), size.height(), static_cast<long long>(maxPixels),
                settings::kMaxPicturePixels.key);
        }
        if (account) {
            // Whatever the time: not read again, nor told again.
            if (identity) {
                account->NoteMemberLeftOut(key, *identity, std::chrono::nanoseconds::max());
            }
            if (why == PictureMemberFailure::NotAPicture) {
                account->NoteNotAPicture(name);
            } else {
                account->NoteTooManyPixels(QByteArray(), size);
            }
        }
        return fail(why);
    }
    if (why == PictureMemberFailure::OutOfProportion && !size.isValid()) {
        qWarning("picture member '%s' holds more than %lld MiB before its picture begins (setting %s): left out",
            qUtf8Printable(name), static_cast<long long>(extra >> 20), settings::kPictureMemberExtraMiB.key);
        if (account) {
            account->NoteOutOfProportion(name, std::max<qint64>(stated, bytes.size()), size);
        }
        return fail(why);
    }
    if (why == PictureMemberFailure::OutOfProportion) {
        qWarning("picture member '%s' holds %lld bytes, more than a picture of %d x %d pixels can use (%lld bytes "
                 "a pixel and %lld MiB besides, setting %s): left out",
            qUtf8Printable(name), static_cast<long long>(std::max<qint64>(stated, bytes.size())), size.width(),
            size.height(), static_cast<long long>(kPictureMemberBytesPerPixel), static_cast<long long>(extra >> 20),
            settings::kPictureMemberExtraMiB.key);
        if (account) {
            account->NoteOutOfProportion(name, std::max<qint64>(stated, bytes.size()), size);
        }
        return fail(why);
    }
    if (why == PictureMemberFailure::PastTime) {
        qWarning("picture member '%s' was not read whole within its work's time: left out", qUtf8Printable(name));
        if (account && identity) {
            account->NoteMemberLeftOut(key, *identity, pclock::WorkLimit());
            account->NoteNotDecoded(QByteArray());
        }
        return fail(why);
    }
    return fail(PictureMemberFailure::NotRead);
}

std::optional<QByteArray> FindPictureMember(
    IControlDocument& document, const QString& text, CPictureAccount* account, PictureMemberFailure* failure)
{
    return ReadPictureMember(document, PictureMemberKey(document, text), text.trimmed(), account, failure);
}

bool HasPictureMember(IControlDocument& document, const QString& text)
{
    const QString key = PictureMemberKey(document, text);
    return !key.isEmpty() && document.HasPackageFile(key);
}

namespace {

constexpr qint64 kDefaultPictureBudget = qint64(512) << 20;
// Below this much left, a picture is not worth a reduced copy.
constexpr qint64 kSmallestReducedPicture = qint64(1) << 20;

std::atomic<qint64> g_pictureBudget {kDefaultPictureBudget};
std::atomic<qint64> g_picturesHeld {0};
std::atomic<qint64> g_picturesReduced {0};
std::atomic<qint64> g_picturesRefused {0};
// The background decodes' limit in milliseconds; below zero: the default.
std::atomic<long long> g_backgroundDecodeMs {-1};
std::mutex g_decodeHoldLock;
CImageControl::DecodeHold g_decodeHold;

CImageControl::DecodeHold BackgroundDecodeHold()
{
    const std::lock_guard lock(g_decodeHoldLock);
    return g_decodeHold;
}

// What a picture left out is known by: its size and digest.
std::pair<qsizetype, QByteArray> PictureIdentity(const QByteArray& bytes)
{
    return {bytes.size(), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)};
}

const char* FailureText(pgdi::PictureFailure failure)
{
    switch (failure) {
    case pgdi::PictureFailure::TooLarge:
        return "needs more memory than a picture may take";
    case pgdi::PictureFailure::TooManyScans:
        return "has more progressive scans than a picture may have";
    case pgdi::PictureFailure::PastTime:
        return "took longer to decode than its work may take";
    default:
        return "is no picture";
    }
}

} // namespace

std::chrono::milliseconds CImageControl::BackgroundDecodeLimit()
{
    const long long set = g_backgroundDecodeMs.load();
    return set >= 0 ? std::chrono::milliseconds(set) : 3 * pclock::kDefaultWorkLimit;
}

void CImageControl::SetBackgroundDecodeLimit(std::chrono::milliseconds limit)
{
    g_backgroundDecodeMs.store(limit.count() >= 0 ? limit.count() : -1);
}

void CImageControl::SetBackgroundDecodeHold(DecodeHold hold)
{
    const std::lock_guard lock(g_decodeHoldLock);
    g_decodeHold = std::move(hold);
}

CPictureAccount::CPictureAccount(CDocumentAccount& account)
    : m_account(account)
{
}

CAccountCharge CPictureAccount::Take(qint64 pixels)
{
    CAccountCharge charge
        = m_account.Take(CDocumentAccount::Line::PicturePixels, std::uint64_t(std::max<qint64>(pixels, 0)));
    if (!charge) {
        ++m_refused;
        if (m_onRefused) {
            m_onRefused();
        }
    }
    return charge;
}

void CPictureAccount::Remember(const QByteArray& bytes)
{
    constexpr size_t kMostRemembered = 256;
    if (bytes.isEmpty() || m_notDecodedPictures.size() >= kMostRemembered) {
        return;
    }
    // The digest is taken once (a large member costs a second for it).
    std::pair<qsizetype, QByteArray> identity = PictureIdentity(bytes);
    if (std::find(m_notDecodedPictures.begin(), m_notDecodedPictures.end(), identity) == m_notDecodedPictures.end()) {
        m_notDecodedPictures.push_back(std::move(identity));
    }
}

void CPictureAccount::NoteNotDecoded(const QByteArray& bytes)
{
    Remember(bytes);
    ++m_notDecoded;
    if (m_onNotDecoded) {
        m_onNotDecoded();
    }
}

void CPictureAccount::NoteUndecodable(const QByteArray& bytes)
{
    Remember(bytes);
    ++m_undecodable;
    if (m_onUndecodable) {
        m_onUndecodable();
    }
}

void CPictureAccount::NoteFailure(const QByteArray& bytes, pgdi::PictureFailure failure)
{
    if (pgdi::PastCaps(failure)) {
        NoteNotDecoded(bytes);
    } else if (failure == pgdi::PictureFailure::NotAPicture && !bytes.isEmpty()) {
        NoteUndecodable(bytes);
    }
}

void CPictureAccount::NoteTooManyPixels(const QByteArray& bytes, QSize size)
{
    Remember(bytes);
    ++m_tooManyPixels;
    if (m_onTooManyPixels) {
        m_onTooManyPixels(size);
    }
}

void CPictureAccount::NoteNotAPicture(const QString& member)
{
    ++m_notAPicture;
    if (m_onNotAPicture) {
        m_onNotAPicture(member);
    }
}

void CPictureAccount::NoteOutOfProportion(const QString& member, qint64 bytes, QSize size)
{
    ++m_outOfProportion;
    if (m_onOutOfProportion) {
        m_onOutOfProportion(member, bytes, size);
    }
}

void CPictureAccount::NoteMemberLeftOut(const QString& key, const QByteArray& identity, std::chrono::nanoseconds limit)
{
    m_membersLeftOut.insert(key, LeftOutMember {identity, limit});
}

bool CPictureAccount::MemberLeftOut(const QString& key, const QByteArray& identity) const
{
    const auto found = m_membersLeftOut.constFind(key);
    if (found == m_membersLeftOut.cend() || found->identity != identity) {
        return false;
    }
    if (found->limit == std::chrono::nanoseconds::max()) {
        return true;
    }
    // A work without a clock, or with a longer one than the work that left
    // it out, tries again.
    const std::chrono::nanoseconds limit = pclock::WorkLimit();
    return limit.count() > 0 && limit <= found->limit;
}

bool CPictureAccount::NotDecodedBefore(const QByteArray& bytes) const
{
    if (bytes.isEmpty() || m_notDecodedPictures.empty()) {
        return false;
    }
    // The digest only for a picture of a size left out before (a large
    // member costs a second for it).
    if (std::none_of(m_notDecodedPictures.begin(), m_notDecodedPictures.end(),
            [&bytes](const auto& known) { return known.first == bytes.size(); })) {
        return false;
    }
    const std::pair<qsizetype, QByteArray> identity = PictureIdentity(bytes);
    return std::find(m_notDecodedPictures.begin(), m_notDecodedPictures.end(), identity) != m_notDecodedPictures.end();
}

qint64 CPictureAccount::Held() const
{
    return qint64(m_account.Held(CDocumentAccount::Line::PicturePixels));
}

qint64 CPictureAccount::Limit() const
{
    return qint64(m_account.Limit(CDocumentAccount::Line::PicturePixels));
}

namespace {

// A decoded picture's pixels with what they are counted in: the process's
// held bytes and, where there is one, a document's account.
struct CountedPicture {
    QImage pixels;
    CAccountCharge charge;
};

// Ends the counts of a picture when the last copy of it goes.
void ReleaseCountedPicture(void* info)
{
    auto* counted = static_cast<CountedPicture*>(info);
    g_picturesHeld.fetch_sub(counted->pixels.sizeInBytes());
    delete counted;
}

} // namespace

void SetPictureMemoryBudget(qint64 bytes)
{
    g_pictureBudget.store(bytes > 0 ? bytes : kDefaultPictureBudget);
}

PictureMemory GetPictureMemory()
{
    return {g_pictureBudget.load(), g_picturesHeld.load(), g_picturesReduced.load(), g_picturesRefused.load()};
}

PreparedPicture PreparePicture(const QByteArray& bytes, CPictureAccount* account, QSize drawnAt)
{
    PreparedPicture prepared;
    if (account && account->NotDecodedBefore(bytes)) {
        // Left out before, and said so.
        prepared.refused = true;
        return prepared;
    }
    // What the picture takes decoded (4 bytes a pixel) and what its decoder
    // needs, told by its header before anything is decoded.
    pgdi::PictureHeader header;
    const bool known = pgdi::ReadPictureHeader(BytesOf(bytes), header);
    const QSize size = known ? header.size : QSize();
    if (!known && header.failure == pgdi::PictureFailure::TooLarge) {
        qWarning("picture of %d x %d pixels is wider or higher than the %d pixels a picture may be: left out",
            header.size.width(), header.size.height(), pgdi::PictureCaps::kMaxSide);
        if (account) {
            account->NoteNotDecoded(bytes);
        }
        prepared.refused = true;
        return prepared;
    }
    if (!known
        && (header.failure == pgdi::PictureFailure::PastTime || header.failure == pgdi::PictureFailure::Cancelled)) {
        // Its header was not read within the time of the work at hand: it
        // is no damaged picture.
        qWarning("picture of %lld bytes: its header was not read within its work's time: left out",
            static_cast<long long>(bytes.size()));
        return prepared;
    }
    if (!known) {
        // Its header cannot be read: it cannot be decoded either (a
        // damaged file, a JPEG of 12 bits a sample, or bytes of no kind
        // of picture read here, which no decoder is given).
        qWarning("picture of %lld bytes cannot be decoded: left out", static_cast<long long>(bytes.size()));
        if (account) {
            account->NoteUndecodable(bytes);
        }
        prepared.refused = true;
        return prepared;
    }
    if (known) {
        // More pixels than a picture may have: refused from its header,
        // before its decoder inflates any of its rows.
        const qint64 maxPixels = account ? account->MaxPixels() : settings::kMaxPicturePixels.number;
        if (qint64(size.width()) * size.height() > maxPixels) {
            qWarning("picture of %d x %d pixels has more than the %lld pixels a picture may have (setting %s): left "
                     "out",
                size.width(), size.height(), static_cast<long long>(maxPixels), settings::kMaxPicturePixels.key);
            if (account) {
                account->NoteTooManyPixels(bytes, size);
            }
            prepared.refused = true;
            return prepared;
        }
        // Past the decoder's caps: refused before anything is spent.
        const pgdi::PictureCaps caps;
        const pgdi::PictureFailure failure = header.progressive && header.scans > caps.maxScans
            ? pgdi::PictureFailure::TooManyScans
            : header.workingBytes > (qint64(CImageControl::kAllocationLimitMiB) << 20) ? pgdi::PictureFailure::TooLarge
                                                                                       : pgdi::PictureFailure::None;
        if (failure != pgdi::PictureFailure::None) {
            qWarning("picture of %d x %d pixels %s: left out", size.width(), size.height(), FailureText(failure));
            if (account) {
                account->NoteNotDecoded(bytes);
            }
            prepared.refused = true;
            return prepared;
        }
    }
    // A picture larger than it is drawn is decoded at the size drawn.
    QSize decoded = size;
    if (known && drawnAt.isValid() && !drawnAt.isEmpty()
        && (size.width() > drawnAt.width() || size.height() > drawnAt.height())) {
        decoded = size.boundedTo(drawnAt);
        prepared.reduced = decoded;
    }
    // The document is charged the pixels of the copy it will hold. A
    // picture whose header tells no size is counted as one that fills what
    // the document has left.
    const qint64 pixels = known ? qint64(decoded.width()) * decoded.height() : (account ? account->Left() : 0);
    if (account) {
        prepared.charge = account->Take(pixels);
        // The coefficients a progressive JPEG keeps while it decodes count
        // as well, for as long as it decodes.
        if (prepared.charge && header.workingBytes >= (qint64(1) << 20)) {
            prepared.working = account->Take((header.workingBytes + 3) / 4);
            if (!prepared.working) {
                prepared.charge.Reset();
            }
        }
        if (!prepared.charge) {
            qWarning("picture of %d x %d pixels is past the %lld million pixels left of its document's budget of "
                     "%lld million (setting Pictures/MaxDocumentMegapixels): shown as its placeholder",
                decoded.width(), decoded.height(), static_cast<long long>(account->Left() / 1000000),
                static_cast<long long>(account->Limit() / 1000000));
            return prepared;
        }
    }
    prepared.bytes = bytes;
    prepared.source = known ? size : QSize();
    prepared.pixels = known ? qint64(size.width()) * size.height() : pixels;
    prepared.work = known ? header.workPixels : prepared.pixels;
    if (known) {
        const qint64 needed = qint64(decoded.width()) * decoded.height() * 4;
        const qint64 left = g_pictureBudget.load() - g_picturesHeld.load();
        const qint64 oneMost = qint64(CImageControl::kAllocationLimitMiB) << 20;
        if (needed > std::min(left, oneMost)) {
            // The largest copy with the same proportions that fits in a
            // quarter of what is left (so that later pictures still fit),
            // and of what one picture may take.
            const qint64 target = std::min(left, oneMost) / 4;
            if (target < kSmallestReducedPicture) {
                g_picturesRefused.fetch_add(1);
                qWarning("picture of %d x %d pixels needs %lld MB, more than the %lld MB left of the budget of "
                         "%lld MB for the pictures held at once: shown as its placeholder",
                    decoded.width(), decoded.height(), static_cast<long long>(needed >> 20),
                    static_cast<long long>(std::max<qint64>(left, 0) >> 20),
                    static_cast<long long>(g_pictureBudget.load() >> 20));
                return PreparedPicture();
            }
            const double scale = std::sqrt(double(target) / double(needed));
            prepared.reduced
                = QSize(std::max(1, int(decoded.width() * scale)), std::max(1, int(decoded.height() * scale)));
            g_picturesReduced.fetch_add(1);
            qWarning("picture of %d x %d pixels needs %lld MB, more than the %lld MB left of the budget of %lld MB "
                     "for the pictures held at once or the %d MB one picture may take: shown from a copy of %d x %d "
                     "pixels",
                decoded.width(), decoded.height(), static_cast<long long>(needed >> 20),
                static_cast<long long>(std::max<qint64>(left, 0) >> 20),
                static_cast<long long>(g_pictureBudget.load() >> 20), CImageControl::kAllocationLimitMiB,
                prepared.reduced.width(), prepared.reduced.height());
        }
    }
    return prepared;
}

QImage DecodePreparedPicture(PreparedPicture prepared, pgdi::PictureFailure* failure, const std::atomic<bool>* cancel)
{
    if (failure) {
        *failure = pgdi::PictureFailure::None;
    }
    if (prepared.bytes.isNull()) {
        return QImage();
    }
    pgdi::PictureCaps caps;
    caps.maxBytes = qint64(CImageControl::kAllocationLimitMiB) << 20;
    caps.cancel = cancel;
    pgdi::DecodedPicture decoded = pgdi::DecodePicture(BytesOf(prepared.bytes), prepared.reduced, caps);
    // The decoder's memory is given back as soon as it is done.
    prepared.working.Reset();
    QImage image = std::move(decoded.image);
    if (image.isNull()) {
        if (failure) {
            *failure = decoded.failure;
        }
        if (pgdi::PastCaps(decoded.failure)) {
            qWarning("picture of %d x %d pixels %s: left out", prepared.source.width(), prepared.source.height(),
                FailureText(decoded.failure));
        }
        return QImage();
    }
    // Converted in its own pixels where the formats allow (a decoded
    // picture is not copied whole).
    auto* owner = new CountedPicture {
        std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied), std::move(prepared.charge)};
    g_picturesHeld.fetch_add(owner->pixels.sizeInBytes());
    // The picture shares the owner's pixels; the owner goes, and the counts
    // with it, when the last copy of the picture does.
    const QImage& held = owner->pixels;
    return QImage(held.constBits(), held.width(), held.height(), held.bytesPerLine(), held.format(),
        &ReleaseCountedPicture, owner);
}

QImage DecodePicture(const QByteArray& bytes, CPictureAccount* account)
{
    pgdi::PictureFailure failure = pgdi::PictureFailure::None;
    QImage picture = DecodePreparedPicture(PreparePicture(bytes, account), &failure);
    if (account) {
        account->NoteFailure(bytes, failure);
    }
    return picture;
}

CStretchedPicture::CStretchedPicture() = default;
CStretchedPicture::~CStretchedPicture() = default;

void CStretchedPicture::Clear()
{
    m_key = 0;
    m_size = QSize();
    m_bitmap.reset();
}

void CStretchedPicture::Draw(pgdi::DeviceContext& dc, const QImage& picture, const QRectF& rect)
{
    if (picture.isNull() || !(rect.width() > 0) || !(rect.height() > 0)) {
        return;
    }
    const QRect target = rect.toRect();
    // The place's size in device pixels (a zoom, a print or a screen of
    // more pixels maps the context's units).
    pgdi::POINT corners[2]
        = {{target.left(), target.top()}, {target.left() + target.width(), target.top() + target.height()}};
    dc.LPtoDP(corners, 2);
    const QSize place(
        std::max(1, std::abs(corners[1].x - corners[0].x)), std::max(1, std::abs(corners[1].y - corners[0].y)));
    // Scaled only when it is larger than its place; a smaller picture is
    // stretched by the draw.
    const QSize size = picture.width() > place.width() || picture.height() > place.height()
        ? place.boundedTo(picture.size())
        : picture.size();
    if (!m_bitmap || m_key != picture.cacheKey() || m_size != size) {
        const QImage source
            = size == picture.size() ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_bitmap = pgdi::FromQImage(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        m_key = picture.cacheKey();
        m_size = size;
    }
    if (!m_bitmap) {
        return;
    }
    pgdi::BlitOptions options;
    options.kind = pgdi::BlitKind::Alpha;
    options.blend.AlphaFormat = pgdi::AC_SRC_ALPHA;
    options.stretchMode = pgdi::HALFTONE;
    dc.DrawBitmap(*m_bitmap, {0, 0, m_bitmap->Width(), m_bitmap->Height()}, target.x(), target.y(), target.width(),
        target.height(), options);
}

// A picture being decoded on a thread of the program's picture pool. The
// thread takes the prepared picture, fills in the decoded one and tells the
// window's thread, which hands it to the control when the control still
// waits for it (the owner is touched on the window's thread only). A
// picture dropped before a thread took it is done at once: its pixels go
// back to the budgets then, and no thread decodes it.
struct CImageControl::Decoding {
    CImageControl* owner = nullptr;
    bool forPlace = false;
    std::atomic<bool> cancel {false};
    std::mutex mutex;
    std::condition_variable finished;
    // Until a thread takes it.
    std::unique_ptr<PreparedPicture> waiting;
    bool done = false;
    QImage picture;
    pgdi::PictureFailure failure {};
};

CImageControl::~CImageControl()
{
    AbandonDecoding();
}

void CImageControl::SetValue(const QString& value)
{
    IControlSite* site = GetSite();
    const QString key = site ? PictureMemberKey(site->Document(), value) : QString();
    const std::optional<QByteArray> identity = key.isEmpty() ? std::nullopt : site->Document().PackageFileIdentity(key);
    if (!identity) {
        return;
    }
    // The member shown (or being decoded) already, or one that could not be
    // decoded, is neither read from the package nor decoded again (the
    // control is given its value again as the page is filled, at every
    // commit): the same key with the same member (one replaced in the
    // document is another).
    if (key == m_memberKey && *identity == m_memberIdentity && (m_loaded || m_decoding || m_leftOut)) {
        return;
    }
    PictureMemberFailure failure = PictureMemberFailure::None;
    const std::optional<QByteArray> member
        = ReadPictureMember(site->Document(), key, value.trimmed(), site->PictureAccount(), &failure);
    if (!member && failure == PictureMemberFailure::NotRead) {
        return;
    }
    // A picture still being decoded holds its pixels in the budgets until
    // it is let go: it is stopped and let go before another is counted.
    CancelDecoding();
    ReleaseImage();
    m_memberKey = key;
    m_memberIdentity = *identity;
    if (!member) {
        // Refused while it was read (it holds far more than its picture
        // can use, or its work's time ran out): not read again under the
        // same name.
        m_leftOut = true;
        site->RequestRedraw(4);
        return;
    }
    const QSize drawnAt = GetRect().size() * kDecodeScale;
    PreparedPicture prepared = PreparePicture(*member, site->PictureAccount(), drawnAt);
    if (prepared.bytes.isNull()) {
        m_leftOut = true;
        if (prepared.refused) {
            NoteMemberLeftOut(pgdi::PictureFailure::NotAPicture, std::chrono::nanoseconds::max());
        } else if (pclock::WorkPastLimit()) {
            NoteMemberLeftOut(pgdi::PictureFailure::PastTime, pclock::WorkLimit());
        }
        site->RequestRedraw(4);
        return;
    }
    m_memberBytes = *member;
    m_sourceSize = prepared.source;
    if (prepared.work >= kBackgroundPixels && QCoreApplication::instance()) {
        StartDecoding(std::move(prepared), false);
        return;
    }
    pgdi::PictureFailure decodeFailure = pgdi::PictureFailure::None;
    m_picture = DecodePreparedPicture(std::move(prepared), &decodeFailure);
    if (site->PictureAccount()) {
        site->PictureAccount()->NoteFailure(m_memberBytes, decodeFailure);
    }
    m_loaded = !m_picture.isNull();
    if (!m_loaded) {
        NoteMemberLeftOut(decodeFailure, pclock::WorkLimit());
        LeaveOut();
    }
    site->RequestRedraw(4);
}

void CImageControl::NoteMemberLeftOut(pgdi::PictureFailure failure, std::chrono::nanoseconds timeLimit)
{
    IControlSite* site = GetSite();
    CPictureAccount* account = site ? site->PictureAccount() : nullptr;
    if (!account || m_memberKey.isEmpty()) {
        return;
    }
    if (failure == pgdi::PictureFailure::PastTime) {
        account->NoteMemberLeftOut(m_memberKey, m_memberIdentity, timeLimit);
    } else if (pgdi::PastCaps(failure) || failure == pgdi::PictureFailure::NotAPicture) {
        account->NoteMemberLeftOut(m_memberKey, m_memberIdentity, std::chrono::nanoseconds::max());
    }
}

void CImageControl::StartDecoding(PreparedPicture prepared, bool forPlace)
{
    auto decoding = std::make_shared<Decoding>();
    decoding->owner = this;
    decoding->forPlace = forPlace;
    decoding->waiting = std::make_unique<PreparedPicture>(std::move(prepared));
    m_decoding = decoding;
    const std::chrono::milliseconds limit = BackgroundDecodeLimit();
    // The pool sets the same flag when the program ends.
    std::shared_ptr<std::atomic<bool>> cancel(decoding, &decoding->cancel);
    picturepool::Start(
        [decoding, limit] {
            std::unique_ptr<PreparedPicture> job;
            {
                const std::lock_guard<std::mutex> lock(decoding->mutex);
                if (decoding->done || !decoding->waiting) {
                    // Dropped before it started.
                    return;
                }
                job = std::move(decoding->waiting);
            }
            pgdi::PictureFailure failure = pgdi::PictureFailure::None;
            QImage picture;
            {
                // A clock of its own: the window's work asked for it but goes
                // on meanwhile.
                const pclock::WorkScope work(limit);
                if (const DecodeHold hold = BackgroundDecodeHold()) {
                    hold(decoding->cancel);
                }
                if (decoding->cancel.load()) {
                    failure = pgdi::PictureFailure::Cancelled;
                } else {
                    picture = DecodePreparedPicture(std::move(*job), &failure, &decoding->cancel);
                }
            }
            {
                const std::lock_guard<std::mutex> lock(decoding->mutex);
                decoding->picture = std::move(picture);
                decoding->failure = failure;
                decoding->done = true;
            }
            decoding->finished.notify_all();
            QCoreApplication* application = QCoreApplication::instance();
            if (!application) {
                return;
            }
            QMetaObject::invokeMethod(
                application,
                [decoding] {
                    if (decoding->owner) {
                        decoding->owner->TakeDecoded();
                    }
                },
                Qt::QueuedConnection);
        },
        std::move(cancel));
}

void CImageControl::TakeDecoded()
{
    if (!m_decoding) {
        return;
    }
    QImage picture;
    pgdi::PictureFailure failure {};
    {
        const std::lock_guard<std::mutex> lock(m_decoding->mutex);
        if (!m_decoding->done) {
            return;
        }
        picture = std::move(m_decoding->picture);
        failure = m_decoding->failure;
    }
    const bool forPlace = m_decoding->forPlace;
    AbandonDecoding();
    IControlSite* site = GetSite();
    if (site && site->PictureAccount()) {
        site->PictureAccount()->NoteFailure(m_memberBytes, failure);
    }
    if (forPlace) {
        // A larger copy of the picture shown; without it, the copy held
        // stays and is not asked for that place again.
        if (!picture.isNull()) {
            // A copy the budget made smaller than the place is not asked
            // for that place again.
            if (m_wantedPlace.width() * 4 > picture.width() * 5 || m_wantedPlace.height() * 4 > picture.height() * 5) {
                m_tooLargePlace = m_tooLargePlace.expandedTo(m_wantedPlace);
            }
            m_picture = std::move(picture);
            m_drawn.Clear();
        } else {
            m_tooLargePlace = m_tooLargePlace.expandedTo(m_wantedPlace);
        }
    } else {
        m_picture = std::move(picture);
        m_loaded = !m_picture.isNull();
        if (!m_loaded) {
            // The background's time is no setting: what passed it once
            // passes it again.
            NoteMemberLeftOut(failure, std::chrono::nanoseconds::max());
            LeaveOut();
        }
    }
    if (site) {
        site->RequestRedraw(4);
    }
}

void CImageControl::FinishDecoding()
{
    if (!m_decoding) {
        return;
    }
    {
        std::unique_lock<std::mutex> lock(m_decoding->mutex);
        m_decoding->finished.wait(lock, [this] { return m_decoding->done; });
    }
    TakeDecoded();
}

void CImageControl::AbandonDecoding()
{
    if (!m_decoding) {
        return;
    }
    m_decoding->owner = nullptr;
    m_decoding->cancel.store(true);
    std::unique_ptr<PreparedPicture> notStarted;
    {
        const std::lock_guard<std::mutex> lock(m_decoding->mutex);
        if (m_decoding->waiting) {
            notStarted = std::move(m_decoding->waiting);
            m_decoding->done = true;
        }
    }
    m_decoding->finished.notify_all();
    m_decoding.reset();
    // What it would have held goes back now (notStarted goes here).
}

void CImageControl::CancelDecoding()
{
    if (!m_decoding) {
        return;
    }
    const std::shared_ptr<Decoding> decoding = m_decoding;
    AbandonDecoding();
    std::unique_lock<std::mutex> lock(decoding->mutex);
    decoding->finished.wait(lock, [&decoding] { return decoding->done; });
    // What it decoded, and the pixels it holds, go with it.
    decoding->picture = QImage();
}

bool CImageControl::LoadImageFromMemory(const QByteArray& bytes)
{
    ReleaseImage();
    m_picture = DecodePicture(bytes);
    m_loaded = !m_picture.isNull();
    return m_loaded;
}

void CImageControl::ReleaseImage()
{
    AbandonDecoding();
    m_picture = QImage();
    m_loaded = false;
    m_leftOut = false;
    m_memberKey.clear();
    m_memberIdentity = QByteArray();
    m_memberBytes = QByteArray();
    m_sourceSize = QSize();
    m_tooLargePlace = QSize();
    m_drawn.Clear();
}

void CImageControl::LeaveOut()
{
    m_leftOut = true;
    m_memberBytes = QByteArray();
    m_sourceSize = QSize();
}

void CImageControl::DecodeForPlace(const QSize& place, Decode decode)
{
    IControlSite* site = GetSite();
    if (!site || !m_loaded || m_memberKey.isEmpty() || m_decoding || !m_sourceSize.isValid()) {
        return;
    }
    // A copy a quarter larger than the one held, at least, and no larger
    // than the picture itself.
    const QSize held = m_picture.size();
    const QSize wanted = place.boundedTo(m_sourceSize);
    if (wanted.width() * 4 <= held.width() * 5 && wanted.height() * 4 <= held.height() * 5) {
        return;
    }
    // Only where the budget has room for it, and not asked again for a
    // place no larger than one it had no room for: the copy held is
    // stretched.
    CPictureAccount* account = site->PictureAccount();
    const qint64 pixels = qint64(wanted.width()) * wanted.height();
    if ((account && pixels > account->Left())
        || (m_tooLargePlace.isValid() && wanted.width() <= m_tooLargePlace.width()
            && wanted.height() <= m_tooLargePlace.height())) {
        m_tooLargePlace = m_tooLargePlace.expandedTo(wanted);
        return;
    }
    PreparedPicture prepared = PreparePicture(m_memberBytes, account, wanted);
    if (prepared.bytes.isNull()) {
        m_tooLargePlace = m_tooLargePlace.expandedTo(wanted);
        return;
    }
    if (decode == Decode::InBackground && prepared.work >= kBackgroundPixels && QCoreApplication::instance()) {
        // The window's draw shows the copy held until the larger one is
        // there.
        m_wantedPlace = wanted;
        StartDecoding(std::move(prepared), true);
        return;
    }
    pgdi::PictureFailure failure = pgdi::PictureFailure::None;
    QImage larger = DecodePreparedPicture(std::move(prepared), &failure);
    if (!larger.isNull()) {
        m_picture = std::move(larger);
        m_drawn.Clear();
    } else {
        m_tooLargePlace = m_tooLargePlace.expandedTo(wanted);
        if (pgdi::PastCaps(failure) && account) {
            account->NoteNotDecoded(m_memberBytes);
        }
    }
}

QSize CImageControl::PlaceOn(pgdi::DeviceContext& dc, const QRectF& rect)
{
    const QRect target = rect.toRect();
    pgdi::POINT corners[2]
        = {{target.left(), target.top()}, {target.left() + target.width(), target.top() + target.height()}};
    dc.LPtoDP(corners, 2);
    return QSize(std::abs(corners[1].x - corners[0].x), std::abs(corners[1].y - corners[0].y));
}

void CImageControl::StartDecodingForPlace(pgdi::DeviceContext& dc, const QRectF& rect)
{
    if (m_loaded && !m_decoding && rect.width() > 0 && rect.height() > 0) {
        DecodeForPlace(PlaceOn(dc, rect), Decode::InBackground);
    }
}

void CImageControl::DrawPicture(pgdi::DeviceContext& dc, const QRectF& rect, Decode decode)
{
    if (!m_loaded) {
        return;
    }
    if (rect.width() > 0 && rect.height() > 0) {
        DecodeForPlace(PlaceOn(dc, rect), decode);
    }
    m_drawn.Draw(dc, m_picture, rect);
}

void RegisterImageControl()
{
    RegisterControlCreator(kControlImage, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::unique_ptr<CControl>(std::make_unique<CImageControl>());
    });
}
