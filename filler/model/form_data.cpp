#include "filler/model/form_data.h"

#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/string_table.h"
#include "filler/model/xml_archive.h"

#include <algorithm>
#include <exception>

// --- instance ---------------------------------------------------------------

CInstance::CInstance(CForm* form)
    : m_row(form)
{
}
CInstance::~CInstance() = default;

bool CInstance::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name))
        if (name == u"datarow")
            m_row.Load(flags, child, mode);
    DetachNode();
    return true;
}

void CInstance::WriteXml(CXMLArchive& ar) const
{
    ar.StartElement(QStringLiteral("instance"));
    m_row.WriteXml(ar);
    ar.EndElement(QStringLiteral("instance"));
}

void CInstance::CopyFrom(const CInstance& other)
{
    m_row.CopyValues(other.m_row);
}

// --- form data --------------------------------------------------------------

CFormData::CFormData(CForm* form, IFormDataOwner* owner)
    : m_form(form)
    , m_owner(owner)
{
}
CFormData::~CFormData() = default;

bool CFormData::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"form") {
            GetNodeText(child, m_formId);
        } else if (name == u"instance") {
            auto instance = std::make_unique<CInstance>(m_form);
            instance->Load(flags, child, mode);
            m_instances.push_back(std::move(instance));
        } else if (name == u"id") {
            GetNodeText(child, m_documentId);
        }
    }
    DetachNode();
    if (!m_instances.empty())
        m_current = m_instances.front().get();
    return true;
}

IModelHost& CFormData::GetHost() const
{
    return m_form ? m_form->GetHost() : QuietModelHost();
}

bool CFormData::IsClearIfInvisible() const
{
    return m_form && m_form->IsClearIfInvisible();
}

void CFormData::WriteXml(CXMLArchive& ar)
{
    struct WaitCursor {
        IModelHost& host;
        explicit WaitCursor(IModelHost& h)
            : host(h)
        {
            host.SetWaitCursor(true);
        }
        ~WaitCursor() { host.SetWaitCursor(false); }
    } wait {GetHost()};

    ar.StartElement(QStringLiteral("xml-data"));
    ar.WriteAttribute(QStringLiteral("xmlns"), QString::fromUtf8(kDataNamespace));
    ar.StartElement(QStringLiteral("form"));
    ar.WriteText(m_formId);
    ar.EndElement(QStringLiteral("form"));

    // Every instance is written, whichever window is active; the owning
    // document (when there is one) shows each instance while it is written so
    // that its visibility decides which values are cleared.
    // The current instance is restored however the writing ends (a failing
    // device throws).
    const bool clear = IsClearIfInvisible();
    struct RestoreCurrent {
        CFormData& data;
        CInstance* const before;
        const bool reselect;
        ~RestoreCurrent()
        {
            data.m_current = before;
            // A write that failed half way left the document showing another
            // instance: show the current one again, as a finished write does.
            if (std::uncaught_exceptions() > 0 && reselect && data.m_owner && !data.m_instances.empty()) {
                try {
                    data.m_owner->SelectInstance(std::max(1, data.GetCurrentInstanceIndex()));
                } catch (...) {
                }
            }
        }
    } restore {*this, m_current, clear};
    int number = 0;
    for (const auto& instance : m_instances) {
        ++number;
        m_current = instance.get();
        if (clear && m_owner) {
            m_owner->SelectInstance(number);
            m_owner->EvaluateConditions();
        }
        instance->WriteXml(ar);
    }
    m_current = restore.before;
    if (m_owner && !m_instances.empty())
        m_owner->SelectInstance(std::max(1, GetCurrentInstanceIndex()));

    if (!m_documentId.isEmpty()) {
        ar.StartElement(QStringLiteral("id"));
        ar.WriteText(m_documentId);
        ar.EndElement(QStringLiteral("id"));
    }
    ar.EndElement(QStringLiteral("xml-data"));
}

bool CFormData::CommitInstance(bool copyBack, CInstance* working)
{
    if (!working)
        return true;
    if (copyBack) {
        if (m_current)
            working->CopyFrom(*m_current);
        return true;
    }
    if (m_form && m_form->IsDenySaveOnError()) {
        QString formatLines;
        QString mandatoryLines;
        const bool formatsOk = m_form->CheckFieldFormats(working, formatLines);
        const bool mandatoryOk = m_form->CheckMandatoryFields(working, mandatoryLines);
        const QString scriptErrors = m_owner ? m_owner->GetScriptErrorText() : QString();
        if (!formatsOk || !mandatoryOk || !scriptErrors.isEmpty()) {
            const QString pageErrors = formatsOk && mandatoryOk
                ? QString()
                : FormatString(IDS_CORRECT_PAGE_ERRORS, {formatLines, mandatoryLines});
            const QString scriptPart = scriptErrors.isEmpty() ? QString() : QStringLiteral("\r\n") + scriptErrors;
            GetHost().Messages().Show(IDS_SAVE_ERRORS, {scriptPart, pageErrors}, MessageIcon::Error);
            return false;
        }
    }
    if (!m_current) {
        auto instance = std::make_unique<CInstance>(m_form);
        const QMap<QString, QByteArray>& attachments = working->GetAttachments();
        for (auto it = attachments.cbegin(); it != attachments.cend(); ++it) {
            // A real copy, so that the working instance's files can go.
            if (!it.value().isEmpty())
                instance->GetAttachments().insert(it.key(), QByteArray(it.value().constData(), it.value().size()));
        }
        m_current = instance.get();
        m_instances.push_back(std::move(instance));
    }
    m_current->CopyFrom(*working);
    return true;
}

int CFormData::IndexOf(const CInstance* instance) const
{
    for (size_t i = 0; i < m_instances.size(); ++i)
        if (m_instances[i].get() == instance)
            return static_cast<int>(i);
    return -1;
}

int CFormData::GetCurrentInstanceIndex() const
{
    const int index = IndexOf(m_current);
    return index < 0 ? 0 : index + 1;
}

CInstance* CFormData::GetInstanceAt(int position) const
{
    if (m_instances.empty())
        return nullptr;
    if (position < 1 || position > GetInstanceCount())
        return m_instances.back().get();
    return m_instances[static_cast<size_t>(position - 1)].get();
}

CInstance* CFormData::SelectFirstInstance()
{
    if (!m_instances.empty())
        m_current = m_instances.front().get();
    return m_current;
}

CInstance* CFormData::SelectLastInstance()
{
    if (!m_instances.empty())
        m_current = m_instances.back().get();
    return m_current;
}

CInstance* CFormData::SelectNextInstance()
{
    const int index = IndexOf(m_current);
    if (index >= 0 && index + 1 < GetInstanceCount())
        m_current = m_instances[size_t(index + 1)].get();
    return m_current;
}

CInstance* CFormData::SelectPreviousInstance()
{
    const int index = IndexOf(m_current);
    if (index > 0)
        m_current = m_instances[size_t(index - 1)].get();
    return m_current;
}

bool CFormData::HasPreviousInstance() const
{
    return !m_instances.empty() && m_current != m_instances.front().get();
}

bool CFormData::HasNextInstance() const
{
    return !m_instances.empty() && m_current != m_instances.back().get();
}

void CFormData::AddInstance(std::unique_ptr<CInstance> instance)
{
    if (!instance)
        return;
    m_current = instance.get();
    m_instances.push_back(std::move(instance));
}

void CFormData::AddCopyOfInstance(const CInstance* instance)
{
    if (!instance)
        return;
    auto copy = std::make_unique<CInstance>(m_form);
    copy->CopyFrom(*instance);
    AddInstance(std::move(copy));
}

void CFormData::DeleteCurrentInstance()
{
    const int index = IndexOf(m_current);
    if (index < 0)
        return;
    m_instances.erase(m_instances.begin() + index);
    if (m_instances.empty())
        m_current = nullptr;
    else if (index < GetInstanceCount())
        m_current = m_instances[size_t(index)].get();
    else
        m_current = m_instances.front().get();
}

void CFormData::RemoveAllInstances()
{
    while (!m_instances.empty())
        m_instances.pop_back();
    m_current = nullptr;
}
