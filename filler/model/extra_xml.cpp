/*
 * Reads the package description XML into CExtraXML and its header, options and signature parts,
 * and answers permission questions from it. CExtraXML::Load walks the root's children, hands the
 * header, options and signature elements to their parts' Load, and collects the permissions
 * itself. The header and signature read their plain text children through ReadTextFields. Each
 * Load attaches its node, walks the children and detaches before returning true.
 */
#include "filler/model/extra_xml.h"

#include "filler/model/text_helpers.h"

#include <initializer_list>

namespace {

// Only the text after this marker in a permission element is kept as an action.
const QString kPrefix = QStringLiteral("formPackage:");

struct TextField {
    const char16_t* element;
    QString* field;
};

// Each child element named in the table gives its text to the field (the
// last such child wins).
void ReadTextFields(CSchemaObject& object, const pxml::Node& node, std::initializer_list<TextField> fields)
{
    object.AttachNode(node);
    QString name;
    // Children whose names are not in the table are skipped, and names are compared exactly, case
    // included.
    for (pxml::Node child = object.GetFirstChild(name); child; child = object.GetNextChild(name)) {
        for (const TextField& field : fields)
            if (name == QStringView(field.element))
                CSchemaObject::GetNodeText(child, *field.field);
    }
    object.DetachNode();
}

} // namespace

const QStringList& CExtraXML::COptions::KnownOptions()
{
    // Each name a Get... of the description reads.
    static const QStringList names {
        QStringLiteral("multi-instance-mode"), QStringLiteral("layout"), QStringLiteral("default-locale")};
    return names;
}

bool CExtraXML::COptions::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        // Other children are ignored. A param name given twice ends with the value of its last
        // param.
        if (name == u"param")
            ReadNodeParam(child, m_options);
    }
    DetachNode();
    return true;
}

bool CExtraXML::CHeader::Load(uint32_t, const pxml::Node& node, int)
{
    ReadTextFields(*this, node,
        {
            {u"package-specification", &m_packageSpecification},
            {u"package-creator", &m_packageCreator},
            {u"package-source", &m_packageSource},
            {u"package-id", &m_packageId},
            {u"upload-location", &m_uploadLocation},
            {u"form", &m_form},
        });
    // The default is reset before the check, so a second load with another creator gets a fresh
    // answer.
    m_showControlBackgroundDefault = 1;
    static const char16_t* const kVersionsWithoutBackground[]
        = {u" 2.4", u" 2.5", u" 3.0", u" 3.1", u" 3.1.1", u" 3.1.2", u" 3.2", u" 3.2.1", u" 3.2.2"};
    // The creator must end with a space and then a listed version. Example: "Editor 3.1" matches "
    // 3.1", but "Editor 3.3.1" and "Editor 13.1" do not, because neither has a space just before
    // the matching digits.
    for (const char16_t* version : kVersionsWithoutBackground)
        if (StringEndsWith(m_packageCreator, QString::fromUtf16(version)))
            m_showControlBackgroundDefault = 0;
    return true;
}

bool CExtraXML::CSignature::Load(uint32_t, const pxml::Node& node, int)
{
    ReadTextFields(*this, node,
        {
            {u"manager-url", &m_managerUrl},
            {u"manager-certificate", &m_managerCertificate},
            {u"backend-certificate", &m_backendCertificate},
            {u"allow-user-selection", &m_allowUserSelection},
            {u"preview-format", &m_previewFormat},
        });
    return true;
}

bool CExtraXML::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        // A repeated part element loads into the same part again.
        if (name == u"header") {
            m_header.Load(flags, child, mode);
        } else if (name == u"options") {
            m_options.Load(flags, child, mode);
        } else if (name == u"permission") {
            QString text;
            GetNodeText(child, text);
            // Text is kept from just after the first marker, wherever it stands. "x
            // formPackage:print" gives "print", "formPackage:" alone gives an empty action, and
            // text without the marker adds nothing. Entries build up across loads and are never
            // cleared here.
            const qsizetype at = text.indexOf(kPrefix);
            if (!text.isEmpty() && at >= 0)
                m_permitted.append(text.mid(at + kPrefix.size()));
        } else if (name == u"signature") {
            m_signature.Load(flags, child, mode);
        }
    }
    DetachNode();
    return true;
}

bool CExtraXML::IsActionPermitted(const QString& action) const
{
    // A linear, case-insensitive scan. When an empty entry is present, the empty action counts as
    // permitted.
    for (const QString& permitted : m_permitted)
        if (permitted.compare(action, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
