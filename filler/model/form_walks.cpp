/*
 * Walks the controls of the form's pages in one fixed order: page by page, segment by segment,
 * then each segment's controls in document order. Because of that order, the first match and the
 * order of reported lines both follow the form. One-shot lookups go through FindControl. The
 * Make... builders walk once and keep what they gathered behind a shared_ptr captured by the
 * returned lambda; each run of the lambda reads the live states of those controls. The commit
 * checks append formatted lines to the caller's message, and CappedLines and PageErrorsText trim
 * those lines for display. CFieldMarksKept snapshots each text field's valid mark on construction
 * and writes it back in its destructor.
 */
#include "filler/model/form_walks.h"

#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/field_label.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

CControlProps* CFormWalks::FindControl(const std::function<bool(const CControlProps&)>& match) const
{
    // Stops at the first match, so when several controls share an id, the one on the earliest page
    // and segment in the map's order is returned.
    for (const auto& page : m_pages)
        for (const auto& segment : page->GetSegments())
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder())
                if (match(*props))
                    return props;
    return nullptr;
}

CControlProps* CFormWalks::FindFirstControl(const QString& id) const
{
    // QString equality is exact and case-sensitive.
    return FindControl([&id](const CControlProps& props) { return props.GetId() == id; });
}

bool CFormWalks::IsElementShown(const QString& elementId) const
{
    return FindControl([&elementId](const CControlProps& props) {
        const auto* data = dynamic_cast<const CDataControl*>(&props);
        // Non-data controls, and data controls whose HoldsData is false, never count. A visible
        // state of 0 means hidden; any other value counts as shown.
        return data && props.HoldsData() && data->GetBoundElementName() == elementId && props.GetVisibleState() != 0;
    }) != nullptr;
}

std::function<bool(const QString&)> CFormWalks::MakeElementShownTest() const
{
    // The index sits behind a shared_ptr so that copies of the returned std::function share one
    // index rather than copying it. It holds raw control pointers, so the test can only be asked
    // while those controls live.
    auto bound = std::make_shared<QHash<QString, std::vector<const CControlProps*>>>();
    for (const auto& page : m_pages)
        for (const auto& segment : page->GetSegments())
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder())
                if (const auto* data = dynamic_cast<const CDataControl*>(props); data && props->HoldsData())
                    (*bound)[data->GetBoundElementName()].push_back(props);
    // Each call does one hash lookup, then scans that element's controls until one is visible. An
    // element bound to no data-holding control answers false.
    return [bound](const QString& elementId) {
        const auto found = bound->constFind(elementId);
        if (found == bound->cend())
            return false;
        for (const CControlProps* props : *found)
            if (props->GetVisibleState() != 0)
                return true;
        return false;
    };
}

std::function<QSet<QString>()> CFormWalks::MakeRefusedElementsList() const
{
    // Only text controls with a non-empty bound element are kept. An element bound to several
    // fields appears once per field; the QSet built below collapses the repeats.
    auto fields = std::make_shared<std::vector<std::pair<const CTextControlProps*, QString>>>();
    for (const auto& page : m_pages)
        for (const auto& segment : page->GetSegments())
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder())
                if (const auto* text = dynamic_cast<const CTextControlProps*>(props))
                    if (const QString element = text->GetBoundElementName(); !element.isEmpty())
                        fields->emplace_back(text, element);
    return [fields] {
        QSet<QString> refused;
        for (const auto& [text, element] : *fields)
            if (text->GetValid() == 0)
                refused.insert(element);
        return refused;
    };
}

void CFormWalks::ForEachTextField(const std::function<void(CTextControlProps&)>& take) const
{
    for (const auto& page : m_pages)
        for (const auto& segment : page->GetSegments())
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder())
                if (auto* text = dynamic_cast<CTextControlProps*>(props))
                    take(*text);
}

void CFormWalks::ForgetMarksOfFieldsNotShown() const
{
    // A text field with no live control gets its mark set to 1, the passing value.
    ForEachTextField([](CTextControlProps& text) {
        if (!text.GetControl())
            text.SetValid(1);
    });
}

CFieldMarksKept::CFieldMarksKept(const CFormWalks* walks)
{
    // A null walks gives an empty snapshot, so the destructor restores nothing. The stored
    // pointers must still be valid when this object is destroyed.
    if (walks)
        walks->ForEachTextField([this](CTextControlProps& text) { m_marks.emplace_back(&text, text.GetValid()); });
}

CFieldMarksKept::~CFieldMarksKept()
{
    // Only the valid value is written back; nothing else of the field is touched.
    for (const auto& [text, valid] : m_marks)
        text->SetValid(valid);
}

bool CFormWalks::IsControlVisibleById(const QString& id) const
{
    // Only the first control with the id is read; later duplicates never change the answer.
    const CControlProps* props = FindFirstControl(id);
    return props && props->GetVisibleState() != 0;
}

bool CFormWalks::IsControlEditableById(const QString& id) const
{
    const CControlProps* props = FindFirstControl(id);
    return props && props->GetEditableState() != 0;
}

namespace {

// The first line of a text with markup that holds words, as plain text.
QString FirstLine(QString text)
{
    // Static, so each pattern is compiled once. A line break is any opening or closing br, hr, p,
    // tr, table or lf tag, in any case and with any attributes.
    static const QRegularExpression lineTags(
        QStringLiteral("<\\s*/?\\s*(br|hr|p|tr|table|lf)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
    if (text.startsWith(QLatin1String("html:"))) {
        text.remove(0, 5);
    }
    // For example, "html:<p>&nbsp;</p><p>Name &amp; city</p>" yields the pieces "", "&nbsp;", "",
    // "Name &amp; city" and "". The first two are empty once decoded and simplified, so "Name &
    // city" is returned.
    for (const QString& piece : text.split(lineTags)) {
        QString line = piece;
        line.remove(tags);
        // &amp; is replaced last, so "&amp;lt;" becomes the literal text "&lt;" rather than "<".
        line.replace(QLatin1String("&lt;"), QLatin1String("<"))
            .replace(QLatin1String("&gt;"), QLatin1String(">"))
            .replace(QLatin1String("&nbsp;"), QLatin1String(" "))
            .replace(QLatin1String("&amp;"), QLatin1String("&"));
        // simplified() trims and collapses inner whitespace, so a piece holding only spaces or
        // &nbsp; counts as empty and the next piece is tried.
        if (const QString words = line.simplified(); !words.isEmpty()) {
            return words;
        }
    }
    return {};
}

// The name a reader hears for a field: its spoken text, else the first line
// of its help text, else the caption of the label that goes with it on the
// page. A field without any of them has none.
QString FieldName(const CControlProps& props)
{
    QString name = props.GetParamValue(QStringLiteral("textToSpeech")).trimmed();
    if (name.isEmpty()) {
        name = FirstLine(props.GetTooltipText());
    }
    const CSegment* segment = props.GetSegment();
    // A field without a segment skips the label step and may end with no name.
    if (name.isEmpty() && segment) {
        const auto* label = dynamic_cast<const CLabelControlProps*>(
            fieldlabel::LabelOf(props, segment->GetControlList().GetDocumentOrder()));
        name = label ? FirstLine(label->GetTitle()) : QString();
        // A caption's colon ("ISBN:") is no part of the name.
        while (name.endsWith(u':')) {
            name.chop(1);
            name = name.trimmed();
        }
    }
    return name;
}

} // namespace

bool CFormWalks::CheckMandatoryFields(const CInstance* instance, QString& message) const
{
    bool result = true;
    for (const auto& page : m_pages) {
        // Hidden pages, and segments not statically visible, are skipped whole, so their mandatory
        // fields never fail.
        if (!page->IsVisible())
            continue;
        bool marked = false;
        for (const auto& segment : page->GetSegments()) {
            if (!segment->IsVisibleStatic())
                continue;
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                if (props->GetType() != kControlText)
                    continue;
                const auto* data = dynamic_cast<const CDataControl*>(props);
                if (!data || !data->IsMandatory() || !props->IsVisible() || !data->IsEditable())
                    continue;
                // With no instance every checked field reads as empty, so each mandatory field on
                // a shown page fails.
                const QString value
                    = instance ? instance->GetDataRow().GetValue(data->GetBoundElementName()) : QString();
                if (value.isEmpty()) {
                    // The walk goes on after a failure, so the message lists every missing field
                    // rather than only the first.
                    result = false;
                    // A named field is named; the page alone stands for the
                    // others.
                    if (const QString name = FieldName(*props); !name.isEmpty()) {
                        message += FormatString(IDS_FIELD_MANDATORY_ON_PAGE, {page->GetTitle(), name});
                    } else {
                        marked = true;
                    }
                }
            }
        }
        // However many unnamed fields failed, the page gets one line, placed after that page's
        // named lines.
        if (marked)
            message += FormatString(IDS_PAGE_MANDATORY_FIELDS, {page->GetTitle()});
    }
    return result;
}

QString CFormWalks::CappedLines(const QString& text)
{
    // Empty lines are dropped before counting. For example, with 13 non-empty lines, more is 3:
    // the first 10 stay and one IDS_FORM_CHECK_MORE line built with "3" follows. Each kept line,
    // the added one included, ends in a line feed.
    QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > kMostPageErrorLines) {
        const qsizetype more = lines.size() - kMostPageErrorLines;
        lines.resize(kMostPageErrorLines);
        lines.append(FormatString(IDS_FORM_CHECK_MORE, {QString::number(more)}));
    }
    QString capped;
    for (const QString& line : lines) {
        capped += line + u'\n';
    }
    return capped;
}

QString CFormWalks::PageErrorsText(const QString& formatLines, const QString& mandatoryLines)
{
    // Both groups are capped as one list, so the format lines, coming first, take the first
    // places. The second format argument is given empty.
    return FormatString(IDS_CORRECT_PAGE_ERRORS, {CappedLines(formatLines + mandatoryLines), QString()});
}

namespace {

// The first control of each id: the states of a control are read there.
QHash<QString, const CControlProps*> FirstControlsById(const COrderedMap<CPage>& pages)
{
    // The first occurrence in walk order wins; later controls with the same id are ignored.
    QHash<QString, const CControlProps*> firstById;
    for (const auto& page : pages)
        for (const auto& segment : page->GetSegments())
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder())
                if (!firstById.contains(props->GetId()))
                    firstById.insert(props->GetId(), props);
    return firstById;
}

} // namespace

std::function<bool(const QString&, const QString&)> CFormWalks::MakeHoldsBackTest(const CInstance* instance) const
{
    // The elements whose data a field the person may change holds: a text
    // field, combobox or check box on a page shown, the first control of
    // its id shown and editable.
    auto changeable = std::make_shared<QSet<QString>>();
    // Built over all pages, hidden ones included, so the first control of an id may sit on a page
    // that is not shown.
    const QHash<QString, const CControlProps*> firstById = FirstControlsById(m_pages);
    for (const auto& page : m_pages) {
        if (!page->IsVisible())
            continue;
        for (const auto& segment : page->GetSegments()) {
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                const auto* data = dynamic_cast<const CDataControl*>(props);
                const int type = props->GetType();
                if (!data || (type != kControlText && type != kControlCombobox && type != kControlCheckbox))
                    continue;
                const CControlProps* first = firstById.value(props->GetId());
                const auto* firstData = dynamic_cast<const CDataControl*>(first);
                // All the state conditions are read from the first control of the id, not from
                // this one; this control only supplies the bound element. Because firstById covers
                // every control walked here, first is found for each id.
                if (first->GetVisibleState() != 0 && first->IsVisible() && first->GetEditableState() != 0 && firstData
                    && firstData->IsEditable())
                    changeable->insert(data->GetBoundElementName());
            }
        }
    }
    // The form comes from the first page. With no pages there is no dataset, so every message that
    // stood at show time holds back.
    const CForm* form = m_pages.begin() != m_pages.end() ? (*m_pages.begin())->GetForm() : nullptr;
    const CDataset* dataset = form ? form->GetModel().GetPrimaryDataset() : nullptr;
    return [changeable, dataset, instance](const QString& elementId, const QString& message) {
        // No instance, or a message that was not standing at show time, always holds back.
        if (!instance || !instance->StoodWhenShown(elementId, message))
            return true;
        const CElement* element = dataset ? dataset->FindElement(elementId) : nullptr;
        // An element the dataset lacks holds back, and a calculated one never does. Any other
        // element holds back only when a changeable field holds its data.
        return !element || (!element->IsCalculated() && changeable->contains(elementId));
    };
}

QString CFormWalks::NotRecalculatedLines(const CInstance* instance) const
{
    if (!instance)
        return QString();
    const CDataRow& row = instance->GetDataRow();
    // A copy: each element is removed when its first reported field is found, so it yields at most
    // one line and later fields bound to it are skipped.
    QSet<QString> left = row.GetNotRecalculated();
    QString lines;
    for (const auto& page : m_pages) {
        for (const auto& segment : page->GetSegments()) {
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                const auto* data = dynamic_cast<const CDataControl*>(props);
                // Once every element has been reported, the rest of the walk only skips controls.
                if (!data || left.isEmpty())
                    continue;
                const QString element = data->GetBoundElementName();
                // Elements whose value was typed are never reported, here or in the sorted
                // remainder below.
                if (!left.contains(element) || row.GetSource(element) == ValueSource::Typed)
                    continue;
                left.remove(element);
                const QString name = FieldName(*props);
                lines += FormatString(
                    IDS_FIELD_NOT_RECALCULATED_ON_PAGE, {page->GetTitle(), name.isEmpty() ? element : name});
            }
        }
    }
    // Elements no field shows, by name, in a steady order.
    QStringList rest(left.cbegin(), left.cend());
    rest.sort();
    for (const QString& element : rest) {
        // Each leftover line is the element name in single quotes, followed by a line feed.
        if (row.GetSource(element) != ValueSource::Typed)
            lines += u'\'' + element + QStringLiteral("'\n");
    }
    return lines;
}

bool CFormWalks::CheckFieldFormats(const CInstance* instance, QString& message, QString* notices) const
{
    // Without an instance nothing is checked and the check passes.
    if (!instance)
        return true;
    // The state of a control is read from the first control of its id, found
    // through one map rather than a walk through the form per control.
    const QHash<QString, const CControlProps*> firstById = FirstControlsById(m_pages);
    for (const auto& page : m_pages) {
        for (const auto& segment : page->GetSegments()) {
            for (CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                const auto* text = dynamic_cast<const CTextControlProps*>(props);
                if (!text || props->GetType() != kControlText)
                    continue;
                const CControlProps* first = firstById.value(props->GetId());
                // Skips a field when the first control of its id is hidden, or when the field is
                // not marked invalid (0 is the invalid mark).
                if (first->GetVisibleState() == 0 || text->GetValid() != 0)
                    continue;
                // A calculation's result (not a value typed over it) fails
                // where the person's typing in this record made it what it
                // is: it differs from the value the record was shown with.
                // One that failed as the record was shown holds back nothing
                // they typed, whatever field shows it.
                const CElement* element = text->GetBinding().GetElement();
                // A calculated element whose source is Typed is treated like an ordinary field:
                // the editable state of its first control decides.
                const bool calculated = element && element->IsCalculated()
                    && instance->GetDataRow().GetSource(element->GetName()) != ValueSource::Typed;
                // A result that was not recalculated neither fails nor becomes a notice here;
                // NotRecalculatedLines reports it.
                if (calculated && instance->GetDataRow().IsNotRecalculated(element->GetName()))
                    continue;
                const bool checked
                    = calculated ? instance->ChangedSinceShown(element->GetName()) : first->GetEditableState() != 0;
                const QString name = FieldName(*props);
                const QString line = name.isEmpty() ? FormatString(IDS_PAGE_INVALID_DATA, {page->GetTitle()})
                                                    : FormatString(IDS_FIELD_INVALID_ON_PAGE, {page->GetTitle(), name});
                // The first failing field ends the check with only its line; fields after it are
                // neither checked nor added to the notices.
                if (checked) {
                    message += line;
                    return false;
                }
                // Only calculated results that are not checked become notices. An invalid field
                // that is neither editable nor calculated passes without any line.
                if (calculated && notices)
                    *notices += line;
            }
        }
    }
    return true;
}
