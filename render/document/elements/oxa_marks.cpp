/*
 * Implements the bookmark, language and link elements: attribute access by name, layout XML
 * output, reading and writing of numbered properties, and the hand-off to the driver for drawing.
 * In each class, GetAttribute and SetAttribute translate between UTF-8 attribute text and the
 * wide, integer or flag fields, and WriteXml writes the same attributes back. ReadProperty and
 * WriteProperties use the numbers of the enum below. The Prepare of bookmarks and language marks
 * feeds alias texts back through SetAttribute, so an alias is parsed exactly like a written
 * attribute.
 */
#include "render/document/elements/oxa_marks.h"

#include "render/base/oxa_number.h"
#include "render/document/elements/oxa_attribute_text.h"
#include "render/document/elements/oxa_driver.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/xml/oxa_xml_agent.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Persistent property numbers.
enum : int32_t {
    // Numbers are per class, so bookmark, language and link keys each start again at 1;
    // ReadProperty dispatches on them, so renumbering changes which field a stored key is read
    // into.
    kPropBookmarkName = 1,
    kPropBookmarkValue = 2,
    kPropBookmarkFormat = 3,
    kPropBookmarkLevel = 4,
    kPropBookmarkRepeat = 5,
    kPropLanguageName = 1,
    kPropLanguageHyphenate = 2,
    kPropLinkType = 1,
    kPropLinkTitle = 2,
    kPropLinkUri = 3,
};

// Names and bits of the bookmark style flags, used both to parse a style attribute and to format
// one; ApplyStyleAlias searches for the same words.
constexpr OxaNamedValue kStyleWords[]
    = {{"bold", OxaBookmark::kBold}, {"italic", OxaBookmark::kItalic}, {"underline", OxaBookmark::kUnderline}};

// An alias replaces its attribute unless it is empty or a placeholder
// that was not filled in ('$' first).
bool Applies(const OxaString& alias)
{
    // The empty check comes first, which also keeps front() from reading an empty view.
    return !alias.IsEmpty() && alias.View().front() != '$';
}

// The alias attributes of a bookmark, in writing order.
constexpr const char* kBookmarkAliases[]
    = {"namealias", "valuealias", "formatalias", "levelalias", "repeatalias", "stylealias"};

// Ends an element that has attributes only: the start tag is closed and the end tag follows at
// once.
void WriteLeaf(OxaXmlAgent& writer, const char* tag)
{
    writer.CloseStartTag();
    writer.EndElement(tag);
}

} // namespace

// ---------------------------------------------------------------------------
// Bookmarks

OxaWString* OxaBookmark::TextField(const char* name)
{
    // Covers only the three wide text fields; level, repeat, colour and style are handled by the
    // callers themselves.
    return OxaIsName(name, "name")  ? &m_name
        : OxaIsName(name, "value")  ? &m_value
        : OxaIsName(name, "format") ? &m_format
                                    : nullptr;
}

OxaString* OxaBookmark::AliasField(const char* name)
{
    // Kept in the same order as kBookmarkAliases, so the index of a matched name picks the field,
    // and both arrays must change together.
    OxaString* const fields[]
        = {&m_nameAlias, &m_valueAlias, &m_formatAlias, &m_levelAlias, &m_repeatAlias, &m_styleAlias};
    for (size_t i = 0; i < std::size(kBookmarkAliases); ++i) {
        if (OxaIsName(name, kBookmarkAliases[i])) {
            return fields[i];
        }
    }
    return nullptr;
}

void OxaBookmark::Prepare(OxaDriver& driver)
{
    m_color.Prepare(driver);
    // The aliases of name, value, format, level and repeat, in this order.
    const char* const attributes[] = {"name", "value", "format", "level", "repeat"};
    // The first five aliases pair by index with these attributes; the sixth, the style alias, is
    // handled after the loop.
    for (size_t i = 0; i < std::size(attributes); ++i) {
        // Never null, because every name here comes from kBookmarkAliases.
        const OxaString& alias = *AliasField(kBookmarkAliases[i]);
        if (Applies(alias)) {
            // Going through SetAttribute converts the alias the same way as a written attribute:
            // name, value and format become wide text, and level and repeat are parsed.
            SetAttribute(attributes[i], alias.c_str());
        }
    }
    if (!Applies(m_styleAlias)) {
        return;
    }
    const std::string_view style = m_styleAlias.View();
    // Without any '+' or '-', the alias is a whole style such as "bold italic" and goes through
    // the style attribute, which replaces m_style; otherwise it edits the current style.
    if (style.find_first_of("+-") == std::string_view::npos) {
        SetAttribute("style", m_styleAlias.c_str());
    } else {
        ApplyStyleAlias(m_styleAlias);
    }
}

void OxaBookmark::ApplyStyleAlias(const OxaString& alias)
{
    // Works on a lowercased, trimmed copy, so the alias field stays as it is and the word search
    // ignores case.
    OxaString trimmed = alias;
    trimmed.ToLower();
    trimmed.TrimLeft();
    trimmed.TrimRight();
    const std::string_view text = trimmed.View();
    for (const OxaNamedValue& word : kStyleWords) {
        // Only the first occurrence of each word counts.
        const size_t at = text.find(word.name);
        if (at == std::string_view::npos) {
            continue;
        }
        // A word right after '-' clears its bit; any other word sets it. For "+bold -underline" on
        // a style of kItalic (2), bold is set, underline cleared and italic kept, giving 3.
        if (at > 0 && text[at - 1] == '-') {
            m_style &= ~word.value;
        } else {
            m_style |= word.value;
        }
    }
}

bool OxaBookmark::Render(OxaDriver& driver)
{
    // The element only passes itself to the driver and returns the driver's answer.
    return driver.OnBookmark(this);
}

void* OxaBookmark::FindColorUse(int32_t id)
{
    // A bookmark has one colour reference; it is answered when its id matches, and null otherwise.
    return m_color.GetId() == id ? &m_color : nullptr;
}

bool OxaBookmark::GetAttribute(const char* name, OxaString& value) const
{
    // TextField and AliasField are non-const lookups; here they are used only to read.
    auto* self = const_cast<OxaBookmark*>(this);
    if (const OxaWString* field = self->TextField(name)) {
        value = OxaUtf8Attribute(*field);
    } else if (const OxaString* alias = self->AliasField(name)) {
        value = *alias;
    } else if (OxaIsName(name, "level")) {
        value = OxaFormatInt(m_level);
    } else if (OxaIsName(name, "repeat")) {
        value = OxaFormatBool(m_repeat);
    } else if (OxaIsName(name, "colorid")) {
        value = OxaFormatInt(m_color.GetId());
    } else if (OxaIsName(name, "style")) {
        // The style is written as words from kStyleWords, the same table SetAttribute parses.
        value = OxaString(std::string_view(OxaFormatFlags(kStyleWords, static_cast<uint32_t>(m_style))));
    } else {
        return false;
    }
    return true;
}

bool OxaBookmark::SetAttribute(const char* name, const char* value)
{
    if (OxaWString* field = TextField(name)) {
        *field = OxaWideOfUtf8(value);
    } else if (OxaString* alias = AliasField(name)) {
        *alias = value;
    } else if (OxaIsName(name, "level")) {
        OxaParseInt(value, m_level);
    } else if (OxaIsName(name, "repeat")) {
        m_repeat = OxaParseBool(value);
    } else if (OxaIsName(name, "colorid")) {
        // The colour id is handed to the colour reference's own "id" attribute.
        m_color.SetAttribute("id", value);
    } else if (OxaIsName(name, "style")) {
        // Replaces the whole style; ApplyStyleAlias is the path that edits single bits.
        m_style = static_cast<int32_t>(OxaParseFlags(kStyleWords, value));
    } else {
        return false;
    }
    return true;
}

bool OxaBookmark::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("bookmark");
    // Each attribute is tested against its default: empty text, 0, false, the default colour id or
    // no style flags.
    WriteAttributeUnless(writer, "name", m_name.IsEmpty());
    WriteAttributeUnless(writer, "value", m_value.IsEmpty());
    WriteAttributeUnless(writer, "format", m_format.IsEmpty());
    WriteAttributeUnless(writer, "level", m_level == 0);
    WriteAttributeUnless(writer, "repeat", !m_repeat);
    WriteAttributeUnless(writer, "colorid", m_color.GetId() == kDefaultColorId);
    WriteAttributeUnless(writer, "style", m_style == 0);
    for (const char* name : kBookmarkAliases) {
        const OxaString& alias = *AliasField(name);
        // Aliases are tested with IsNull, unlike the text fields above, which use IsEmpty.
        if (!alias.IsNull()) {
            writer.WriteAttribute(name, alias.Get());
        }
    }
    WriteLeaf(writer, "bookmark");
    return true;
}

void OxaBookmark::BindReferences(const OxaXmlAgent& reader)
{
    // Ties the colour reference to the reader's colour table once reading is done.
    m_color.BindToTable(OxaTableOfReader(reader, OxaReaderTable::Color));
}

int32_t OxaBookmark::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {{"name", kPropBookmarkName}, {"value", kPropBookmarkValue},
        {"format", kPropBookmarkFormat}, {"level", kPropBookmarkLevel}, {"repeat", kPropBookmarkRepeat}};
    // An enumeration request gets 0; otherwise the name is looked up among five properties, so
    // colour, style and aliases have no number.
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaBookmark::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropBookmarkName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropBookmarkValue:
        sdf.ReadWideString(m_value, type, converter);
        return true;
    case kPropBookmarkFormat:
        sdf.ReadWideString(m_format, type, converter);
        return true;
    case kPropBookmarkLevel:
        sdf.ReadInt(m_level, type, converter);
        return true;
    case kPropBookmarkRepeat:
        sdf.ReadBool(m_repeat, type, converter);
        return true;
    default:
        // Keys that are not among this class's properties answer false and change no field.
        return false;
    }
}

bool OxaBookmark::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    // The last argument is each property's default: empty text or 0.
    sdf.WriteWideString(table, "name", kPropBookmarkName, m_name.Get(), u"");
    sdf.WriteWideString(table, "value", kPropBookmarkValue, m_value.Get(), u"");
    sdf.WriteWideString(table, "format", kPropBookmarkFormat, m_format.Get(), u"");
    sdf.WriteInt(table, "level", kPropBookmarkLevel, m_level, 0);
    // repeat goes out as a byte, 1 or 0, and is read back with ReadBool.
    sdf.WriteByte(table, "repeat", kPropBookmarkRepeat, m_repeat ? 1 : 0, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Language marks

void OxaLanguage::Prepare(OxaDriver& driver)
{
    (void)driver;
    // A language mark has two aliases and no colour, so its Prepare needs nothing from the driver.
    if (Applies(m_nameAlias)) {
        SetAttribute("name", m_nameAlias.c_str());
    }
    if (Applies(m_hyphenateAlias)) {
        SetAttribute("hyphenate", m_hyphenateAlias.c_str());
    }
}

bool OxaLanguage::Render(OxaDriver& driver)
{
    return driver.OnLanguage(this);
}

bool OxaLanguage::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "name")) {
        value = OxaUtf8Attribute(m_name);
    } else if (OxaIsName(name, "hyphenate")) {
        value = OxaFormatBool(m_hyphenate);
    } else if (OxaIsName(name, "namealias")) {
        value = m_nameAlias;
    } else if (OxaIsName(name, "hyphenatealias")) {
        value = m_hyphenateAlias;
    } else {
        return false;
    }
    return true;
}

bool OxaLanguage::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "name")) {
        m_name = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "hyphenate")) {
        m_hyphenate = OxaParseBool(value);
    } else if (OxaIsName(name, "namealias")) {
        m_nameAlias = value;
    } else if (OxaIsName(name, "hyphenatealias")) {
        m_hyphenateAlias = value;
    } else {
        return false;
    }
    return true;
}

bool OxaLanguage::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("language");
    WriteAttributeUnless(writer, "name", m_name.IsEmpty());
    WriteAttributeUnless(writer, "hyphenate", !m_hyphenate);
    // As for bookmarks, an alias is written whenever it is not null.
    if (!m_nameAlias.IsNull()) {
        writer.WriteAttribute("namealias", m_nameAlias.Get());
    }
    if (!m_hyphenateAlias.IsNull()) {
        writer.WriteAttribute("hyphenatealias", m_hyphenateAlias.Get());
    }
    WriteLeaf(writer, "language");
    return true;
}

int32_t OxaLanguage::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {{"name", kPropLanguageName}, {"hyphenate", kPropLanguageHyphenate}};
    // Only name and hyphenate have numbers; the aliases have none.
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaLanguage::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropLanguageName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropLanguageHyphenate:
        sdf.ReadBool(m_hyphenate, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaLanguage::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    sdf.WriteWideString(table, "name", kPropLanguageName, m_name.Get(), u"");
    // hyphenate is stored as a byte, 1 or 0.
    sdf.WriteByte(table, "hyphenate", kPropLanguageHyphenate, m_hyphenate ? 1 : 0, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Links

bool OxaLink::Render(OxaDriver& driver)
{
    // Links have no Prepare step and no aliases; drawing only hands the link to the driver.
    return driver.OnLink(this);
}

bool OxaLink::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "type")) {
        value = OxaFormatInt(m_type);
    } else if (OxaIsName(name, "uri")) {
        value = OxaUtf8Attribute(m_uri);
    } else if (OxaIsName(name, "title")) {
        value = OxaUtf8Attribute(m_title);
    } else {
        return false;
    }
    return true;
}

bool OxaLink::SetAttribute(const char* name, const char* value)
{
    if (OxaIsName(name, "type")) {
        // type is kept as a plain integer; its values are not interpreted here.
        OxaParseInt(value, m_type);
    } else if (OxaIsName(name, "uri")) {
        m_uri = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "title")) {
        m_title = OxaWideOfUtf8(value);
    } else {
        return false;
    }
    return true;
}

bool OxaLink::WriteXml(OxaXmlAgent& writer)
{
    writer.BeginElement("link");
    // A type of 0 and empty texts are left out.
    WriteAttributeUnless(writer, "type", m_type == 0);
    WriteAttributeUnless(writer, "uri", m_uri.IsEmpty());
    WriteAttributeUnless(writer, "title", m_title.IsEmpty());
    WriteLeaf(writer, "link");
    return true;
}

int32_t OxaLink::GetPropertyNumber(const char* name, bool enumeration)
{
    // Property numbers run type, title, uri, while WriteXml writes type, uri, title.
    static constexpr PropertyName kProperties[]
        = {{"type", kPropLinkType}, {"title", kPropLinkTitle}, {"uri", kPropLinkUri}};
    return enumeration ? 0 : PropertyNumberOf(name, kProperties);
}

bool OxaLink::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropLinkType:
        sdf.ReadInt(m_type, type, converter);
        return true;
    case kPropLinkTitle:
        sdf.ReadWideString(m_title, type, converter);
        return true;
    case kPropLinkUri:
        sdf.ReadWideString(m_uri, type, converter);
        return true;
    default:
        return false;
    }
}

bool OxaLink::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag)
{
    (void)flag;
    sdf.WriteInt(table, "type", kPropLinkType, m_type, 0);
    sdf.WriteWideString(table, "title", kPropLinkTitle, m_title.Get(), u"");
    sdf.WriteWideString(table, "uri", kPropLinkUri, m_uri.Get(), u"");
    return true;
}
