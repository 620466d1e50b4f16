#include "filler/model/data_row.h"

#include "filler/model/dataset.h"
#include "filler/model/date_pattern.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/placeholders.h"
#include "filler/model/text_helpers.h"
#include "filler/model/xml_archive.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"

#include <QStringList>

#include <algorithm>
#include <vector>

CDataRow::CDataRow(CForm* form)
    : m_form(form)
{
}

const QString& CRowNames::Get(std::string_view utf8)
{
    auto found = m_names.find(utf8);
    if (found == m_names.end()) {
        found = m_names.emplace(std::string(utf8), QStringFromXml(utf8)).first;
    }
    return found->second;
}

void CRowNames::Step(std::uint64_t bytes) const
{
    // A short text is a step of the element that holds it.
    if (bytes < 1024) {
        return;
    }
    if (!pclock::WorkStep(std::uint32_t(std::min<std::uint64_t>(bytes, std::uint64_t(1) << 30) / 1024)) && m_stopped) {
        m_stopped();
    }
}

namespace {

// The most UTF-8 of a text made in one step of the work (a millisecond or
// so).
constexpr size_t kTextPiece = size_t(1) << 20;

// How long `text` may grow as ValueFromDocument makes it the row's (each
// line break four characters, each "<" one more), in characters. A register
// reads every value of every record through here, so the text is walked
// once, eight characters at a time (a block the compiler turns into a few
// vector instructions), the rest one by one.
qsizetype ValueGrowth(const QString& text)
{
    const auto growth
        = [](char16_t c) { return 3u * (unsigned(c == u'\n') + unsigned(c == u'\r')) + unsigned(c == u'<'); };
    constexpr size_t kBlock = 8;
    const std::u16string_view characters = Utf16View(text);
    qsizetype total = 0;
    size_t i = 0;
    for (; i + kBlock <= characters.size(); i += kBlock) {
        unsigned block = 0;
        for (size_t j = 0; j < kBlock; ++j) {
            block += growth(characters[i + j]);
        }
        total += block;
    }
    for (; i < characters.size(); ++i) {
        total += growth(characters[i]);
    }
    return total;
}

} // namespace

void CDataRow::ReadText(const pxml::Node& node, QString& text, const CRowNames& names)
{
    // A text of one short piece, the usual value, is made at once.
    const pxml::Node first = node.FirstChild();
    if (!first || (first.Type() == pxml::NodeType::Text && !first.NextSibling())) {
        if (const size_t size = first.ContentUtf8().size(); size <= kTextPiece) {
            GetNodeText(node, text);
            names.Step(size);
            return;
        }
    }
    TextPieces pieces;
    GetNodeTextPieces(node, pieces);
    if (pieces.bytes <= kTextPiece) {
        GetNodeText(node, text);
        names.Step(pieces.bytes);
        return;
    }
    // A UTF-8 text has at most as many UTF-16 units as bytes.
    text.clear();
    text.reserve(qsizetype(pieces.bytes));
    for (std::string_view piece : pieces.pieces) {
        while (!piece.empty()) {
            size_t size = std::min(piece.size(), kTextPiece);
            // Never inside a character: its continuation bytes go with it.
            while (size < piece.size() && size > 0 && (static_cast<unsigned char>(piece[size]) & 0xC0) == 0x80) {
                --size;
            }
            if (size == 0) {
                size = std::min(piece.size(), kTextPiece);
            }
            names.Step(size);
            text += QStringFromXml(piece.substr(0, size));
            piece.remove_prefix(size);
        }
    }
    // Room the text does not use is given back.
    if (text.capacity() - text.size() > text.size() / 8) {
        text.squeeze();
    }
}

bool CDataRow::Load(uint32_t, const pxml::Node& node, int)
{
    CRowNames names;
    return Load(node, names);
}

bool CDataRow::Load(const pxml::Node& node, CRowNames& names)
{
    AttachNode(node);
    m_sources.clear();
    m_notRecalculated.clear();
    std::string storage;
    // A register reads thousands of rows: the row's values are reached
    // without the load's cursor (each element still a step of the work).
    const auto next = [](pxml::Node child) {
        std::uint32_t steps = 1;
        while (child && child.Type() != pxml::NodeType::Element) {
            child = child.NextSibling();
            ++steps;
        }
        return child && pclock::WorkStep(steps) ? child : pxml::Node();
    };
    pxml::Node first = next(node.FirstChild());
    if (first && first.HasName("xml")) {
        // The declaration's stand-in: the cursor's walk knows where to go on.
        first = FirstChildElement();
    }
    for (pxml::Node child = first; child; child = next(child.NextSibling())) {
        if (child.HasName("element")) {
            QString value;
            ReadText(child, value, names);
            if (const qsizetype growth = ValueGrowth(value); growth > 0) {
                names.Hold(2 * std::uint64_t(growth));
                names.Step(std::uint64_t(value.size()));
            }
            ValueFromDocument(value);
            // What making a long value took since its last piece is a step
            // as well: a reading past its time ends here, not a value later.
            names.Step(std::uint64_t(value.size()) >= kTextPiece ? kTextPiece : 0);
            const std::optional<std::string_view> id = child.GetAttributeUtf8("id", storage);
            m_values.insert(id ? names.Get(*id) : QString(), std::move(value));
        } else if (child.HasName("key")) {
            ReadText(child, m_key, names);
            // Each line break may become two characters.
            const qsizetype breaks = m_key.count(u'\n') + m_key.count(u'\r');
            if (breaks > 0) {
                names.Hold(2 * std::uint64_t(breaks));
            }
            KeyFromDocument(m_key);
        }
    }
    DetachNode();
    return true;
}

std::uint64_t CDataRow::HeldBytes() const
{
    // A text's characters with the header of its storage; an empty one
    // holds none.
    const auto text = [](const QString& value) {
        return value.isEmpty() ? std::uint64_t(0) : std::uint64_t(32 + 2 * value.size());
    };
    // The table's first storage (48 entries of two texts, with its offsets),
    // then per value its entry and the share of the table's growth.
    constexpr std::uint64_t kTableBytes = 2560;
    constexpr std::uint64_t kEntryBytes = 80;
    std::uint64_t bytes = text(m_key);
    if (!m_values.isEmpty()) {
        bytes += kTableBytes + kEntryBytes * std::uint64_t(m_values.size());
        for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
            bytes += text(it.value());
        }
    }
    return bytes;
}

namespace {

bool HasAnyOf(const QString& text, std::u16string_view characters)
{
    // A search for each character (Qt's is vectorised) is many times faster
    // on a long value than one walk that compares each character with all.
    return std::any_of(characters.begin(), characters.end(), [&text](char16_t c) { return text.contains(QChar(c)); });
}

} // namespace

void CDataRow::ValueFromDocument(QString& value)
{
    // Every text replaced below holds one of these: a value without them
    // (nearly every one) stays as it is.
    if (!HasAnyOf(value, u"\r\n&<")) {
        return;
    }
    // What the document holds as "<br>" or "<lf>" was typed so (its breaks
    // are CR LF): it stays text.
    if (value.contains(u'<')) {
        static const QString typedBreak = QStringLiteral("<") + QChar(kTextMarkerMark) + QStringLiteral("br>");
        static const QString typedSoftBreak = QStringLiteral("<") + QChar(kTextMarkerMark) + QStringLiteral("lf>");
        value.replace(QStringLiteral("<br>"), typedBreak);
        value.replace(QStringLiteral("<lf>"), typedSoftBreak);
    }
    value.replace(QStringLiteral("&#x0A;"), QStringLiteral("\n"));
    value.replace(QStringLiteral("&#x0D;"), QStringLiteral("\r"));
    value.replace(QStringLiteral("&#xD"), QStringLiteral("\r"));
    value.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    value.replace(QStringLiteral("\n\r"), QStringLiteral("\r"));
    value.replace(u'\n', u'\r');
    value.replace(QStringLiteral("\r"), QStringLiteral("<br>"));
}

QString CDataRow::ValueText(const QString& value, QStringView lineBreak)
{
    if (!value.contains(u'<')) {
        return value;
    }
    QString text = value;
    text.replace(QStringLiteral("<br>"), lineBreak.toString());
    text.remove(QStringLiteral("<lf>"));
    return TypedValue(text);
}

QString CDataRow::TypedValue(const QString& value)
{
    if (!value.contains(QChar(kTextMarkerMark))) {
        return value;
    }
    QString text = value;
    text.replace(QStringLiteral("<") + QChar(kTextMarkerMark), QStringLiteral("<"));
    return text;
}

void CDataRow::KeyFromDocument(QString& key)
{
    if (!HasAnyOf(key, u"\r\n")) {
        return;
    }
    key.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    key.replace(QStringLiteral("\n\r"), QStringLiteral("\r"));
    key.replace(u'\n', u'\r');
    key.replace(QStringLiteral("\r"), QStringLiteral("\r\n"));
}

QString CDataRow::GetRecordKey() const
{
    const CDataset* dataset = m_form ? m_form->GetModel().GetPrimaryDataset() : nullptr;
    if (!dataset) {
        return m_key;
    }
    // The key follows its fields: once any of the key elements holds a
    // value, the key is made of their values; a row whose key elements are
    // all empty (a record made elsewhere) keeps the key it was read with.
    QStringList parts;
    bool any = false;
    for (const QString& name : dataset->GetKeyNames()) {
        if (name.isEmpty() || !dataset->FindElement(name)) {
            continue;
        }
        const QString value = m_values.value(name);
        any = any || !value.isEmpty();
        parts.append(value);
    }
    if (!any) {
        return m_key;
    }
    // A key is held with CR LF line ends, a value with "<br>".
    return ValueText(parts.join(u';'), u"\r\n");
}

void CDataRow::WriteXml(CXMLArchive& ar, const ElementShownFn& isShown) const
{
    ar.StartElement(QStringLiteral("datarow"));
    ar.StartElement(QStringLiteral("key"));
    ar.WriteText(GetRecordKey());
    ar.EndElement(QStringLiteral("key"));

    // The model's element order first, then the names it does not know in
    // name order, so that the same data always gives the same document.
    const CDataset* dataset = m_form ? m_form->GetModel().GetPrimaryDataset() : nullptr;
    struct Entry {
        const QString* name;
        const QString* value;
        const CElement* element;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(m_values.size()));
    if (dataset) {
        for (const auto& element : dataset->GetElementMap()) {
            const auto it = m_values.constFind(element->GetName());
            if (it != m_values.cend())
                entries.push_back({&it.key(), &it.value(), element.get()});
        }
    }
    const size_t known = entries.size();
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (!dataset || !dataset->FindElement(it.key()))
            entries.push_back({&it.key(), &it.value(), nullptr});
    // By UTF-16 code units, QString's own order, compared in place.
    std::sort(entries.begin() + static_cast<std::ptrdiff_t>(known), entries.end(), [](const Entry& a, const Entry& b) {
        const QChar* x = a.name->constData();
        const QChar* y = b.name->constData();
        const qsizetype n = std::min(a.name->size(), b.name->size());
        for (qsizetype i = 0; i < n; ++i)
            if (x[i] != y[i])
                return x[i].unicode() < y[i].unicode();
        return a.name->size() < b.name->size();
    });

    const QString elementTag = QStringLiteral("element");
    const QString idAttribute = QStringLiteral("id");
    for (const Entry& entry : entries) {
        if (entry.value->isEmpty())
            continue;
        if (entry.element && entry.element->IsClearIfInvisible() && isShown && !isShown(*entry.name))
            continue;
        // A step of the work (a save gives the window its turns from its
        // steps), weighed by the value's length: a kilobyte in a step. A
        // save abandoned at a turn writes no more values (what it wrote is
        // never kept).
        if (!pclock::WorkStep(std::uint32_t(1 + std::min<qsizetype>(entry.value->size(), qsizetype(1) << 30) / 1024))
            && pclock::UntimedWorkAbandoned()) {
            break;
        }
        ar.StartElement(elementTag);
        ar.WriteAttribute(idAttribute, *entry.name);
        const QString& value = *entry.value;
        if (std::any_of(value.cbegin(), value.cend(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'<'; })) {
            QString text = value;
            text.remove(u'\r');
            text.remove(u'\n');
            ar.WriteText(ValueText(text, u"\r\n"));
        } else {
            ar.WriteText(value);
        }
        ar.EndElement(elementTag);
    }
    ar.EndElement(QStringLiteral("datarow"));
}

bool CDataRow::IsKeyElement(const QString& elementId) const
{
    const CDataset* dataset = m_form ? m_form->GetModel().GetPrimaryDataset() : nullptr;
    return dataset && dataset->GetKeyNames().contains(elementId);
}

void CDataRow::KeyFieldsChanged()
{
    // From now on the key is what its fields hold, nothing once they are
    // emptied: the key the row was read with no longer stands for it.
    m_key.clear();
}

bool CDataRow::SetValue(const QString& elementId, const QString& value, ValueSource source)
{
    if (source == ValueSource::Stored)
        m_sources.remove(elementId);
    else
        m_sources.insert(elementId, source);
    const auto it = m_values.constFind(elementId);
    if (it != m_values.cend() && it.value() == value)
        return false;
    if (IsKeyElement(elementId) && (it != m_values.cend() ? it.value() : QString()) != value)
        KeyFieldsChanged();
    m_values.insert(elementId, value);
    return true;
}

bool CDataRow::SetValue(const QString& elementId, const QString& value)
{
    const auto it = m_values.constFind(elementId);
    if (it != m_values.cend() && it.value() == value)
        return false;
    m_sources.remove(elementId);
    if (IsKeyElement(elementId) && (it != m_values.cend() ? it.value() : QString()) != value)
        KeyFieldsChanged();
    m_values.insert(elementId, value);
    return true;
}

bool CDataRow::RemoveValue(const QString& elementId)
{
    const auto it = m_values.constFind(elementId);
    if (it == m_values.cend())
        return false;
    if (!it.value().isEmpty() && IsKeyElement(elementId))
        KeyFieldsChanged();
    m_values.erase(it);
    m_sources.remove(elementId);
    return true;
}

bool CDataRow::CopyValues(const CDataRow& other)
{
    return SetValues(other.m_values, other.m_sources);
}

bool CDataRow::SetValues(const QHash<QString, QString>& values, const QHash<QString, ValueSource>& sources)
{
    m_sources = sources;
    if (m_values == values)
        return false;
    // A record kept from the values shown takes their key fields as they
    // are, emptied ones too.
    const CDataset* dataset = m_form ? m_form->GetModel().GetPrimaryDataset() : nullptr;
    if (dataset) {
        const QStringList& keys = dataset->GetKeyNames();
        if (std::any_of(keys.cbegin(), keys.cend(),
                [this, &values](const QString& name) { return m_values.value(name) != values.value(name); }))
            KeyFieldsChanged();
    }
    m_values = values;
    return true;
}

namespace {

// A date default as the data document writes dates: one written year first
// ("2026-12-17", as the field shows it) is stored day first, so that the
// scripts read it as every other date of the record; any other text stays
// as written.
QString StoredDateOfDefault(const QString& value)
{
    const QString text = value.trimmed();
    StoredDate date;
    if (text.size() < 5 || text.at(4) != u'-' || !ReadStoredDate(text, date))
        return value;
    const QString day = CanonicalDateText(date);
    return date.hour == 0 && date.minute == 0 && date.second == 0 ? day.left(10) : day;
}

} // namespace

bool CDataRow::InitDefaults()
{
    QHash<QString, QString> before;
    before.swap(m_values);
    m_sources.clear();
    m_notRecalculated.clear();
    const CDataset* dataset = m_form ? m_form->GetModel().GetPrimaryDataset() : nullptr;
    if (!dataset)
        return !before.isEmpty();
    qsizetype total = 0;
    for (const auto& element : dataset->GetElementMap()) {
        const QString text = element->GetDefaultText();
        if (text.isEmpty() || element->GetDefaultKind() != 1)
            continue;
        QString value;
        if (text.compare(u"sysdate", Qt::CaseInsensitive) == 0)
            value = m_form->GetHost().CurrentDateTime().date().toString(QStringLiteral("dd.MM.yyyy"));
        else
            value = ExpandDefault(text, std::max<qsizetype>(0, kMaxDefaultsLength - total));
        // A default written over several lines holds CR LF; in the row a line
        // break is "<br>", and the writer drops bare CR and LF.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        value.replace(u'\n', u'\r');
        value.replace(QStringLiteral("\r"), QStringLiteral("<br>"));
        if (element->GetTypeCode() == CElement::kDate)
            value = StoredDateOfDefault(value);
        total += value.size();
        m_values.insert(element->GetName(), value);
    }
    return m_values != before;
}

QString CDataRow::ExpandDefault(const QString& text) const
{
    return ExpandDefault(text, kMaxDefaultsLength);
}

namespace {

// Cuts out every "${...}" that is left: again and again the text from the
// first "${" through the first "}", while that "${" stands before that "}".
// A cut can join a "$" before it with a "{" after it into a new "${"; the
// single pass below keeps to the same result.
QString RemoveUnresolvedReferences(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype close = text.indexOf(u'}', pos);
        if (close < 0)
            break;
        if (out.endsWith(u'$') && pos < text.size() && text.at(pos) == u'{') {
            out.chop(1);
            pos = close + 1;
            continue;
        }
        const qsizetype open = text.indexOf(u"${", pos);
        if (open < 0 || close < open)
            break;
        out += QStringView(text).mid(pos, open - pos);
        pos = close + 1;
    }
    out += QStringView(text).mid(pos);
    return out;
}

} // namespace

QString CDataRow::ExpandDefault(const QString& text, qsizetype limit) const
{
    // One walk over the text: every "${value:name}" whose name has a value is
    // replaced by it. A result that would grow beyond the limit keeps the
    // reference, which is then cut out like any unresolved one, so defaults
    // that refer to each other twice over cannot double their length from
    // element to element.
    const ExpandedPlaceholders expanded
        = ExpandPlaceholders(text, PlaceholderValuesOf(m_values), UnknownPlaceholder::Keep, limit);
    return RemoveUnresolvedReferences(expanded.text);
}
