#include "platform/gdi-qt/font_cache.h"
#include "platform/gdi-qt/qt_dc.h"

#include "platform/text/unicode.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QString>

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace pgdi {

namespace {

std::mutex g_mutex;

using FaceKey = std::tuple<std::u16string, int, bool>;

std::map<FaceKey, std::string>& FileCache()
{
    static std::map<FaceKey, std::string> cache;
    return cache;
}

struct SizeKey {
    std::string file;
    long long em64; // em in 1/64 pixel
    long long width64;
    auto operator<=>(const SizeKey&) const = default;
};

std::map<SizeKey, SizedFont>& SizeCache()
{
    static std::map<SizeKey, SizedFont> cache;
    return cache;
}

// Each resolved file's face at 100 pixels.
std::map<std::string, QRawFont>& FaceCache()
{
    static std::map<std::string, QRawFont> cache;
    return cache;
}

// The family and style fontconfig lists each resolved file under (the
// names Qt's font database knows it by).
std::map<std::string, std::pair<QString, QString>>& FileNames()
{
    static std::map<std::string, std::pair<QString, QString>> names;
    return names;
}

QString FcString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) {
        return {};
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

std::string Lookup(const std::u16string& face, int weight, bool italic)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) {
        return {};
    }
    // An empty face is the program's default, as the layout code assumes.
    const std::string family = face.empty() ? std::string("Arial") : ptext::Utf16ToUtf8(face);
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight <= 0 ? 400 : std::min(weight, 1000)));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path) {
            file = reinterpret_cast<const char*>(path);
            FileNames().emplace(file, std::make_pair(FcString(match, FC_FAMILY), FcString(match, FC_STYLE)));
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

} // namespace

std::string ResolveFontFile(const std::u16string& face, int weight, bool italic)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const FaceKey key {face, weight >= 600 ? 700 : 400, italic};
    auto& cache = FileCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        it = cache.emplace(key, Lookup(face, std::get<1>(key), italic)).first;
    }
    return it->second;
}

namespace {

FontMetricsD ReadMetrics(const SizedFont& font)
{
    const QRawFont& f = font.raw;
    FontMetricsD out;
    out.ascent = f.ascent();
    out.descent = f.descent();
    out.internalLeading = std::max(0.0, f.ascent() + f.descent() - font.em);
    out.externalLeading = f.leading();
    out.aveCharWidth = f.averageCharWidth() * font.stretch;
    out.maxCharWidth = f.maxCharWidth() * font.stretch;
    // Underline and strike-out as the font file places them (the 'post'
    // and 'OS/2' tables), in design units above the baseline.
    const double unit = font.em / std::max<qreal>(1.0, f.unitsPerEm());
    auto int16At = [](const QByteArray& table, int offset, int& value) {
        if (table.size() < offset + 2) {
            return false;
        }
        value = static_cast<std::int16_t>(
            (static_cast<unsigned char>(table[offset]) << 8) | static_cast<unsigned char>(table[offset + 1]));
        return true;
    };
    int position = 0, thickness = 0;
    const QByteArray post = f.fontTable("post");
    if (int16At(post, 8, position) && int16At(post, 10, thickness) && thickness > 0) {
        out.underlineThickness = std::max(1.0, thickness * unit);
        out.underlinePosition = -position * unit + out.underlineThickness / 2;
    } else {
        out.underlineThickness = std::max(1.0, f.lineThickness());
        out.underlinePosition = out.underlineThickness * 1.5;
    }
    const QByteArray os2 = f.fontTable("OS/2");
    int strike = 0;
    if (int16At(os2, 28, strike) && strike > 0) {
        out.strikeOutPosition = -strike * unit;
    } else {
        out.strikeOutPosition = -f.xHeight() / 2;
    }
    return out;
}

} // namespace

const SizedFont::Glyph& SizedFont::GlyphOf(char32_t c) const
{
    auto it = glyphs.find(c);
    if (it != glyphs.end()) {
        return it->second;
    }
    Glyph g {0, 0.0};
    if (raw.isValid()) {
        const QString one = QString::fromUcs4(&c, 1);
        quint32 index = 0;
        int count = 1;
        if (raw.glyphIndexesForChars(one.constData(), static_cast<int>(one.size()), &index, &count) && count == 1) {
            QPointF advance;
            raw.advancesForGlyphIndexes(&index, &advance, 1, QRawFont::SeparateAdvances);
            g = {index, advance.x() * stretch};
        }
    }
    return glyphs.emplace(c, g).first->second;
}

const QRawFont& SizedFont::Embeddable() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (embeddableMade) {
        return embeddable.isValid() ? embeddable : raw;
    }
    embeddableMade = true;
    const auto names = FileNames().find(file);
    if (!raw.isValid() || names == FileNames().end() || names->second.first.isEmpty()) {
        return raw;
    }
    QFont font(names->second.first);
    if (!names->second.second.isEmpty()) {
        font.setStyleName(names->second.second);
    }
    font.setPixelSize(100);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::NoFontMerging);
    QRawFont database = QRawFont::fromFont(font);
    // The database may serve the name from another file: then its glyph
    // numbers would not be ours, and the outlines stay the safe choice.
    if (!database.isValid() || database.fontTable("head") != raw.fontTable("head")
        || database.fontTable("maxp") != raw.fontTable("maxp")) {
        return raw;
    }
    database.setPixelSize(em);
    embeddable = database;
    return embeddable;
}

const SizedFont& FontFor(const FontRequest& request)
{
    // Consecutive calls mostly ask for the same font.
    thread_local FontRequest lastRequest;
    thread_local const SizedFont* last = nullptr;
    if (last && request.height == lastRequest.height && request.width == lastRequest.width
        && request.font.lfWeight == lastRequest.font.lfWeight && request.font.lfItalic == lastRequest.font.lfItalic
        && request.font.lfFaceName == lastRequest.font.lfFaceName) {
        return *last;
    }
    const std::string file = ResolveFontFile(request.font.lfFaceName, request.font.lfWeight, request.font.lfItalic);
    std::lock_guard<std::mutex> lock(g_mutex);
    const SizeKey key {file, std::llround(request.height * 64), std::llround(request.width * 64)};
    auto& cache = SizeCache();
    auto it = cache.find(key);
    if (it != cache.end()) {
        lastRequest = request;
        last = &it->second;
        return it->second;
    }
    SizedFont sized;
    sized.file = file;
    if (!file.empty()) {
        // Each file is read and set up once; its sizes are made from that face.
        auto face = FaceCache().find(file);
        if (face == FaceCache().end()) {
            face = FaceCache()
                       .emplace(file, QRawFont(QString::fromStdString(file), 100.0, QFont::PreferNoHinting))
                       .first;
        }
        const QRawFont& probe = face->second;
        if (probe.isValid()) {
            double em = 12.0;
            if (request.height < 0) {
                em = -request.height;
            } else if (request.height > 0) {
                // A positive height is the cell: ascent plus descent.
                const double cell = probe.ascent() + probe.descent();
                em = cell > 0 ? request.height * 100.0 / cell : request.height;
            }
            em = std::max(em, 0.01);
            sized.em = em;
            sized.raw = probe;
            sized.raw.setPixelSize(em);
            if (request.width > 0 && sized.raw.isValid()) {
                const double average = sized.raw.averageCharWidth();
                if (average > 0) {
                    sized.stretch = request.width / average;
                }
            }
            if (sized.raw.isValid()) {
                sized.metrics = ReadMetrics(sized);
            }
        }
    }
    const SizedFont& result = cache.emplace(key, std::move(sized)).first->second;
    lastRequest = request;
    last = &result;
    return result;
}

} // namespace pgdi
