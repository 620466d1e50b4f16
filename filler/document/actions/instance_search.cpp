#include "filler/document/actions/instance_search.h"

#include "filler/document/pxt_document.h"
#include "filler/document/record_telling.h"

#include "filler/document/pxt_view_interface.h"
#include "filler/docview/command_target.h"
#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"

#include <algorithm>

namespace {

// The first control of the page, segment by segment in tab order, that
// holds data and is bound to the element (any case).
QString FindControlOnPage(const CPage* page, const QString& element)
{
    if (!page) {
        return {};
    }
    for (const auto& segment : page->GetSegments()) {
        const CControlList& controls = segment->GetControlList();
        for (int index = 1; index <= controls.GetCount(); ++index) {
            const auto* control = dynamic_cast<const CDataControl*>(controls.FindByTabIndex(index, true));
            if (control && control->HoldsData()
                && control->GetBoundElementName().compare(element, Qt::CaseInsensitive) == 0) {
                return control->GetNameText();
            }
        }
    }
    return {};
}

} // namespace

CInstanceSearch::CInstanceSearch(CPXTDocument& document, IPackageDocumentHost& host)
    : m_document(document)
    , m_host(host)
{
}

void CInstanceSearch::OnToggleSearchDialog()
{
    m_host.ShowSearchDialog(!m_host.IsSearchDialogShown());
}

QString CInstanceSearch::FindControlForElement(const QString& element) const
{
    const CForm* form = m_document.GetForm();
    if (!form) {
        return {};
    }
    const IPXTView* view = m_document.GetView();
    QString name = FindControlOnPage(view ? view->GetPage() : nullptr, element);
    for (int index = 0; name.isEmpty() && index < form->GetPageCount(); ++index) {
        name = FindControlOnPage(form->GetPage(index), element);
    }
    return name;
}

bool CInstanceSearch::SearchInstances(const QString& text)
{
    CFormData* data = m_document.GetFormData();
    // While work holds the commands back and gives the window its turns (a
    // save, a print), the search window's button still reaches here: the
    // search is refused, so that no record is shown or committed within
    // that work.
    if (!m_document.GetForm() || !data || CCommandHold::Active()) {
        return false;
    }
    const int count = data->GetInstanceCount();
    // The same text again goes on after the record shown, round to it; a
    // new text starts at the first record.
    const bool again = m_lastFound && text == m_lastText;
    const int shown = data->GetCurrentInstanceIndex();
    const int first = again ? shown % std::max(count, 1) + 1 : 1;
    m_lastText = text;
    m_lastFound = false;
    // The record the search ends on is told once; a search again that
    // went round the last record to the first says so.
    bool switched = false;
    bool wrapped = false;
    const auto told = [this, &switched, &wrapped](bool result) {
        if (wrapped && result) {
            m_document.RecordTelling().TellSearchWrapped();
        } else if (switched) {
            m_document.RecordTelling().TellRecordShown();
        }
        return result;
    };
    for (int step = 0; step < count; ++step) {
        const int number = (first - 1 + step) % count + 1;
        // The save question of a switch may have dropped a new record.
        const CInstance* instance = number <= data->GetInstanceCount() ? data->GetInstanceAt(number) : nullptr;
        if (!instance) {
            continue;
        }
        // A copy: switching instances may change the data document.
        const QHash<QString, QString> values = instance->GetDataRow().GetValues();
        QStringList elements = values.keys();
        std::sort(elements.begin(), elements.end());
        for (const QString& element : elements) {
            if (!CDataRow::TypedValue(values.value(element)).contains(text, Qt::CaseSensitive)) {
                continue;
            }
            if (!m_document.SelectInstance(number, true)) {
                return told(false); // the user cancelled: this instance stays
            }
            switched = true;
            const QString control = FindControlForElement(element);
            if (!control.isEmpty()) {
                wrapped = again && number <= shown;
                if (IPXTView* view = m_document.GetView()) {
                    view->Navigator().FocusControlByPath(QStringLiteral("//@") + control);
                }
                m_lastFound = true;
                return told(true);
            }
        }
    }
    return told(false);
}
