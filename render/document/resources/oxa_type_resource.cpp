/*
 * Holds typeface resources, which carry either an embedded font program or tables of character
 * widths, and moves them to and from layout XML and KvDF. Both formats go through ProduceText when
 * writing and through FinishReading when reading. After reading, an embedded resource holds
 * decoded font bytes in its content or nothing, and a widths resource keeps its widths in m_widths
 * with no content. Widths text is a series of "[widths][units][first:last] values" blocks, read by
 * a small cursor. An embedded resource that has no bytes looks up its font file by bare name under
 * the application's fonts folder. It checks the file's leading bytes before the file is
 * base64-encoded for writing.
 */
#include "render/document/resources/oxa_type_resource.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_log.h"
#include "render/base/oxa_number.h"
#include "render/base/oxa_path.h"
#include "render/document/elements/oxa_geometry.h"
#include "render/document/kvdf/kvsdf.h"
#include "render/document/resources/oxa_font.h"
#include "render/document/resources/oxa_resource_kit.h"
#include "render/document/xml/oxa_xml_agent.h"

#include "platform/text/number.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// Keys written with each KvDF property and matched in ReadProperty. GetPropertyNumber maps the
// property names to them.
enum : int32_t {
    kPropId = 2,
    kPropType = 3,
    kPropSource = 4,
    kPropName = 5,
    kPropStyle = 6,
    kPropSize = 7,
    kPropBits = 8,
};

// Style names with their flag values, shared by the XML style attribute and the KvDF style
// enumeration.
constexpr OxaNamedValue kStyles[] = {
    {"normal", 0},
    {"bold", OxaTypeResource::kBold},
    {"italic", OxaTypeResource::kItalic},
};

// A line of widths text is broken before a value once it is longer than
// this.
constexpr size_t kWidthsLineLength = 79;
// Subfolders of the fonts folder are searched this deep, over at most this
// many entries, for a font file of a given name.
constexpr int kFontFolderDepth = 4;
constexpr int kFontFolderEntries = 50000;

// The characters allowed between tokens of widths text. A comma counts the same as whitespace.
bool IsWidthsSeparator(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
}

// A cursor over widths text, which ends at its first zero byte.
class WidthsText {
public:
    // Cutting the text at the first zero byte makes Peek's '\0' the single end mark that every
    // loop below tests for.
    explicit WidthsText(std::string_view text)
        : m_text(text.substr(0, text.find('\0')))
    {
    }

    // Past the end, Peek answers '\0', the stop value every loop here tests for.
    char Peek() const { return m_pos < m_text.size() ? m_text[m_pos] : '\0'; }
    void Next() { ++m_pos; }
    void SkipSeparators()
    {
        while (IsWidthsSeparator(Peek())) {
            ++m_pos;
        }
    }
    // A base-10 integer as strtol reads it; false, not moving, without one.
    bool ReadInt(int32_t& value)
    {
        size_t consumed = 0;
        // consumed counts the characters taken from the cursor onward. Zero means no number starts
        // there, and the cursor stays put.
        const int32_t number = ptext::Strtol(m_text.substr(m_pos), 10, &consumed);
        if (consumed == 0) {
            return false;
        }
        value = number;
        m_pos += consumed;
        return true;
    }
    // "[" word "]", anything before the "[" ignored; the word trimmed.
    bool ReadWord(std::string& word)
    {
        SkipSeparators();
        // Any text before the opening bracket is skipped, so stray words between blocks are passed
        // over.
        while (Peek() != '\0' && Peek() != '[') {
            ++m_pos;
        }
        if (Peek() != '[') {
            return false;
        }
        ++m_pos;
        const size_t start = m_pos;
        while (Peek() != '\0' && Peek() != ']') {
            ++m_pos;
        }
        if (Peek() != ']') {
            return false;
        }
        word.assign(m_text.substr(start, m_pos - start));
        ++m_pos;
        const size_t first = word.find_first_not_of(" \t\r\n");
        const size_t last = word.find_last_not_of(" \t\r\n");
        // Example: "[ widths ]" yields "widths". A word of only whitespace, such as "[  ]",
        // becomes empty, because find_first_not_of answers npos.
        word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
        return true;
    }
    // "[" number "]" with separators allowed around the number.
    bool ReadBracketed(int32_t& value) { return Open() && ReadInt(value) && Close(); }
    // "[" a ":" b "]", the ":" right after a.
    bool ReadRange(int32_t& a, int32_t& b)
    {
        // The colon must follow the first number directly. "[32:126]" and "[ 32: 126 ]" both read,
        // but "[32 : 126]" fails at the space.
        if (!Open() || !ReadInt(a) || Peek() != ':') {
            return false;
        }
        Next();
        SkipSeparators();
        return ReadInt(b) && Close();
    }

private:
    // A "[" and the separators after it.
    bool Open()
    {
        SkipSeparators();
        if (Peek() != '[') {
            return false;
        }
        Next();
        SkipSeparators();
        return true;
    }
    // The separators before a "]", and the "]".
    bool Close()
    {
        SkipSeparators();
        if (Peek() != ']') {
            return false;
        }
        Next();
        return true;
    }

    std::string_view m_text;
    size_t m_pos = 0;
};

bool StartsWith(std::span<const uint8_t> bytes, std::string_view prefix)
{
    return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

bool SameNameNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && OxaCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// The font file of a bare name in the fonts folder: the folder itself
// (OxaSearchFile), then its subfolders, where the installed fonts of this
// system live. Only regular files are taken; links to folders are not
// followed.
bool FindFontFile(OxaWString& path)
{
    OxaWString folder;
    // A search is made only when the application reports a fonts folder and OxaIsContainedName
    // accepts the path.
    if (!OxaGetApplication().GetFontsPath(folder) || !OxaIsContainedName(path)) {
        return false;
    }
    const OxaWString folders[] = {folder};
    // A hit in the folder itself ends the search before the slower walk of its subfolders.
    if (OxaFindDocumentFile(path, OxaWString(), folders)) {
        return true;
    }
    const std::string wanted = OxaToNativePath(path);
    // The walk compares file names only, so a wanted name with a folder part could never match
    // one.
    if (wanted.find('/') != std::string::npos) {
        return false;
    }
    std::error_code error;
    // With an error_code, the iterator reports failures instead of throwing, and unreadable
    // folders are skipped. The loop stops at the first error.
    std::filesystem::recursive_directory_iterator it(
        OxaToNativePath(folder), std::filesystem::directory_options::skip_permission_denied, error);
    int entries = 0;
    for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // At most 50000 entries are looked at, which bounds the cost of walking a large fonts
        // tree.
        if (++entries > kFontFolderEntries) {
            break;
        }
        // An entry at depth 4 is still compared, but if it is a folder it is not entered.
        if (it.depth() >= kFontFolderDepth) {
            it.disable_recursion_pending();
        }
        // File names match without regard to case, so "ARIAL.TTF" finds arial.ttf.
        if (!SameNameNoCase(it->path().filename().string(), wanted)) {
            continue;
        }
        const OxaWString found = OxaFromNativePath(it->path().string());
        // A folder or other non-regular entry with the wanted name is passed over, and the walk
        // goes on.
        if (OxaIsRegularFile(found)) {
            path = found;
            return true;
        }
    }
    return false;
}

} // namespace

// Answers whether the bytes begin with one of the listed signatures. Input shorter than a
// signature never matches it, so an empty span is never a font program.
bool OxaIsFontProgram(std::span<const uint8_t> bytes)
{
    static constexpr uint8_t kTrueType[] = {0x00, 0x01, 0x00, 0x00};
    static constexpr uint8_t kType1Binary[] = {0x80, 0x01};
    return StartsWith(bytes, std::string_view(reinterpret_cast<const char*>(kTrueType), sizeof kTrueType))
        || StartsWith(bytes, "true") || StartsWith(bytes, "ttcf") || StartsWith(bytes, "OTTO")
        || StartsWith(bytes, std::string_view(reinterpret_cast<const char*>(kType1Binary), sizeof kType1Binary))
        || StartsWith(bytes, "%!PS-AdobeFont") || StartsWith(bytes, "%!FontType1");
}

OxaTypeResource::OxaTypeResource()
    : OxaContentResource(kMaxContentText)
{
}

// Every field is copied, including the parsed widths and their units, so a copy can measure text
// without parsing again.
OxaTypeResource::OxaTypeResource(const OxaTypeResource& other)
    : OxaContentResource(other)
    , m_mode(other.m_mode)
    , m_source(other.m_source)
    , m_name(other.m_name)
    , m_style(other.m_style)
    , m_widths(other.m_widths)
    , m_units(other.m_units)
{
}

int32_t OxaTypeResource::GetWidth(int32_t c) const
{
    const CharWidth* width = m_widths.Find(c);
    return width ? width->value : kNoWidth;
}

bool OxaTypeResource::GetWidths(const OxaWString& text, OxaDoubleArray& widths, double size) const
{
    // Units of zero mean no widths block was read. Returning early also keeps the division below
    // from dividing by zero.
    if (m_units == 0) {
        return false;
    }
    bool set = false;
    const std::u16string_view characters = text.View();
    // Only the positions present in both the text and the array are measured; the array is never
    // grown.
    const int32_t count = std::min<int32_t>(widths.GetCount(), static_cast<int32_t>(characters.size()));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t width = GetWidth(characters[static_cast<size_t>(i)]);
        if (width != kNoWidth) {
            // Widths are stored in font units. A width of 500 with 1000 units at size 12 becomes
            // 12 * 500 / 1000 = 6.
            widths.SetAt(i, size * width / m_units);
            set = true;
        }
    }
    // True if at least one character had a width. The other positions keep whatever the array
    // held.
    return set;
}

bool OxaTypeResource::ProcessContent()
{
    // A widths resource turns its text into m_widths. An embedded resource holds base64 text when
    // read, which is decoded into font bytes in place.
    if (m_mode == kWidths) {
        return ParseWidths();
    }
    if (m_mode != kEmbedded) {
        return false;
    }
    if (m_content.GetLength() > 0) {
        m_content.DecodeBase64();
    }
    return true;
}

bool OxaTypeResource::ParseWidths()
{
    if (m_mode != kWidths) {
        return false;
    }
    if (m_content.GetLength() == 0) {
        return true;
    }
    // The loop ends quietly at the first thing that is not a well-formed block, keeping every
    // width set up to then.
    WidthsText text(m_content.GetText());
    for (;;) {
        text.SkipSeparators();
        if (text.Peek() == '\0') {
            break;
        }
        std::string word;
        if (!text.ReadWord(word) || !SameNameNoCase(word, "WIDTHS")) {
            break;
        }
        int32_t units = 0;
        if (!text.ReadBracketed(units)) {
            break;
        }
        // m_units is shared by all blocks, so the last block read sets the units used for every
        // width.
        m_units = units;
        int32_t first = 0;
        int32_t last = 0;
        // A range must be non-negative, ascending and within the codes OxaRangeArray can hold;
        // otherwise parsing stops.
        if (!text.ReadRange(first, last) || first < 0 || last < first || last > OxaRangeArray<CharWidth>::kMaxCode) {
            break;
        }
        // Values left out at the end repeat the last one.
        int32_t value = 0;
        for (int32_t c = first; c <= last; ++c) {
            text.SkipSeparators();
            const char next = text.Peek();
            // A '<', a '[' or the end stops the values, and the rest of the range repeats the last
            // value. "[widths][1000][65:68] 500 600" sets 500, 600, 600, 600.
            if (next != '\0' && next != '<' && next != '[') {
                if (!text.ReadInt(value)) {
                    // A token that is not a number sets 0 and leaves the cursor in place. That
                    // token then zeroes every width left in the range, and the next block search
                    // skips past it.
                    value = 0;
                }
            }
            SetWidth(c, value);
        }
    }
    // The text is dropped once parsed: the widths live in m_widths, and DumpWidths rebuilds the
    // text when writing.
    m_content.Clear();
    return true;
}

bool OxaTypeResource::DumpWidths()
{
    if (m_mode != kWidths) {
        return false;
    }
    m_content.Clear();
    std::string text;
    for (int32_t index = 0; index < m_widths.GetBlockCount(); ++index) {
        const auto& block = m_widths.GetBlock(index);
        const CharWidth* values = block.values;
        // The last character with a width (one entry at least).
        int32_t last = OxaRangeArray<CharWidth>::kBlockSize - 1;
        while (last > 0 && values[last].value == kNoWidth) {
            --last;
        }
        // Trailing equal widths once: reading repeats the last value.
        int32_t end = last + 1;
        // Trailing runs are folded only when more than three entries remain. For 400 500 500 500
        // 500, end falls from 5 to 2, so only 400 500 are written and reading repeats 500 up to
        // last.
        if (end > 3) {
            while (end > 1 && values[end - 2].value == values[end - 1].value) {
                --end;
            }
        }
        int32_t start = 0;
        // Leading unset characters are left out of the range, but at least one value is always
        // written.
        while (start < end - 1 && values[start].value == kNoWidth) {
            ++start;
        }
        // Each block's header repeats the units. Its range runs to last, not end, so reading
        // restores the folded tail.
        text += "\n[widths][" + ptext::FormatInt(m_units) + "][" + ptext::FormatInt(block.first + start) + ":"
            + ptext::FormatInt(block.first + last) + "] ";
        // The line length is counted from the last newline, which the header itself begins with.
        size_t lineLength = text.size() - text.rfind('\n') - 1;
        for (int32_t i = start; i < end; ++i) {
            // The limit is checked before each value, so a line can run one value past 79
            // characters.
            if (lineLength > kWidthsLineLength) {
                text += '\n';
                lineLength = 0;
            }
            const std::string number = ptext::FormatInt(values[i].value) + " ";
            text += number;
            lineLength += number.size();
        }
    }
    // Rewinding lets the caller read the text from its start.
    m_content.Write(text.data(), static_cast<int64_t>(text.size()));
    m_content.Rewind();
    return true;
}

bool OxaTypeResource::PrepareEmbedded(OxaMemoryStream& text)
{
    text.Clear();
    if (m_mode != kEmbedded) {
        return false;
    }
    // A file is looked up only when there are no bytes yet, and only by the bare file name of the
    // source.
    if (m_content.GetLength() == 0 && !m_source.IsEmpty()) {
        OxaWString path(m_source);
        OxaReduceToFileName(path);
        OxaMemoryStream bytes;
        if (FindFontFile(path) && OxaReadRegularFile(path, kMaxFontSize, bytes)) {
            // A file that does not begin like a font program is logged and not embedded, and the
            // source stays as it was.
            if (OxaIsFontProgram(bytes.GetBytes())) {
                m_content.Assign(bytes);
                OxaGetFileName(path, m_source);
            } else {
                OxaLogMessage("Not a font file, not embedded: ", path);
            }
        }
    }
    if (m_content.GetLength() == 0) {
        return false;
    }
    // The stream's size limit is set before the bytes are copied and encoded. If encoding fails,
    // there is no text.
    text.SetMaxSize(kMaxContentText);
    text.Assign(m_content);
    if (!text.EncodeBase64()) {
        return false;
    }
    text.Rewind();
    return true;
}

bool OxaTypeResource::ProduceText(OxaMemoryStream& text)
{
    text.Clear();
    if (m_mode == kWidths) {
        // Widths are dumped into m_content only to be copied out and cleared, so the resource
        // keeps no text between writes.
        DumpWidths();
        text.Assign(m_content);
        m_content.Clear();
        return text.GetLength() > 0;
    }
    return PrepareEmbedded(text);
}

// ---------------------------------------------------------------------------
// Layout XML

bool OxaTypeResource::GetAttribute(const char* name, OxaString& value) const
{
    if (OxaIsName(name, "id")) {
        value = OxaFormatInt(GetId());
    } else if (OxaIsName(name, "type")) {
        // Any mode other than embedded reads back as widths.
        value = m_mode == kEmbedded ? "embedded" : "widths";
    } else if (OxaIsName(name, "source")) {
        value = OxaUtf8Of(m_source).c_str();
    } else if (OxaIsName(name, "name")) {
        value = OxaUtf8Of(m_name).c_str();
    } else if (OxaIsName(name, "style")) {
        value = OxaFormatFlags(kStyles, static_cast<uint32_t>(m_style)).c_str();
    } else if (OxaIsName(name, "size")) {
        // size is the length of the content, which is the decoded font bytes for an embedded
        // resource.
        value = OxaString(std::string_view(ptext::FormatInt(m_content.GetLength())));
    }
    // Unknown names leave value untouched and still answer true.
    return true;
}

bool OxaTypeResource::SetAttribute(const char* name, const char* value)
{
    // Content attributes handled by the base come before this class's own.
    if (SetContentAttribute(name, value)) {
        return true;
    }
    if (OxaIsName(name, "type")) {
        // Any type text other than "embedded" selects widths.
        m_mode = OxaIsName(value, "embedded") ? kEmbedded : kWidths;
    } else if (OxaIsName(name, "id")) {
        SetIdText(value);
    } else if (OxaIsName(name, "source")) {
        m_source = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "name")) {
        m_name = OxaWideOfUtf8(value);
    } else if (OxaIsName(name, "style")) {
        m_style = static_cast<int32_t>(OxaParseFlags(kStyles, value));
    }
    return true;
}

void OxaTypeResource::FinishReading()
{
    // Shared end of reading for XML and KvDF. Oversized text is dropped, and the rest is decoded
    // or parsed.
    DropOverflow("The text of a type resource is larger than allowed, left out: ", m_name);
    ProcessContent();
    if (m_mode == kEmbedded && m_content.GetLength() > kMaxFontSize) {
        OxaLogMessage("The font file of a type resource is larger than allowed, left out: ", m_name);
    }
    // Only embedded bytes within kMaxFontSize are kept. Widths content is cleared either way, and
    // the source is cut to a bare file name.
    if (m_mode != kEmbedded || m_content.GetLength() > kMaxFontSize) {
        m_content.Clear();
    }
    OxaReduceToFileName(m_source);
}

void OxaTypeResource::OnReadEnd()
{
    FinishReading();
}

bool OxaTypeResource::WriteXml(OxaXmlAgent& writer)
{
    // The text first: loading the font file names the source anew.
    OxaMemoryStream content;
    const bool hasText = ProduceText(content);
    writer.BeginElement("typeface");
    WriteAttributeUnless(writer, "id", GetId() == 0);
    WriteAttributeUnless(writer, "type", m_mode == kWidths);
    WriteAttributeUnless(writer, "source", m_source.IsEmpty());
    WriteAttributeUnless(writer, "name", m_name.IsEmpty());
    WriteAttributeUnless(writer, "style", m_style == 0);
    // This is tested after ProduceText, so a widths resource writes no size, and an embedded one
    // writes the length of its font bytes.
    WriteAttributeUnless(writer, "size", m_content.GetLength() == 0);
    // When no text could be produced, anything partly written to it is discarded, so no content is
    // written.
    if (!hasText) {
        content.Clear();
    }
    WriteContent(writer, "typeface", content);
    return true;
}

// ---------------------------------------------------------------------------
// KvDF

int32_t OxaTypeResource::GetPropertyNumber(const char* name, bool enumeration)
{
    static constexpr PropertyName kProperties[] = {
        {"id", kPropId},
        {"type", kPropType},
        {"source", kPropSource},
        {"name", kPropName},
        {"style", kPropStyle},
        {"size", kPropSize},
        {"bits", kPropBits},
    };
    // An enumeration request looks up a style value by name; otherwise the name is mapped to a
    // property key.
    return enumeration ? OxaItemValue({kStyles}, name) : PropertyNumberOf(name, kProperties);
}

bool OxaTypeResource::ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter)
{
    switch (key) {
    case kPropId:
        ReadIdProperty(sdf, type, converter);
        return true;
    case kPropType:
        // The mode is read as a raw integer, unlike the XML type attribute, which maps any text
        // other than "embedded" to widths.
        sdf.ReadInt(m_mode, type, converter);
        return true;
    case kPropSource:
        sdf.ReadWideString(m_source, type, converter);
        return true;
    case kPropName:
        sdf.ReadWideString(m_name, type, converter);
        return true;
    case kPropStyle:
        sdf.ReadInt(m_style, type, converter);
        return true;
    // size is derived when writing, so a value read here is discarded.
    case kPropSize: {
        int32_t ignored = 0;
        sdf.ReadInt(ignored, type, converter);
        return true;
    }
    case kPropBits:
        // Bits are capped at kMaxContentText, like the XML text, and an oversized value is logged
        // with the same message.
        ReadBits(sdf, type, converter, kMaxContentText,
            "The text of a type resource is larger than allowed, left out: ", m_name);
        return true;
    default:
        return false;
    }
}

bool OxaTypeResource::WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t)
{
    OxaMemoryStream text;
    // Unlike XML, size here is the length of the produced text (base64 or widths), not of the font
    // bytes.
    ProduceText(text);
    sdf.WriteInt(table, "id", kPropId, GetId(), 0);
    sdf.WriteInt(table, "type", kPropType, m_mode, kWidths);
    sdf.WriteWideString(table, "source", kPropSource, m_source.Get(), u"");
    sdf.WriteWideString(table, "name", kPropName, m_name.Get(), u"");
    OxaWriteEnum(sdf, table, "style", kPropStyle, m_style, 0, kStyles, true);
    // Clamped to INT32_MAX because the property holds a 32-bit integer.
    const int64_t length = std::min<int64_t>(text.GetLength(), INT32_MAX);
    sdf.WriteInt(table, "size", kPropSize, static_cast<int32_t>(length), 0);
    WriteBits(table, sdf, kPropBits, "typefacebits", kOxaClassTypeResourceBits, text.GetBytes());
    return true;
}

void OxaTypeResource::OnPropertiesRead()
{
    FinishReading();
}

// ---------------------------------------------------------------------------
// OxaTypeResourceTable

std::unique_ptr<OxaResource> OxaTypeResourceTable::NewEntry() const
{
    return std::make_unique<OxaTypeResource>();
}

OxaTypeResource* OxaTypeResourceTable::FindForFont(const OxaFont& font) const
{
    // Only the low byte of the font's style is compared. The name is compared without regard to
    // case, and the first match in list order wins.
    const int32_t style = static_cast<int32_t>(font.GetStyle() & 0xFF);
    for (OxaElement* element : GetEntries()) {
        // Null entries and entries of other kinds are skipped.
        OxaResource* resource = element ? element->AsResource() : nullptr;
        OxaTypeResource* type = resource ? resource->AsTypeResource() : nullptr;
        if (type && type->GetStyle() == style && type->GetName().EqualsNoCase(font.GetName())) {
            return type;
        }
    }
    return nullptr;
}
