#include "platform/gdi-qt/font_cache.h"
#include "platform/gdi-qt/qt_dc.h"

#include "platform/text/unicode.h"

#include <fontconfig/fontconfig.h>

#include <QCoreApplication>
#include <QFont>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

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

// The caches that hold Qt's fonts are never destroyed on the way out of the
// process: Qt's font machinery may be gone by then, and a font let go after
// it would reach into what is left of it. ReleaseFonts empties them while Qt
// is whole.
std::map<SizeKey, SizedFont>& SizeCache()
{
    static auto* cache = new std::map<SizeKey, SizedFont>;
    return *cache;
}

// Each resolved file's face at 100 pixels.
std::map<std::string, QRawFont>& FaceCache()
{
    static auto* cache = new std::map<std::string, QRawFont>;
    return *cache;
}

// Counts the releases, so that a thread's last answer from before one is not
// given again.
std::atomic<uint64_t> g_releases {0};

// Whether ReleaseFonts is to run when the application object goes.
bool g_releaseRegistered = false;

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

// A family name as fontconfig compares family names: case folded, blanks
// left out.
std::string FamilyKey(const FcChar8* name)
{
    std::string key;
    const FcChar8* c = name;
    for (; *c && *c < 0x80; ++c) {
        if (*c != ' ') {
            key.push_back(static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c));
        }
    }
    if (*c) {
        // Beyond ASCII: fontconfig's own case folding.
        key.clear();
        if (FcChar8* folded = FcStrDowncase(name)) {
            for (const FcChar8* f = folded; *f; ++f) {
                if (*f != ' ') {
                    key.push_back(static_cast<char>(*f));
                }
            }
            FcStrFree(folded);
        }
    }
    return key;
}

// Whether one of a font's family names is among families (keys).
bool HasFamilyAmong(FcPattern* font, const std::set<std::string>& families)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (families.count(FamilyKey(name))) {
            return true;
        }
    }
    return false;
}

// The installed fonts by family name (key), each font by its place in
// fontconfig's order (the system's fonts, then the application's); made
// once for the configuration and its fonts, again when they change.
class CFamilyIndex {
public:
    ~CFamilyIndex()
    {
        if (m_config) {
            FcConfigDestroy(m_config);
        }
    }

    // The fonts of the families (keys), in fontconfig's order; false when
    // fontconfig has no configuration.
    bool FontsOf(const std::set<std::string>& families, std::vector<FcPattern*>& fonts)
    {
        if (!Current()) {
            return false;
        }
        std::vector<int> places;
        for (const std::string& family : families) {
            if (const auto found = m_families.find(family); found != m_families.end()) {
                places.insert(places.end(), found->second.begin(), found->second.end());
            }
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        fonts.clear();
        for (const int place : places) {
            fonts.push_back(m_fonts[size_t(place)]);
        }
        return true;
    }

private:
    bool Current()
    {
        FcConfig* config = FcConfigGetCurrent();
        if (!config) {
            return false;
        }
        const FcFontSet* system = FcConfigGetFonts(config, FcSetSystem);
        const FcFontSet* application = FcConfigGetFonts(config, FcSetApplication);
        if (config == m_config && system == m_system && application == m_application
            && (system ? system->nfont : 0) == m_systemCount
            && (application ? application->nfont : 0) == m_applicationCount) {
            return true;
        }
        // Kept alive while its fonts are listed here.
        FcConfigReference(config);
        if (m_config) {
            FcConfigDestroy(m_config);
        }
        m_config = config;
        m_system = system;
        m_application = application;
        m_systemCount = system ? system->nfont : 0;
        m_applicationCount = application ? application->nfont : 0;
        m_fonts.clear();
        m_families.clear();
        for (const FcFontSet* set : {system, application}) {
            for (int i = 0; set && i < set->nfont; ++i) {
                const int place = int(m_fonts.size());
                m_fonts.push_back(set->fonts[i]);
                FcChar8* name = nullptr;
                for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                    std::vector<int>& places = m_families[FamilyKey(name)];
                    if (places.empty() || places.back() != place) {
                        places.push_back(place);
                    }
                }
            }
        }
        return true;
    }

    FcConfig* m_config = nullptr;
    const FcFontSet* m_system = nullptr;
    const FcFontSet* m_application = nullptr;
    int m_systemCount = 0;
    int m_applicationCount = 0;
    std::vector<FcPattern*> m_fonts;
    std::unordered_map<std::string, std::vector<int>> m_families;
};

// Whether the chosen font ranks above every font of a family the pattern
// does not name: it carries one of the pattern's strongly bound families
// (the one asked for and its aliases), or it supports the pattern's first
// language, which fontconfig weighs between the strong and the weak family
// names.
bool BeatsUnnamedFamilies(FcPattern* pattern, FcPattern* font, const std::set<std::string>& strongFamilies)
{
    if (HasFamilyAmong(font, strongFamilies)) {
        return true;
    }
    FcChar8* language = nullptr;
    FcLangSet* languages = nullptr;
    return FcPatternGetString(pattern, FC_LANG, 0, &language) == FcResultMatch
        && FcPatternGetLangSet(font, FC_LANG, 0, &languages) == FcResultMatch
        && FcLangSetHasLang(languages, language) == FcLangEqual;
}

// fontconfig's best font for a substituted pattern, found among the fonts
// of the families the pattern names (the requested one, its aliases and
// the generic families' members) instead of among every installed font:
// with many fonts installed, matching against every one of them costs far
// more than picking the few families out. The narrowed choice is the
// overall one whenever its best font is as good as any font can be in what
// fontconfig weighs before the family (the pattern asks scalable, not
// variable, and nothing about file, format, colour, foundry or character
// set) and ranks above other families by family or language
// (BeatsUnnamedFamilies). Otherwise, and when no named family is
// installed, every font is matched.
FcPattern* MatchAmongNamedFamilies(FcPattern* pattern, FcResult* result)
{
    FcValue value;
    FcBool scalable = FcFalse;
    FcBool variable = FcTrue;
    const bool narrowable = FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable
        && FcPatternGetBool(pattern, FC_VARIABLE, 0, &variable) == FcResultMatch && !variable
        && FcPatternGetBool(pattern, FC_VARIABLE, 1, &variable) == FcResultNoId;
    for (const char* object : {FC_FILE, FC_FONTFORMAT, FC_COLOR, FC_FOUNDRY, FC_CHARSET}) {
        if (!narrowable || FcPatternGet(pattern, object, 0, &value) != FcResultNoMatch) {
            return FcFontMatch(nullptr, pattern, result);
        }
    }
    std::set<std::string> families;
    std::set<std::string> strongFamilies;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        std::string key = FamilyKey(name);
        FcValueBinding binding = FcValueBindingWeak;
        if (FcPatternGetWithBinding(pattern, FC_FAMILY, i, &value, &binding) == FcResultMatch
            && binding != FcValueBindingWeak) {
            strongFamilies.insert(key);
        }
        families.insert(std::move(key));
    }
    static CFamilyIndex index;
    std::vector<FcPattern*> fonts;
    FcFontSet* named = FcFontSetCreate();
    if (!named || !index.FontsOf(families, fonts)) {
        if (named) {
            FcFontSetDestroy(named);
        }
        return FcFontMatch(nullptr, pattern, result);
    }
    // In fontconfig's order, which decides between fonts that rank alike.
    for (FcPattern* font : fonts) {
        FcPatternReference(font);
        if (!FcFontSetAdd(named, font)) {
            FcPatternDestroy(font);
        }
    }
    FcPattern* match = nullptr;
    if (named->nfont > 0) {
        FcFontSet* sets[] = {named};
        match = FcFontSetMatch(nullptr, sets, 1, pattern, result);
        FcBool matchScalable = FcFalse;
        FcBool matchVariable = FcFalse;
        if (match
            && (FcPatternGetBool(match, FC_SCALABLE, 0, &matchScalable) != FcResultMatch || !matchScalable
                || (FcPatternGetBool(match, FC_VARIABLE, 0, &matchVariable) == FcResultMatch && matchVariable)
                || !BeatsUnnamedFamilies(pattern, match, strongFamilies))) {
            FcPatternDestroy(match);
            match = nullptr;
        }
    }
    FcFontSetDestroy(named);
    return match ? match : FcFontMatch(nullptr, pattern, result);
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
    FcPattern* match = MatchAmongNamedFamilies(pattern, &result);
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
    thread_local uint64_t lastReleases = 0;
    if (last && lastReleases != g_releases.load(std::memory_order_acquire)) {
        last = nullptr;
    }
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
    lastReleases = g_releases.load(std::memory_order_acquire);
    if (it != cache.end()) {
        lastRequest = request;
        last = &it->second;
        return it->second;
    }
    // The fonts go while the application object that Qt's font machinery
    // hangs on still stands.
    if (!g_releaseRegistered && QCoreApplication::instance()) {
        g_releaseRegistered = true;
        qAddPostRoutine(ReleaseFonts);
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

void ReleaseFonts()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_releases.fetch_add(1, std::memory_order_acq_rel);
    SizeCache().clear();
    FaceCache().clear();
    g_releaseRegistered = false;
}

} // namespace pgdi
