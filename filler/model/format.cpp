/*
 * Loads the format elements of data controls from XML into CFormat and its kinds. Create picks the
 * kind from the "xsi:type" attribute, using the spelling of the form's layout mode, and returns an
 * unloaded object on which Load is then called. Each kind's Load first runs the base Load, which
 * reads the custom-formatter and padding children, then reads the kind's own children only when
 * the mask carries kKindChildrenBit. Every Load attaches the node before reading, detaches it
 * afterwards, and returns true.
 */
#include "filler/model/format.h"

#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

bool CPadding::Load(uint32_t mask, const pxml::Node& node, int)
{
    AttachNode(node);
    // Without bit 0x1 nothing is read, and m_present keeps whatever value it had.
    if (mask & 0x1) {
        m_present = 1;
        QString text;
        GetAttribute(QStringLiteral("mode"), text);
        if (text.compare(u"right", Qt::CaseInsensitive) == 0) {
            m_mode = 1;
        } else if (text.compare(u"left", Qt::CaseInsensitive) == 0) {
            m_mode = 0;
        }
        GetText(m_text);
    }
    DetachNode();
    return true;
}

namespace {

// The kinds' types: the 2.x form's spelling, then the 3.x form's.
constexpr struct {
    CFormat::Kind kind;
    const char16_t* layout1;
    const char16_t* layout2;
} kFormatTypes[] = {
    {CFormat::kString, u"string-format", u"StringFormat"},
    {CFormat::kNumber, u"number-format", u"NumberFormat"},
    {CFormat::kBoolean, u"boolean-format", u"BooleanFormat"},
    {CFormat::kDate, u"date-format", u"DateFormat"},
};

} // namespace

CFormat::Kind CFormat::KindOfType(const QString& type, int mode)
{
    // Any mode other than kLoadModeForm, the server form included, uses the second spelling.
    const bool layout1 = mode == CSchemaObject::kLoadModeForm;
    for (const auto& format : kFormatTypes) {
        // Compared only against the column chosen by the mode, so "StringFormat" in form mode
        // gives kPlain.
        if (type == QStringView(layout1 ? format.layout1 : format.layout2)) {
            return format.kind;
        }
    }
    return kPlain;
}

QString CFormat::TypeOfKind(Kind kind, int mode)
{
    const bool layout1 = mode == CSchemaObject::kLoadModeForm;
    for (const auto& format : kFormatTypes) {
        if (format.kind == kind) {
            return QString::fromUtf16(layout1 ? format.layout1 : format.layout2);
        }
    }
    // Reached only for kPlain, which has no row in the table.
    return {};
}

std::unique_ptr<CFormat> CFormat::Create(const pxml::Node& node, int mode)
{
    QString type;
    // If the attribute is absent, type stays empty; no row matches it, so the result is null.
    GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
    switch (KindOfType(type, mode)) {
    case kString:
        return std::make_unique<CStringFormat>();
    case kNumber:
        return std::make_unique<CNumberFormat>();
    case kBoolean:
        return std::make_unique<CBooleanFormat>();
    case kDate:
        return std::make_unique<CDateFormat>();
    case kPlain:
        break;
    }
    return nullptr;
}

QStringList CFormat::ChildNames(Kind kind)
{
    // Every kind, kPlain included, starts with the two children the base Load reads.
    QStringList names {QStringLiteral("custom-formatter"), QStringLiteral("padding")};
    switch (kind) {
    case kString:
        names << QStringLiteral("case-conversion") << QStringLiteral("trim-mode") << QStringLiteral("trim-null");
        break;
    case kNumber:
        names << QStringLiteral("decimal-point") << QStringLiteral("grouping") << QStringLiteral("prefix")
              << QStringLiteral("suffix");
        break;
    case kDate:
        names << QStringLiteral("mask") << QStringLiteral("auto-complete") << QStringLiteral("accept-relative")
              << QStringLiteral("century-border");
        break;
    case kBoolean:
        names << QStringLiteral("true-representation") << QStringLiteral("false-representation");
        break;
    case kPlain:
        break;
    }
    return names;
}

bool CFormat::Load(uint32_t, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // Reset before the loop so that a reload without a custom-formatter child clears the flag.
    m_hasCustomFormatter = 0;
    QString name;
    // A repeated child is read again, so the last occurrence's text is the one kept.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"custom-formatter") {
            m_hasCustomFormatter = 1;
            GetNodeText(child, m_customFormatter);
        } else if (name == u"padding") {
            // Padding is always loaded with mask 1, whatever mask this load was given, so its mode
            // and text are always read.
            m_padding.Load(1, child, mode);
        }
    }
    DetachNode();
    return true;
}

bool CStringFormat::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CFormat::Load(mask, node, mode);
    if (!(mask & kKindChildrenBit)) {
        return true;
    }
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"case-conversion") {
            m_caseConversionText = NodeText(child);
            // Only exact, case-sensitive "lower" and "upper" are recognized. Any other text, empty
            // included, gives kCaseNone, while the raw text is still stored.
            m_caseConversion = m_caseConversionText == u"lower" ? kCaseLower
                : m_caseConversionText == u"upper"              ? kCaseUpper
                                                                : kCaseNone;
        } else if (name == u"trim-mode") {
            m_trimModeText = NodeText(child);
            // Unknown or empty trim text falls back to kTrimBoth, unlike case conversion, whose
            // fallback is none.
            m_trimMode = m_trimModeText == u"none" ? kTrimNone
                : m_trimModeText == u"left"        ? kTrimLeft
                : m_trimModeText == u"right"       ? kTrimRight
                                                   : kTrimBoth;
        } else if (name == u"trim-null") {
            GetNodeBoolText(child, m_trimNull);
        }
    }
    DetachNode();
    return true;
}

CNumberFormat::CNumberFormat()
{
    m_kind = kNumber;
    // The separators start from the string table, so a format without those children keeps these
    // values.
    m_decimalPoint = LoadString(IDS_DEFAULT_DECIMAL_POINT);
    m_groupingSeparator = LoadString(IDS_DEFAULT_GROUPING_SEPARATOR);
}

bool CNumberFormat::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CFormat::Load(mask, node, mode);
    if (!(mask & kKindChildrenBit)) {
        return true;
    }
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"decimal-point") {
            m_decimalPoint = NodeText(child);
        } else if (name == u"grouping") {
            // A grouping child switches grouping on by its presence alone, whatever size TextToInt
            // returns.
            m_groupingSize = TextToInt(NodeText(child));
            m_grouping = 1;
            GetNodeAttribute(child, QStringLiteral("separator"), m_groupingSeparator);
        } else if (name == u"prefix") {
            m_prefix = NodeText(child);
        } else if (name == u"suffix") {
            m_suffix = NodeText(child);
        }
    }
    DetachNode();
    return true;
}

bool CDateFormat::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CFormat::Load(mask, node, mode);
    if (!(mask & kKindChildrenBit)) {
        return true;
    }
    AttachNode(node);
    // The default is 1, so a load with the kind bit and no non-empty century-border child ends
    // with the flag at 0.
    m_hasCenturyBorder = 0;
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"mask") {
            m_mask = NodeText(child);
        } else if (name == u"auto-complete") {
            // Only the exact text "true" gives 1; anything else, such as "TRUE" or "1", gives 0.
            m_autoComplete = NodeText(child) == u"true" ? 1 : 0;
        } else if (name == u"accept-relative") {
            m_acceptRelative = NodeText(child) == u"true" ? 1 : 0;
        } else if (name == u"century-border") {
            const QString text = NodeText(child);
            if (!text.isEmpty()) {
                m_hasCenturyBorder = 1;
                // An empty century-border leaves m_centuryBorder unchanged, while the flag stays
                // 0.
                m_centuryBorder = TextToInt(text);
            }
        }
    }
    DetachNode();
    return true;
}

bool CBooleanFormat::Load(uint32_t mask, const pxml::Node& node, int mode)
{
    CFormat::Load(mask, node, mode);
    if (!(mask & kKindChildrenBit)) {
        return true;
    }
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"true-representation") {
            // The texts change only when these children are present; otherwise they stay "true"
            // and "false".
            m_trueText = NodeText(child);
        } else if (name == u"false-representation") {
            m_falseText = NodeText(child);
        }
    }
    DetachNode();
    return true;
}
