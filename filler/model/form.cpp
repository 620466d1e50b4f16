/*
 * Loads a form from its XML into info, scripts, attachment rules, style classes, the model and
 * pages, and answers questions about the loaded form from those parts. Load reads one of two
 * layouts, chosen by the mode. The form layout reads pages and style classes inline. The server
 * layout reads attachments, parameters placed beside the info, and a "model:model" child.
 * LoadPages adds pages and style classes from a separate element. After either layout, Load copies
 * the instance attachment rules into the info parameters, so the option getters read them as
 * ordinary parameters. The visibility, editability and field checks are handed to the walks
 * object.
 */
#include "filler/model/form.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form_data.h"
#include "filler/model/model_host.h"
#include "filler/model/script_text.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

#include <algorithm>

namespace {

// The id of the attachment entry whose rules ApplyInstanceAttachmentRules copies into the form
// parameters.
const QString kInstanceAttachments = QStringLiteral("__INSTANCE_ATTACHMENTS");

// A style class of the element, registered with the mandatory switch.
void LoadStyleClass(CStyleClassMgr& styleClasses, const pxml::Node& element, uint32_t flags, int mode, int mandatory)
{
    auto styleClass = std::make_unique<CStyleClass>(element);
    // The style class is built on the element and then loaded from it, with the 0x40000 bit of the
    // flags cleared.
    styleClass->Load(flags & ~0x40000u, element, mode);
    styleClasses.Register(std::move(styleClass), mandatory);
}

// A page of the element, added to the form's pages under its id.
void LoadPage(CForm& form, COrderedMap<CPage>& pages, const pxml::Node& element, uint32_t flags, int mode)
{
    auto page = std::make_unique<CPage>(element);
    // The form is set before Load runs, and the page is keyed by its id as it stands after Load.
    page->SetForm(&form);
    page->Load(flags, element, mode);
    const QString id = page->GetId();
    pages.Add(id, std::move(page));
}

// The rules of the instance attachments ("__INSTANCE_ATTACHMENTS") override
// the form parameters of the same names.
void ApplyInstanceAttachmentRules(const CForm::CAttachments& attachments, CForm::CInfo& info)
{
    // Without an entry under that id, the parameters are left as they were.
    const CForm::CAttachments::CAttachment* rules = attachments.m_map.Lookup(kInstanceAttachments);
    if (!rules)
        return;
    QMap<QString, QString>& params = info.m_parameters;
    // These insertions replace any parameters of the same names read from the form. attAllowed
    // becomes "true" whenever the entry exists.
    params.insert(QStringLiteral("attAllowed"), QStringLiteral("true"));
    params.insert(QStringLiteral("attMaxSize"), rules->m_maxSize);
    params.insert(QStringLiteral("attMaxNumber"), rules->m_maxNumber);
    QString allowed;
    JoinListValues(rules->m_whiteList, allowed);
    params.insert(QStringLiteral("attExtAllowed"), allowed);
    // The denied list is written only when the allowed list joins to nothing, so the form's own
    // attExtDenied survives beside a non-empty allowed list. Example: a whiteList holding "pdf"
    // leaves attExtDenied untouched, while an empty whiteList with a blackList holding "exe" sets
    // it to the joined black list.
    if (allowed.isEmpty()) {
        QString denied;
        JoinListValues(rules->m_blackList, denied);
        params.insert(QStringLiteral("attExtDenied"), denied);
    }
}

} // namespace

// Only attaches the node and never detaches it, so callers can walk its children with
// GetFirstChild and GetNextChild afterwards.
bool CSchemaIterator::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    return true;
}

// --- scripts ----------------------------------------------------------------

bool CScript::Load(uint32_t flags, const pxml::Node& node, int)
{
    AttachNode(node);
    // Attributes are read only under this flag bit, while the body child is read whatever the
    // flags are.
    if (flags & 0x0001) {
        GetAttribute(QStringLiteral("id"), m_id);
        GetAttribute(QStringLiteral("language"), m_language);
        if (m_language.isEmpty())
            m_language = QStringLiteral("JavaScript");
        // An href marks the script as external, but a body child read below sets it back to
        // inline.
        if (GetAttribute(QStringLiteral("href"), m_href)) {
            m_inline = 0;
        } else {
            m_href.clear();
            m_inline = 1;
        }
    }
    QString name;
    // Every body child is read, and each one replaces the body before it, so the last one wins.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name != u"body")
            continue;
        QString body;
        GetNodeText(child, body);
        if (!body.isEmpty()) {
            // Example: "\n\t\t\tfoo();\n\t\t" becomes "\r\n\t\t\tfoo();\r\n\t\t". The indent step
            // turns it into "\r\nfoo();\r\n\t\t", the chop gives "\r\nfoo();", and dropping the
            // leading break leaves "foo();". Text that already used CRLF is folded back by the
            // second replace. Only three tabs are removed per line.
            body.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
            body.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
            body.replace(QStringLiteral("\r\n\t\t\t"), QStringLiteral("\r\n"));
            if (body.endsWith(QStringLiteral("\r\n\t\t")))
                body.chop(4);
            if (body.startsWith(QStringLiteral("\r\n")))
                body.remove(0, 2);
        }
        // An empty body still goes through the conversion and still makes the script inline.
        m_body = ConvertExpressionToScript(body);
        m_inline = 1;
    }
    DetachNode();
    return true;
}

// --- info -------------------------------------------------------------------

bool CForm::CInfo::Load(uint32_t, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // Children are read only in the two form modes. The parameter checks after the loop run in
    // every mode, on whatever parameters are already held.
    if (mode == CSchemaObject::kLoadModeForm || mode == CSchemaObject::kLoadModeServerForm) {
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"title")
                GetNodeText(child, m_title);
            else if (name == u"author")
                GetNodeText(child, m_author);
            else if (name == u"version")
                GetNodeText(child, m_version);
            else if (name == u"description") {
                GetNodeText(child, m_description);
                m_description = ToCrLf(m_description);
            } else if (name == u"keyword") {
                QString keyword;
                // Only keywords for which GetNodeText reports success are appended. They are kept
                // in order, duplicates included.
                if (GetNodeText(child, keyword))
                    m_keywords.append(keyword);
            } else if (name == u"param") {
                ReadNodeParam(child, m_parameters);
            } else if (mode == CSchemaObject::kLoadModeForm && name == u"kelv-event") {
                GetNodeText(child, m_kelvEvent);
            } else if (mode == CSchemaObject::kLoadModeServerForm && name == u"printing") {
                CSchemaIterator printing;
                // The iterator attaches to the printing element, so its children can be walked
                // without disturbing the node this object has attached.
                printing.Load(1, child, 2);
                QString inner;
                for (pxml::Node grandchild = printing.GetFirstChild(inner); grandchild;
                     grandchild = printing.GetNextChild(inner)) {
                    if (inner == u"kelv-event")
                        GetNodeText(grandchild, m_kelvEvent);
                    else if (inner == u"print-layout")
                        GetNodeText(grandchild, m_printLayout);
                }
            }
        }
    }
    // Parameters read beside the info arrive after this point. For that reason
    // renderSelectOpenerInside is checked again at the end of CForm::Load, and the mail body again
    // in GetMailBody.
    if (m_parameters.contains(QStringLiteral(".mail.body")))
        m_mailBody = ToCrLf(m_parameters.value(QStringLiteral(".mail.body")));
    if (m_parameters.value(QStringLiteral("renderSelectOpenerInside")) == u"true")
        m_renderSelectOpenerInside = 1;
    DetachNode();
    return true;
}

// --- attachments --------------------------------------------------------------

CForm::CAttachments::CAttachment::CAttachment()
{
    // Keyed by position: "extension" elements carry their extension as text,
    // and keyed by a missing attribute every entry would replace the one before
    // it, leaving only the last extension of the list.
    m_whiteList.Configure(QStringLiteral("extension"), this, QString());
    m_blackList.Configure(QStringLiteral("extension"), this, QString());
}

bool CForm::CAttachments::CAttachment::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    GetBoolAttribute(QStringLiteral("deleteOnInstanceDelete"), m_deleteOnInstanceDelete);
    GetBoolAttribute(QStringLiteral("useWildcardOnDelete"), m_useWildcardOnDelete);
    GetBoolAttribute(QStringLiteral("usesInstance"), m_usesInstance);
    GetBoolAttribute(QStringLiteral("deleteOnRowDelete"), m_deleteOnRowDelete);
    GetAttribute(QStringLiteral("uploadAsTemporary"), m_uploadAsTemporary);
    GetAttribute(QStringLiteral("dataset"), m_dataset);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"id")
            GetNodeText(child, m_id);
        else if (name == u"path")
            GetNodeText(child, m_path);
        else if (name == u"maxNumber")
            GetNodeText(child, m_maxNumber);
        else if (name == u"maxSize")
            GetNodeText(child, m_maxSize);
        else if (name == u"whiteList" || name == u"blackList") {
            CSchemaIterator list;
            // The list's entries are read through an iterator attached to the list element. That
            // iterator becomes the map's parent before the map loads from it.
            list.Load(1, child, 1);
            CSchemaMap& map = name == u"whiteList" ? m_whiteList : m_blackList;
            map.SetParent(&list, true);
            map.Load(&list);
        }
    }
    DetachNode();
    return true;
}

bool CForm::CAttachments::Load(uint32_t, const pxml::Node& node, int)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name != u"attachment")
            continue;
        auto attachment = std::make_unique<CAttachment>();
        // Each attachment loads with kLoadAll and the form mode, whatever this call received.
        attachment->Load(CSchemaObject::kLoadAll, child, CSchemaObject::kLoadModeForm);
        // Keyed by the text of its id child. ApplyInstanceAttachmentRules later looks up the
        // "__INSTANCE_ATTACHMENTS" key among these.
        const QString id = attachment->m_id;
        m_map.Add(id, std::move(attachment));
    }
    DetachNode();
    return true;
}

// --- form -------------------------------------------------------------------

CForm::CForm(IModelHost* host)
{
    // Pages are keyed by page id, which FindPage and GetPageIndex look up.
    m_pages.SetKeyMode(kKeyModePageId);
    // Also passes the host on to the model and the style classes.
    SetHost(host);
}

CForm::~CForm()
{
    // Controls point into the model (bindings) and the style classes; pages go
    // first, then what they pointed to.
    m_pages.RemoveAll();
    m_scripts.RemoveAll();
    m_formData.reset();
    m_extraXml.reset();
    m_editableCondition.reset();
}

void CForm::SetHost(IModelHost* host)
{
    m_host = host;
    m_model.SetHost(host);
    m_styleClasses.SetHost(host);
}

IModelHost& CForm::GetHost() const
{
    // A null host falls back to QuietModelHost, so callers always get a reference.
    return m_host ? *m_host : QuietModelHost();
}

void CForm::SetFormData(std::unique_ptr<CFormData> data)
{
    // Any data held before is destroyed by the move assignment.
    m_formData = std::move(data);
}
void CForm::SetExtraXML(std::unique_ptr<CExtraXML> extra)
{
    // IsShowControlBackgroundColor and IsMultiInstanceMode consult the description set here.
    // Passing null clears it.
    m_extraXml = std::move(extra);
}

QString CForm::ReadNamespaceAttribute(const pxml::Node& node)
{
    QString text;
    GetNodeAttribute(node, QStringLiteral("xmlns"), text);
    return text;
}

bool CForm::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // The mode is stored as the form's layout mode before anything else loads.
    m_layoutMode = mode;
    if (flags & 0x0001)
        GetAttribute(QStringLiteral("id"), m_id);
    // CCondition::Create may return null, and then nothing is loaded and the member stays null. A
    // second editable element replaces the first one's condition.
    auto loadEditable = [&](const pxml::Node& child) {
        m_editableCondition = CCondition::Create(child, mode);
        if (m_editableCondition)
            m_editableCondition->Load(flags, child, mode);
    };
    QString name;
    if (mode == CSchemaObject::kLoadModeForm) {
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"info") {
                // The info and the helpers below get fixed flags or modes in this layout, not the
                // ones this call received.
                m_info.Load(1, child, 1);
            } else if (name == u"editable") {
                loadEditable(child);
            } else if (name == u"styleclass") {
                // Each style class is registered twice from the same element, once with the
                // mandatory switch off and once with it on.
                LoadStyleClass(m_styleClasses, child, flags, 1, 0);
                LoadStyleClass(m_styleClasses, child, flags, 1, 1);
            } else if (name == u"model") {
                // A model that fails to load makes the whole load return false, after detaching.
                // Pages and scripts read before it stay in the form, and the attachment rules are
                // not applied.
                if (!m_model.Load(flags, child, 1)) {
                    DetachNode();
                    return false;
                }
            } else if (name == u"page") {
                LoadPage(*this, m_pages, child, flags, 1);
            } else if (name == u"script") {
                auto script = std::make_unique<CScript>();
                script->Load(flags, child, 1);
                const QString id = script->GetId();
                m_scripts.Add(id, std::move(script));
            }
        }
    } else if (mode == CSchemaObject::kLoadModeServerForm) {
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"info") {
                // In the server layout, parameters can also stand beside the info. They go into
                // the same map, and a later one replaces an earlier one of the same name.
                m_info.Load(1, child, 2);
            } else if (name == u"param") {
                ReadNodeParam(child, m_info.m_parameters);
            } else if (name == u"attachments") {
                m_attachments.Load(flags, child, mode);
            } else if (name == u"script") {
                auto script = std::make_unique<CScript>();
                script->Load(flags, child, 2);
                const QString id = script->GetId();
                m_scripts.Add(id, std::move(script));
            } else if (name == u"editable") {
                loadEditable(child);
            } else if (name == u"model:model") {
                // The model's result is not checked in this layout.
                m_model.Load(flags, child, 2);
            }
        }
    }
    DetachNode();
    // Checked again here so that a renderSelectOpenerInside parameter read beside the info also
    // counts.
    if (m_info.m_parameters.value(QStringLiteral("renderSelectOpenerInside")) == u"true")
        m_info.m_renderSelectOpenerInside = 1;
    // This runs in both modes, but only the server layout loads attachments in this call. In form
    // mode it sees only what an earlier load stored.
    ApplyInstanceAttachmentRules(m_attachments, m_info);
    return true;
}

bool CForm::LoadPages(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    if (flags & 0x0001)
        GetAttribute(QStringLiteral("id"), m_id);
    QString name;
    // The first pass registers pages and the non-mandatory style classes in document order.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"styleclass")
            LoadStyleClass(m_styleClasses, child, flags, mode, 0);
        else if (name == u"page")
            LoadPage(*this, m_pages, child, flags, mode);
    }
    // Only once every page is loaded does this second pass register each style class again, with
    // the mandatory switch on.
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name))
        if (name == u"styleclass")
            LoadStyleClass(m_styleClasses, child, flags, mode, 1);
    DetachNode();
    return true;
}

int CForm::GetPageCount() const
{
    return static_cast<int>(m_pages.GetCount());
}

CPage* CForm::GetPage(int index) const
{
    // An index at or past the count gives null.
    if (index >= GetPageCount())
        return nullptr;
    return m_pages.GetAt(index);
}

CPage* CForm::FindPage(const QString& id) const
{
    return m_pages.Lookup(id);
}

int CForm::GetPageIndex(const CPage* page) const
{
    // Null gives 0, the same as the first page. Otherwise the index is found from the page's id.
    return page ? m_pages.FindIndex(page->GetId()) : 0;
}

int CForm::GetVisiblePageNumber(const CPage* page) const
{
    if (!page)
        return 0;
    // Counts visible pages up to and including the given one, so a hidden page gets the number of
    // the visible page before it. Example: pages that are visible, hidden, visible get 1, 1 and 2.
    // A page not in the form gets 0.
    int number = 0;
    for (const auto& p : m_pages) {
        if (p->GetVisibleState())
            ++number;
        if (p.get() == page)
            return number;
    }
    return 0;
}

int CVisiblePages::Count() const
{
    int visible = 0;
    for (const auto& page : m_pages) {
        visible += page->GetVisibleState() ? 1 : 0;
    }
    return visible;
}

int CVisiblePages::First() const
{
    const int next = Next(-1);
    // With no visible page, the result is the page count, one past the last index.
    return next >= 0 ? next : static_cast<int>(m_pages.GetCount());
}

int CVisiblePages::Last() const
{
    // With no visible page this gives 0, unlike First.
    return std::max(Previous(static_cast<int>(m_pages.GetCount()) - 1), 0);
}

int CVisiblePages::Next(int index) const
{
    // The start is clamped to 0, so any index below -1 acts like -1.
    for (int i = std::max(index + 1, 0); i < static_cast<int>(m_pages.GetCount()); ++i) {
        if (m_pages.GetAt(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

int CVisiblePages::Previous(int index) const
{
    // An index past the end starts the search at the last page.
    for (int i = std::min(index, static_cast<int>(m_pages.GetCount()) - 1); i >= 0; --i) {
        if (m_pages.GetAt(i)->GetVisibleState()) {
            return i;
        }
    }
    return -1;
}

// --- options ----------------------------------------------------------------

QString CForm::CInfo::Param(const QString& name, bool* present) const
{
    const auto it = m_parameters.constFind(name);
    // present may be null. An absent name gives an empty string.
    if (present)
        *present = it != m_parameters.cend();
    return it != m_parameters.cend() ? it.value() : QString();
}

const QStringList& CForm::CInfo::KnownParameters()
{
    // Each name one of the form's options below (or the info's own load)
    // reads.
    static const QStringList names {QStringLiteral("denySaveOnError"), QStringLiteral("denyPrintOnError"),
        QStringLiteral("showMandatoryStyle"), QStringLiteral("fitToPrinterPage"),
        QStringLiteral("showControlBorderColor"), QStringLiteral("showCheckboxBackgroundColor"),
        QStringLiteral("showCheckboxBorderColor"), QStringLiteral("showControlBackgroundColor"),
        QStringLiteral("multiInstanceMode"), QStringLiteral("attAllowed"), QStringLiteral("attMaxSize"),
        QStringLiteral("attMaxNumber"), QStringLiteral("attExtAllowed"), QStringLiteral("attExtDenied"),
        QStringLiteral("highlight current field"), QStringLiteral(".mail.to"), QStringLiteral(".mail.cc"),
        QStringLiteral(".mail.subject"), QStringLiteral(".mail.body"), QStringLiteral("renderSelectOpenerInside")};
    return names;
}

bool CForm::CInfo::ParamIsTrue(const QString& name) const
{
    // The comparison ignores case, and an absent parameter is not true.
    return Param(name).compare(u"true", Qt::CaseInsensitive) == 0;
}

bool CForm::CInfo::ParamNotFalse(const QString& name) const
{
    bool present = false;
    const QString value = Param(name, &present);
    // True when the parameter is absent, and for any value other than "false" in any case, an
    // empty value included.
    return !present || value.compare(u"false", Qt::CaseInsensitive) != 0;
}

bool CForm::IsDenySaveOnError() const
{
    return m_info.ParamIsTrue(QStringLiteral("denySaveOnError"));
}
bool CForm::IsDenyPrintOnError() const
{
    return m_info.ParamIsTrue(QStringLiteral("denyPrintOnError"));
}
bool CForm::IsShowMandatoryStyle() const
{
    return m_info.ParamIsTrue(QStringLiteral("showMandatoryStyle"));
}
bool CForm::IsFitToPrinterPage() const
{
    return m_info.ParamIsTrue(QStringLiteral("fitToPrinterPage"));
}
bool CForm::IsShowControlBorderColor() const
{
    return m_info.ParamNotFalse(QStringLiteral("showControlBorderColor"));
}
bool CForm::IsShowCheckboxBackgroundColor() const
{
    return m_info.ParamNotFalse(QStringLiteral("showCheckboxBackgroundColor"));
}
bool CForm::IsShowCheckboxBorderColor() const
{
    return m_info.ParamNotFalse(QStringLiteral("showCheckboxBorderColor"));
}

bool CForm::IsShowControlBackgroundColor() const
{
    bool present = false;
    // The form's own parameter wins. When it is absent, the package header's default decides, and
    // with no package description at all the answer is true.
    const QString value = m_info.Param(QStringLiteral("showControlBackgroundColor"), &present);
    if (present)
        return value.compare(u"false", Qt::CaseInsensitive) != 0;
    // Without a package description the header's own default applies.
    return m_extraXml ? m_extraXml->GetShowControlBackgroundDefault() != 0 : true;
}

bool CForm::IsMultiInstanceMode() const
{
    QString value;
    // A non-empty option from the package description wins over the form's parameter, so a package
    // "false" overrides a form "true".
    if (m_extraXml)
        value = m_extraXml->GetMultiInstanceMode();
    if (value.isEmpty())
        value = m_info.Param(QStringLiteral("multiInstanceMode"));
    return !value.isEmpty() && value.compare(u"true", Qt::CaseInsensitive) == 0;
}

bool CForm::IsAttachmentAllowed() const
{
    // The comparison is exact, so "True" does not allow attachments, unlike ParamIsTrue.
    return m_info.Param(QStringLiteral("attAllowed")) == u"true";
}

int CForm::GetAttachmentMaxSize() const
{
    const QString value = m_info.Param(QStringLiteral("attMaxSize"));
    // Gives -1 when the parameter is absent or empty.
    return value.isEmpty() ? -1 : TextToInt(value);
}

int CForm::GetAttachmentMaxNumber() const
{
    const QString value = m_info.Param(QStringLiteral("attMaxNumber"));
    return value.isEmpty() ? -1 : TextToInt(value);
}

QString CForm::GetAttachmentExtensionsAllowed() const
{
    return m_info.Param(QStringLiteral("attExtAllowed"));
}
QString CForm::GetAttachmentExtensionsDenied() const
{
    return m_info.Param(QStringLiteral("attExtDenied"));
}

bool CForm::IsAttachmentExtensionAllowed(const QString& extension) const
{
    // An ending of a list as the dialog names it: blanks around it and a
    // dot before it are no part of it ("pdf, .jpg" takes "jpg").
    const auto names = [&extension](const QString& token) {
        QStringView ending = QStringView(token).trimmed();
        if (ending.startsWith(u'.'))
            ending = ending.mid(1);
        // The extension passed in is compared as given, without stripping a dot from it.
        return ending.compare(extension, Qt::CaseInsensitive) == 0;
    };
    // The whole list is split, however long it is.
    const QString allowed = GetAttachmentExtensionsAllowed();
    // A non-empty allowed list decides alone: anything not in it is refused, and the denied list
    // is never read. Example: an allowed list of "pdf, .jpg" accepts "JPG" and refuses "png".
    if (!allowed.isEmpty()) {
        for (const QString& token : allowed.split(u','))
            if (names(token))
                return true;
        return false;
    }
    const QString denied = GetAttachmentExtensionsDenied();
    if (!denied.isEmpty()) {
        // Read like the allowed list: "exe, .bat" denies "bat" as well.
        for (const QString& token : denied.split(u','))
            if (names(token))
                return false;
    }
    // With neither list, or with a denied list that does not name it, the extension is allowed.
    return true;
}

QString CForm::GetHighlightCurrentField()
{
    bool present = false;
    const QString value = m_info.Param(QStringLiteral("highlight current field"), &present);
    // Not const: a present parameter is copied into the info field. That field is returned even
    // when the parameter is absent, so a value stored earlier is kept. The mail getters below work
    // the same way.
    if (present)
        m_info.m_highlightCurrentField = value;
    return m_info.m_highlightCurrentField;
}

QString CForm::GetMailTo()
{
    bool present = false;
    const QString value = m_info.Param(QStringLiteral(".mail.to"), &present);
    if (present)
        m_info.m_mailTo = value;
    return m_info.m_mailTo;
}

QString CForm::GetMailCc()
{
    bool present = false;
    const QString value = m_info.Param(QStringLiteral(".mail.cc"), &present);
    if (present)
        m_info.m_mailCc = value;
    return m_info.m_mailCc;
}

QString CForm::GetMailSubject()
{
    bool present = false;
    const QString value = m_info.Param(QStringLiteral(".mail.subject"), &present);
    if (present)
        m_info.m_mailSubject = value;
    return m_info.m_mailSubject;
}

// Looked up as the other mail texts are: a 3.x form gives its parameters
// beside its <info> as well as in it, and those come after the info's end.
QString CForm::GetMailBody()
{
    bool present = false;
    const QString value = m_info.Param(QStringLiteral(".mail.body"), &present);
    if (present)
        m_info.m_mailBody = ToCrLf(value);
    return m_info.m_mailBody;
}

bool CForm::IsClearIfInvisible() const
{
    const CDataset* dataset = m_model.GetPrimaryDataset();
    // Without a primary dataset there is nothing to clear.
    if (!dataset)
        return false;
    // Any element that asks for clearing makes the writer show each instance
    // before it is written: the row writer clears that element by the
    // visibility it sees, whatever the elements after it say.
    for (const auto& element : dataset->GetElementMap())
        if (element->IsClearIfInvisible())
            return true;
    return false;
}

// --- form-wide walks --------------------------------------------------------

bool CForm::IsControlVisibleById(const QString& id) const
{
    // These walks and checks are handed to the walks object unchanged.
    return m_walks.IsControlVisibleById(id);
}

bool CForm::IsControlEditableById(const QString& id) const
{
    return m_walks.IsControlEditableById(id);
}

bool CForm::CheckMandatoryFields(const CInstance* instance, QString& message) const
{
    return m_walks.CheckMandatoryFields(instance, message);
}

bool CForm::CheckFieldFormats(const CInstance* instance, QString& message, QString* notices) const
{
    return m_walks.CheckFieldFormats(instance, message, notices);
}
