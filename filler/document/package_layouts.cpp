#include "filler/document/package_layouts.h"

#include "filler/document/document_host.h"
#include "filler/document/file_helpers.h"
#include "filler/document/package_archive.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/document/settings_table.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"

#include <QScopedValueRollback>

#include <algorithm>

#include <optional>
#include <utility>

CPackageLayouts::CPackageLayouts(IPackageDocumentHost& host)
    : m_host(host)
{
}

void CPackageLayouts::TakeLayouts(std::vector<PackageMemberData> layouts, const QString& workFolder)
{
    m_layouts = std::move(layouts);
    m_workFolder = workFolder;
    m_keys.clear();
    // Whether any layout can be a language variant: a form without one
    // finds none for any of its pages' layouts without looking them up.
    m_variantLayouts = false;
    for (size_t i = 0; i < m_layouts.size(); ++i) {
        const QString key = MemberNameKey(m_workFolder + QString(m_layouts[i].name).replace(u'\\', u'/'));
        const QString base = GetFileBaseName(key);
        m_variantLayouts = m_variantLayouts
            || std::any_of(kLayoutLanguageVariants.begin(), kLayoutLanguageVariants.end(),
                [&base](const LayoutLanguageVariant& variant) { return base.endsWith(QStringView(variant.suffix)); });
        m_keys[key].push_back(int(i));
    }
}

const PackageMemberData* CPackageLayouts::FindEntry(const QString& key) const
{
    // The last member of the key that is readable as far as is known.
    const auto positions = m_keys.constFind(MemberNameKey(key));
    if (positions == m_keys.cend()) {
        return nullptr;
    }
    for (auto it = positions->rbegin(); it != positions->rend(); ++it) {
        if (m_layouts[size_t(*it)].read) {
            return &m_layouts[size_t(*it)];
        }
    }
    return nullptr;
}

const QByteArray* CPackageLayouts::FindMember(const QString& key) const
{
    const PackageMemberData* member = FindEntry(key);
    return member && member->Load() ? &member->bytes : nullptr;
}

CDocumentAccount& CPackageLayouts::Account()
{
    if (!m_account) {
        m_account = std::make_shared<CDocumentAccount>(CDocumentAccount::LimitsOf(m_host));
    }
    return *m_account;
}

void CPackageLayouts::AdoptOpeningAccount(CDocumentAccount& opening)
{
    Account().Adopt(opening);
    m_budgetReported = m_account->Nodes().Spent();
}

const QByteArray* CPackageLayouts::ToLoad(const QString& key, CAccountCharge& charge)
{
    charge.Reset();
    const QByteArray* bytes = FindMember(key);
    if (bytes == nullptr) {
        return nullptr;
    }
    std::optional<XmlParseFault> fault;
    charge = ChargeLayout(*bytes, m_host.GetXmlInterface(), Account(), &fault);
    if (charge) {
        // The rendering library draws layout XML up to a fault: the page
        // is shown, and the person told once where the layout is broken.
        if (fault && !std::exchange(m_toldBroken[key], true)) {
            m_host.Messages().Show(IDS_LAYOUT_NOT_WELL_FORMED,
                {key.mid(m_workFolder.size()), QString::number(fault->line), QString::number(fault->column),
                    fault->reason},
                MessageIcon::Warning);
        }
        return bytes;
    }
    if (!std::exchange(m_budgetReported, true)) {
        m_host.Messages().Show(IDS_LAYOUT_PAST_BUDGET,
            {key.mid(m_workFolder.size()), settings::kMaxDocumentMiB.Key(), settings::kMaxDocumentNodes.Key()},
            MessageIcon::Warning);
    }
    return nullptr;
}

int CPackageLayouts::DetectVariants(const QString& name, int language)
{
    // The variants of the reference; the variant of the package's default
    // locale, else the language asked for, else the first variant
    // (kFormLanguageNone when there is none).
    if (!m_variantLayouts) {
        m_variants.fill(false);
        return language;
    }
    return ChooseLayoutLanguage(
        name, language, m_defaultLocale, [this](const QString& variant) { return FindEntry(variant) != nullptr; },
        &m_variants);
}

bool CPackageLayouts::HasVariant(int language) const
{
    for (size_t i = 0; i < kLayoutLanguageVariants.size(); ++i) {
        if (kLayoutLanguageVariants[i].language == language) {
            return m_variants[i];
        }
    }
    return false;
}

QString CPackageLayouts::FormLocale() const
{
    for (const LayoutLanguageVariant& variant : kLayoutLanguageVariants) {
        if (variant.language == m_formLanguage) {
            return QString::fromUtf16(variant.locale);
        }
    }
    return m_defaultLocale;
}

QString CPackageLayouts::FileName(const QString& path)
{
    if (path.isEmpty()) {
        return path;
    }
    const QString name = OxaMemberName(path);
    // Outside a switch the variants are found anew, and the package's
    // default locale may choose the language again, until the person chose
    // one: that stays, on every page, until the person chooses another.
    if (!m_languageSwitch) {
        const int found = DetectVariants(name, m_formLanguage);
        if (!m_chosenByPerson) {
            m_formLanguage = found;
        }
    }
    for (const LayoutLanguageVariant& variant : kLayoutLanguageVariants) {
        if (variant.language == m_formLanguage) {
            return LayoutVariantName(name, variant);
        }
    }
    return name;
}

void CPackageLayouts::ChooseFormLanguage(const CForm& form)
{
    const CExtraXML* description = form.GetExtraXML();
    m_defaultLocale = description ? description->GetDefaultLocale() : QString();
    // Each layout reference in turn, as the pages hold them: the package's
    // default locale chooses among a reference's variants, else the
    // language so far stays, else its first variant.
    int language = kFormLanguageNone;
    for (const auto& page : form.GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            const QString overlay = segment ? segment->GetOverlayName() : QString();
            if (overlay.isEmpty()) {
                continue;
            }
            language = DetectVariants(OxaMemberName(m_workFolder + overlay), language);
        }
    }
    m_formLanguage = language;
}

void CPackageLayouts::SwitchFormLanguage(int language, const std::function<void()>& layOutAgain)
{
    if (language == m_formLanguage) {
        return;
    }
    m_formLanguage = language;
    m_chosenByPerson = true;
    const QScopedValueRollback<bool> switching(m_languageSwitch, true);
    layOutAgain();
}
