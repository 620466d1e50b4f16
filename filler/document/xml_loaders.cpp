#include "filler/document/xml_loaders.h"

#include "filler/document/document_account.h"
#include "filler/document/file_helpers.h"
#include "filler/document/settings_table.h"
#include "filler/model/atomic_save_file.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/save_file.h"
#include "filler/model/string_table.h"
#include "filler/model/xml_archive.h"

#include "platform/clock/work_pause.h"

namespace {

constexpr uint32_t kLoadAll = 0xffff;

struct FormSchemaRow {
    const char* contains;
    const char* schema;
    const char* ns; // the namespace the cache is told
    int mode; // 0: unchanged
    int serverForm;
};

// Tested in this order by containment in the lower-cased namespace.
const FormSchemaRow kFormSchemas[] = {
    {"form-2.1.xsd", "form-2.1.xsd", "form-2.1.xsd", 0, 0},
    {"form-2.4.xsd", "form-2.4.xsd", pxtns::kForm24, 0, 1},
    {"form-2.5.xsd", "form-2.5.xsd", pxtns::kForm25, 0, 1},
    {pxtns::kForm30, "form.xsd", pxtns::kForm30, 2, 1},
    {pxtns::kForm32, "form-3.2/form.xsd", pxtns::kForm32, 2, 1},
};

} // namespace

bool CFormLoader::Load(CXmlBytes file, CForm& form, int& mode)
{
    m_namespace.clear();
    pxml::Node root = m_xml.LoadDocument(file, false, {}, {});
    if (!root) {
        return false;
    }
    m_namespace = CForm::ReadNamespaceAttribute(root);
    const QString ns = m_namespace.toLower();
    if (ns.isEmpty()) {
        return false;
    }
    const FormSchemaRow* row = nullptr;
    for (const FormSchemaRow& candidate : kFormSchemas) {
        if (ns.contains(QString::fromLatin1(candidate.contains).toLower())) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr) {
        return false;
    }
    if (row->mode != 0) {
        mode = row->mode;
    }
    // The tree is the interface's while it is validated: one it refuses is
    // let go at once.
    root = pxml::Node();
    root = m_xml.ValidateDocument(file, QString::fromLatin1(row->schema), QString::fromLatin1(row->ns));
    if (!root) {
        return false;
    }
    m_host.SetServerForm(row->serverForm);
    return form.Load(kLoadAll, root, mode);
}

bool CFormLoader::LoadLayout(CXmlBytes file, CForm& form, int& mode)
{
    // The first attempt is expected to fail for every layout of another
    // schema: it stays quiet.
    pxml::Node root
        = m_xml.LoadDocument(file, true, QStringLiteral("form-2.1.xsd"), QString::fromLatin1(pxtns::kForm21), false);
    if (!root) {
        const QString error = m_xml.GetLastError().toLower();
        if (error.contains(QLatin1String("form-2.4.xsd"))) {
            root = m_xml.LoadDocument(file, false, QStringLiteral("form-2.4.xsd"), QStringLiteral("form-2.4.xsd"));
        } else if (error.contains(QLatin1String("form-2.5.xsd"))) {
            root = m_xml.LoadDocument(file, false, QStringLiteral("form-2.5.xsd"), QStringLiteral("form-2.5.xsd"));
        } else {
            mode = 2;
            root = m_xml.LoadDocument(file, false, QStringLiteral("form.xsd"), QStringLiteral("form.xsd"));
        }
        if (!root) {
            return false;
        }
        m_host.SetServerForm(1);
    }
    return form.LoadPages(kLoadAll, root, mode);
}

bool CInfoLoader::Load(CXmlBytes file, CForm& form)
{
    pxml::Node root
        = m_xml.LoadDocument(file, true, QStringLiteral("form-2.1.xsd"), QString::fromLatin1(pxtns::kForm21), false);
    if (!root) {
        if (!m_xml.GetLastError().toLower().contains(QLatin1String("info-1.0.xsd"))) {
            m_xml.ReportLastError();
            return false;
        }
        root = m_xml.LoadDocument(file, false, QStringLiteral("info-1.0.xsd"), QString::fromLatin1(pxtns::kInfo));
        if (!root) {
            return false;
        }
    }
    return form.GetInfo().Load(kLoadAll, root, 1);
}

bool CExtraXMLLoader::Load(CXmlBytes file, CExtraXML& extra, int mode)
{
    const bool bundle = mode != CSchemaObject::kLoadModeForm;
    const pxml::Node root = m_xml.LoadDocument(file, true,
        bundle ? QStringLiteral("form-3.2/form-bundle.xsd") : QStringLiteral("form-package-1.0.xsd"),
        QString::fromLatin1(bundle ? pxtns::kBundle32 : pxtns::kPackage));
    if (!root) {
        return false;
    }
    return extra.Load(kLoadAll, root, 1);
}

namespace {

// The structure of the data document, as "xml-data-1.0.xsd" gives it: the
// root "xml-data" holds "form", "instance" and "id"; an instance holds
// "datarow"; a data row holds "key" (once at most) and "element". Elements of another
// namespace may stand beside these anywhere and are not looked into;
// attributes of another namespace may stand on every element, and "id" on
// "element". Texts hold no elements; the others hold no text but white
// space. Each fault throws as a validation does.
class CDataStructure {
public:
    // A child of the root as it is handed over, or the root itself once the
    // document is whole.
    void Check(const pxml::Node& node)
    {
        const pxml::Node parent = node.ParentNode();
        if (!parent || parent.Type() != pxml::NodeType::Element) {
            CheckRoot(node);
            return;
        }
        if (!m_rootChecked) {
            CheckRoot(parent);
        }
        static constexpr const char* kRootChildren[] = {"form", "instance", "id"};
        if (CheckContent(node, kRootChildren) == "instance") {
            for (pxml::Node row = node.FirstChild(); row; row = row.NextSibling()) {
                static constexpr const char* kInstanceChildren[] = {"datarow"};
                if (CheckContent(row, kInstanceChildren) != "datarow") {
                    continue;
                }
                bool keyed = false;
                for (pxml::Node value = row.FirstChild(); value; value = value.NextSibling()) {
                    static constexpr const char* kRowChildren[] = {"key", "element"};
                    if (CheckContent(value, kRowChildren) != "key") {
                        continue;
                    }
                    // A record is known by one key: of two, neither is
                    // taken for it.
                    if (keyed) {
                        Refuse(value, QStringLiteral("the data row holds a second 'key'"),
                            pxml::ParseReason::SchemaElement, "key");
                    }
                    keyed = true;
                }
            }
        }
    }

private:
    static constexpr std::string_view kNamespace = pxtns::kData;

    // The log's words, and the kind of refusal with the element it names
    // for the person's.
    [[noreturn]] static void Refuse(const pxml::Node& node, const QString& reason,
        pxml::ParseReason why = pxml::ParseReason::SchemaElement, std::string_view element = {})
    {
        throw pxml::ParseError({pxml::DomErrorCode::ValidationFailed, node.Line(), 0, reason.toStdU16String(), why, 0,
            0, Name(element).toStdU16String()});
    }
    static QString Name(std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }

    void CheckRoot(const pxml::Node& root)
    {
        m_rootChecked = true;
        if (root.NamespaceUriUtf8() != kNamespace || root.LocalNameUtf8() != "xml-data") {
            Refuse(root,
                QStringLiteral("the root element '%1' is not the data document's 'xml-data' of the namespace %2")
                    .arg(Name(root.LocalNameUtf8()), Name(kNamespace)),
                pxml::ParseReason::SchemaElement, root.LocalNameUtf8());
        }
        CheckAttributes(root, false);
    }

    // Only attributes of another namespace, and with `id` an "id".
    static void CheckAttributes(const pxml::Node& element, bool id)
    {
        std::string_view refused;
        const bool allowed = element.VisitAttributes([&](std::string_view uri, std::string_view name) {
            if ((uri.empty() && !(id && name == "id")) || uri == kNamespace) {
                refused = name;
                return false;
            }
            return true;
        });
        if (!allowed) {
            Refuse(element,
                QStringLiteral("the attribute '%1' is not allowed on the element '%2'")
                    .arg(Name(refused), Name(element.LocalNameUtf8())),
                pxml::ParseReason::SchemaAttribute, element.LocalNameUtf8());
        }
    }

    // A node of an element's content: text of white space, a comment, an
    // element of another namespace (passed over) or one of `expected`,
    // whose attributes and (for a text) content are checked. The name of the
    // expected element it is; empty for any other node.
    template <size_t N> static std::string_view CheckContent(const pxml::Node& node, const char* const (&expected)[N])
    {
        switch (node.Type()) {
        case pxml::NodeType::Text:
        case pxml::NodeType::CData:
            if (!pxml::IsWhitespaceOnly(node.ContentUtf8())) {
                Refuse(node,
                    QStringLiteral("the element '%1' holds text; it holds elements only")
                        .arg(Name(node.ParentNode().LocalNameUtf8())),
                    pxml::ParseReason::SchemaValue, node.ParentNode().LocalNameUtf8());
            }
            return {};
        case pxml::NodeType::Element:
            break;
        default:
            return {};
        }
        const std::string_view uri = node.NamespaceUriUtf8();
        if (!uri.empty() && uri != kNamespace) {
            return {};
        }
        const std::string_view name = node.LocalNameUtf8();
        for (const char* candidate : expected) {
            if (uri == kNamespace && name == candidate) {
                const bool isText = name != "instance" && name != "datarow";
                CheckAttributes(node, name == "element");
                if (isText) {
                    CheckText(node);
                }
                return name;
            }
        }
        Refuse(node,
            QStringLiteral("the element '%1' is not expected in '%2'")
                .arg(Name(name), Name(node.ParentNode().LocalNameUtf8())),
            pxml::ParseReason::SchemaElement, name);
    }

    // A text holds no element, of whatever namespace.
    static void CheckText(const pxml::Node& text)
    {
        for (pxml::Node child = text.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element) {
                Refuse(child,
                    QStringLiteral("the element '%1' holds the element '%2'; it holds text only")
                        .arg(Name(text.LocalNameUtf8()), Name(child.LocalNameUtf8())),
                    pxml::ParseReason::SchemaElement, child.LocalNameUtf8());
            }
        }
    }

    bool m_rootChecked = false;
};

} // namespace

bool CDataLoader::Read(CXmlBytes file, CFormData& data, CDocumentAccount& account, bool keep, bool report,
    const std::function<bool()>& wanted, const std::function<void()>& letGo)
{
    // The records are read one at a time as the parse hands them over: the
    // tree of a register (many times the size of its values) is never whole,
    // and what is charged is what the records hold.
    CRowNames names;
    CDataStructure structure;
    CAccountCharge held = account.Take(CDocumentAccount::Line::Data, 0);
    const auto pastBudget = [&account](long line) {
        const std::uint64_t limit = account.Limit(CDocumentAccount::Line::Data);
        return pxml::ParseError({pxml::DomErrorCode::Fail, line, 0,
            FormatString(
                IDS_XML_REASON_DATA_BUDGET, {QString::number(limit >> 20), QString(settings::kMaxDataMiB.Key())})
                .toStdU16String(),
            pxml::ParseReason::Caller});
    };
    // The record being read is charged as its texts are read, before it is
    // whole: each text byte of the tree, and the two bytes of the character
    // it becomes in the record, which holds both while it makes its values.
    // A value too long for what is left is refused where the reading
    // reaches the bound, not once it has been read and made. What a value
    // grows by as the record makes it its own is charged before it grows.
    constexpr std::uint64_t kBytesPerTextByte = 3;
    // The document's own bytes are held as long as its records are read
    // from them: the records and the bytes they are made from are bounded
    // together, so that a document whose records alone would fit is still
    // refused once both would not.
    CAccountCharge document = account.Take(CDocumentAccount::Line::Data, std::uint64_t(file.View().size()));
    const auto documentFits = [&](long at) {
        if (!document) {
            throw pastBudget(at);
        }
    };
    CAccountCharge reading;
    CAccountCharge growing = account.Take(CDocumentAccount::Line::Data, 0);
    long line = 0;
    const auto holding = [&](std::uint64_t textBytes, long at) {
        documentFits(at);
        line = at;
        reading.Reset();
        reading = account.Take(CDocumentAccount::Line::Data, kBytesPerTextByte * textBytes);
        if (!reading) {
            throw pastBudget(at);
        }
    };
    // A long text is made in steps of the work: past its time, the reading
    // ends there.
    names.SetBounds(
        [&](std::uint64_t bytes) {
            if (!growing.Add(bytes)) {
                throw pastBudget(line);
            }
        },
        [&] {
            throw pxml::ParseError({pxml::DomErrorCode::WorkLimit, line, 0,
                u"Reading the document took longer than its work may take.", pxml::ParseReason::WorkLimit});
        });
    const auto take = [&](const pxml::Node& child) {
        documentFits(child.Line());
        structure.Check(child);
        if (child.ParentNode().Type() != pxml::NodeType::Element) {
            return; // the root, once the document is whole
        }
        line = child.Line();
        const CInstance* instance = data.LoadRootChild(child, names);
        // The record is whole: it holds what it holds, and its tree goes.
        reading.Reset();
        growing.Reset();
        growing = account.Take(CDocumentAccount::Line::Data, 0);
        if (instance != nullptr && !held.Add(instance->HeldBytes())) {
            throw pastBudget(child.Line());
        }
        if (!keep) {
            data.AbandonLoad();
        }
    };
    // Elements of other namespaces are passed over unread: however large,
    // they hold nothing. The white space between a record's elements is
    // never built: nothing reads it (CDataStructure refuses any other text
    // there as before).
    static constexpr std::string_view kElementOnly[] = {"xml-data", "instance", "datarow"};
    if (!m_xml.LoadDocumentEachChild(
            file, QStringLiteral("xml-data-1.0.xsd"), take, false, true, pxtns::kData, kElementOnly, holding)) {
        // What was read before the refusal goes, and back to the system,
        // before the refusal is told: its message waits for the person, and
        // neither the records read up to the bound nor the document's bytes
        // (the caller's) are kept meanwhile. `file` is not read after this.
        data.AbandonLoad();
        held.Reset();
        document.Reset();
        reading.Reset();
        growing.Reset();
        if (letGo) {
            letGo();
        }
        GiveBackFreedMemory();
        // A reading stopped with the piece of work it belongs to is told
        // by the work, once, as it ends.
        const std::optional<XmlParseFault> fault = m_xml.LastFault();
        if (report && !(fault && fault->code == std::uint32_t(pxml::DomErrorCode::WorkLimit))) {
            m_xml.ReportLastError();
        }
        return false;
    }
    if (keep && wanted && !wanted()) {
        data.AbandonLoad();
        GiveBackFreedMemory();
        return false;
    }
    if (keep) {
        data.RemoveAllInstances();
        data.EndLoad();
        m_held = std::move(held);
    }
    return true;
}

bool CDataLoader::LoadFromMemFile(
    CXmlBytes file, CFormData& data, const std::function<bool()>& wanted, const std::function<void()>& letGo)
{
    m_held.Reset();
    if (CDocumentAccount* account = m_xml.Account()) {
        return Read(file, data, *account, true, true, wanted, letGo);
    }
    CDocumentAccount own(CDocumentAccount::LimitsOf(m_host));
    return Read(file, data, own, true, true, wanted, letGo);
}

bool CDataLoader::IsReadableBack(CXmlBytes file, CForm* form, CDocumentAccount& account)
{
    CFormData scratch(form, nullptr);
    return Read(file, scratch, account, false, false);
}

bool CDataLoader::LoadFromFile(const QString& path, CFormData& data, const std::function<bool()>& wanted)
{
    QByteArray bytes;
    ReadWholeFile(path, bytes, qint64(kMaxDataFileBytes));
    return LoadFromMemFile(bytes, data, wanted);
}

bool CDataLoader::SaveToFile(const QString& path, CFormData& data, CFormData::ShowAtEnd showAtEnd)
{
    AtomicSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {path, file.errorString()});
        return false;
    }
    try {
        file.write("\xEF\xBB\xBF");
        CXMLArchive archive(file);
        archive.WriteString(QString::fromLatin1(kDeclaration));
        data.WriteXml(archive, showAtEnd);
        archive.Close();
    } catch (const CXMLWriteError&) {
        file.cancelWriting();
    }
    // A writing abandoned at a turn (the program ends on a signal) left out
    // the values after it: the file that was there stays whole, and nobody
    // is asked anything on the way out (the new file goes with `file`).
    if (pclock::UntimedWorkAbandoned()) {
        return false;
    }
    if (!CommitSaveFile(file)) {
        m_host.Messages().Show(IDS_FAILED_TO_SAVE_AS_UTF8);
        return false;
    }
    return true;
}

QByteArray CDataLoader::SaveToBytes(CFormData& data, qsizetype expected, CFormData::ShowAtEnd showAtEnd)
{
    QByteArray bytes;
    // Room that is never written costs no memory.
    bytes.reserve(expected + expected / 4);
    CXMLArchive archive(bytes);
    archive.WriteString(QString::fromLatin1(kDeclaration));
    data.WriteXml(archive, showAtEnd);
    archive.Close();
    return bytes;
}
