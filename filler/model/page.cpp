/*
 * Loads pages and their segments from form XML and keeps each segment's controls in a CControlList
 * that holds them by id, in document order and in tab order. CPage::Load reads the page's
 * attributes and conditions, then its segments, stacked by a running top; each CSegment::Load
 * reads its conditions and controls, adds a table's inner controls after the table, then repairs
 * tab indices and rebuilds the tab order. Lengths become pixels through the page unit and, unless
 * a dpi is given, the host's screen resolution. Focus moves walk document order within a segment,
 * then across the page's segments, wrapping around.
 */
#include "filler/model/page.h"

#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/model_host.h"
#include "filler/model/page_units.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <cmath>

// --- control list -----------------------------------------------------------

CControlList::CControlList() = default;
CControlList::~CControlList() = default;

// Takes ownership only when it returns true: a null `props` or a repeated non-empty id returns
// false and leaves `props` with the caller, which CSegment::AddControl relies on to keep refused
// controls alive in m_rejected.
bool CControlList::Add(const QString& id, std::unique_ptr<CControlProps>& props)
{
    if (!props)
        return false;
    // Controls without an id are all kept: they are reachable by position only.
    if (!id.isEmpty()) {
        if (m_byId.contains(id))
            return false;
        m_byId.insert(id, props.get());
    }
    m_documentOrder.push_back(props.get());
    m_tabOrder.push_back(props.get());
    m_owned.push_back(std::move(props));
    return true;
}

// n is 1-based in document order; 0, negatives or n above the count give null.
CControlProps* CControlList::GetByOrder(int n) const
{
    if (n <= 0 || n > GetCount())
        return nullptr;
    return m_documentOrder[static_cast<size_t>(n - 1)];
}

CControlProps* CControlList::FindById(const QString& id) const
{
    return m_byId.value(id, nullptr);
}

// Returns the first control in document order holding the index. With rangeCheck an index above
// the count gives null without a scan; indices of 0 or below are still searched.
CControlProps* CControlList::FindByTabIndex(int index, bool rangeCheck) const
{
    if (rangeCheck && index > GetCount())
        return nullptr;
    for (CControlProps* props : m_documentOrder)
        if (props->GetTabIndex() == index)
            return props;
    return nullptr;
}

// Scans upward from m_nextFree, which advances once per index tried and keeps its value between
// calls. Example: three controls holding 1, 3 and 3, m_nextFree 1: index 1 is held, 2 is free, so
// it returns 2 and leaves m_nextFree at 3. When nothing up to the count is free it returns the
// count.
int CControlList::GetNextFreeTabIndex()
{
    int i = m_nextFree;
    while (i <= GetCount()) {
        ++m_nextFree;
        if (!FindByTabIndex(i, true))
            return i;
        ++i;
    }
    return GetCount();
}

void CControlList::FixTabIndices()
{
    // Linear in the number of controls, so that a segment with very many
    // controls cannot stall the load: `holders` counts the props per index,
    // `taken` holds the indices an earlier props (in document order) keeps.
    const int count = GetCount();
    // Worked case, count 3, m_nextFree 1, indices 2, 2, 0 in document order: the first control
    // keeps 2; the second gives up 2 and takes 1; the third gives up 0, skips 2 (still held) and
    // takes 3, leaving m_nextFree at 4.
    QHash<int, int> holders;
    for (const CControlProps* props : m_documentOrder)
        ++holders[props->GetTabIndex()];
    QSet<int> taken;
    for (CControlProps* props : m_documentOrder) {
        const int index = props->GetTabIndex();
        // The first control in document order with an index from 1 to the count keeps it; repeats,
        // indices of 0 or below and indices above the count are renumbered.
        if (!taken.contains(index) && index > 0 && index <= count) {
            taken.insert(index);
            continue;
        }
        --holders[index];
        int free = count;
        for (int i = m_nextFree; i <= count; ++i) {
            ++m_nextFree;
            if (holders.value(i) == 0) {
                free = i;
                break;
            }
        }
        ++holders[free];
        taken.insert(free);
        props->SetTabIndex(free);
    }
}

void CControlList::RebuildTabOrder(int mode)
{
    // Mode 0 rebuilds the tab order from the indices: for each index 1 to the count, the first
    // control in document order holding it; a control sharing an index with an earlier one is left
    // out.
    if (mode == 0) {
        QHash<int, CControlProps*> first;
        for (CControlProps* props : m_documentOrder)
            if (!first.contains(props->GetTabIndex()))
                first.insert(props->GetTabIndex(), props);
        m_tabOrder.clear();
        // An index without props (only possible before FixTabIndices) adds
        // nothing rather than an empty entry.
        for (int i = 1; i <= GetCount(); ++i)
            if (CControlProps* props = first.value(i, nullptr))
                m_tabOrder.push_back(props);
    } else if (mode == CSchemaObject::kLoadModeForm) {
        // Form mode keeps the current tab order and renumbers its controls 1, 2, 3 in that order;
        // any other mode changes nothing.
        int index = 1;
        for (CControlProps* props : m_tabOrder)
            props->SetTabIndex(index++);
    }
}

void CControlList::RemoveAll()
{
    // The three views hold raw pointers into m_owned, so they are emptied before m_owned deletes
    // the controls.
    m_byId.clear();
    m_documentOrder.clear();
    m_tabOrder.clear();
    m_owned.clear();
}

// --- segment ----------------------------------------------------------------

bool CSegment::COverlay::Load(uint32_t, const pxml::Node& node, int)
{
    // Reads the element text as the overlay name, turns every slash into a backslash and cuts out
    // the first ${...} span: "${root}/a.pdf" becomes "\a.pdf".
    AttachNode(node);
    GetText(m_name);
    m_name.replace(u'/', u'\\');
    const qsizetype open = m_name.indexOf(u"${");
    if (open >= 0) {
        const qsizetype close = m_name.indexOf(u'}', open);
        // QString::remove with a text drops every occurrence of it, so a placeholder repeated
        // verbatim goes everywhere; without a closing brace nothing is removed.
        if (close >= 0)
            m_name.remove(m_name.mid(open, close - open + 1));
    }
    DetachNode();
    return true;
}

CSegment::CSegment(const pxml::Node& element)
{
    if (!element.IsNull()) {
        CSchemaIterator reader;
        reader.Load(1, element, 1);
        reader.GetAttribute(QStringLiteral("id"), m_id);
        reader.GetDoubleAttribute(QStringLiteral("height"), m_height);
        reader.GetAttribute(QStringLiteral("type"), m_type);
        reader.DetachNode();
    }
}

CSegment::~CSegment() = default;

void CSegment::AddControl(std::unique_ptr<CControlProps> props, bool withOrderIndex)
{
    // The Y relative to the segment needs m_top already set, which LoadSegment does before Load.
    props->SetRelativeY(props->GetY() - m_top);
    // The 1-based place the control would take, set before Add, so a refused control has one too.
    if (withOrderIndex)
        props->SetOrderIndex(m_controls.GetCount() + 1);
    const QString id = props->GetId();
    if (!m_controls.Add(id, props))
        m_rejected.push_back(std::move(props));
}

bool CSegment::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // Flag 0x0001 reads the attributes and the visible, printable and editable conditions; flag
    // 0x0100 reads the controls, tables and params below.
    if (flags & 0x0001) {
        GetAttribute(QStringLiteral("id"), m_id);
        GetDoubleAttribute(QStringLiteral("height"), m_height);
        if (m_page) {
            const QRect size = m_page->GetPixelSize();
            m_pixelRect = QRect(0, 0, size.width(), size.height());
        }
        GetAttribute(QStringLiteral("type"), m_type);
        GetAttribute(QStringLiteral("dataset"), m_dataset);
        if (mode == CSchemaObject::kLoadModeServerForm)
            GetAttribute(QStringLiteral("background-color"), m_backgroundColor);
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            std::unique_ptr<CCondition>* target = nullptr;
            if (name == u"visible")
                target = &m_visibleCondition;
            else if (name == u"printable")
                target = &m_printableCondition;
            else if (name == u"editable")
                target = &m_editableCondition;
            if (target) {
                *target = CCondition::Create(child, mode);
                if (*target)
                    (*target)->Load(flags, child, mode);
            } else if ((mode == CSchemaObject::kLoadModeForm && name == u"overlay")
                || (mode == CSchemaObject::kLoadModeServerForm && name == u"backgroundImage")) {
                m_overlay.Load(flags, child, mode);
            }
        }
    }
    // The page adds a segment's pixels to its height only after this Load returns, so pageTop is
    // the sum of the earlier segments, that is, this segment's top. QRect's bottom is inclusive,
    // hence the -1: after 96 px of earlier segments, a segment 96 px high spans rows 96 to 191.
    const int pageTop = m_page ? m_page->GetPixelHeight() : 0;
    const int pixelHeight = m_page ? m_page->ToPixelsInt(m_height) : 0;
    m_pixelRect.setTop(pageTop);
    m_pixelRect.setBottom(pageTop + pixelHeight - 1);

    if (flags & 0x0100) {
        const QString tableName
            = mode == CSchemaObject::kLoadModeServerForm ? QStringLiteral("Table") : QStringLiteral("table");
        QString name;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (name == u"control") {
                std::unique_ptr<CControlProps> props = CControlProps::Create(child, mode);
                if (!props)
                    continue;
                props->SetSegment(this);
                props->SetUnit(m_page ? m_page->GetUnit() : 0);
                props->Load(flags, child, mode);
                AddControl(std::move(props), true);
            } else if (name == tableName) {
                auto table = std::make_unique<CTableControlProps>(child);
                table->SetSegment(this);
                table->SetUnit(m_page ? m_page->GetUnit() : 0);
                table->Load(flags, child, mode);
                CTableControlProps* tablePtr = table.get();
                // The table itself gets no order index; its inner controls follow it in the list
                // with the next ones.
                AddControl(std::move(table), false);
                // Each inner control gets its Y relative to this segment, its table's id and the
                // page unit. A successful Add moves it out of its OwnedControls() element into the
                // list, leaving that element empty.
                for (std::unique_ptr<CControlProps>& inner : tablePtr->OwnedControls()) {
                    inner->SetRelativeY(inner->GetY() - m_top);
                    inner->SetTable(1, tablePtr->GetId());
                    inner->SetUnit(m_page ? m_page->GetUnit() : 0);
                    inner->SetOrderIndex(m_controls.GetCount() + 1);
                    const QString id = inner->GetId();
                    // A refused control stays owned by the table.
                    m_controls.Add(id, inner);
                }
            } else if (name == u"param") {
                ReadNodeParam(child, m_params, true);
            }
        }
    }
    DetachNode();
    // The order matters: FixTabIndices makes the indices unique first, because RebuildTabOrder(0)
    // keeps only the first holder of each index.
    m_controls.ResetTabCounter();
    m_controls.FixTabIndices();
    m_controls.RebuildTabOrder(0);
    return false;
}

bool CSegment::IsVisibleStatic() const
{
    // Only a condition with a fixed false answer hides the segment; no condition, or one without a
    // fixed answer, counts as visible.
    return !m_visibleCondition || m_visibleCondition->FixedAnswer().value_or(true);
}

bool CSegment::IsPrintableStatic() const
{
    const bool visible = IsVisibleStatic();
    if (!m_printableCondition)
        return visible;
    const CForm* form = m_page ? m_page->GetForm() : nullptr;
    // With a printable condition, a fixed false answer stops printing; otherwise a visible segment
    // prints, and a hidden one only when the page has a form whose PrintAsksVisible is false.
    return m_printableCondition->FixedAnswer().value_or(true) && (visible || (form && !form->PrintAsksVisible()));
}

bool CSegment::IsEditableStatic() const
{
    return !m_editableCondition || m_editableCondition->FixedAnswer().value_or(true);
}

QRect CSegment::GetPixelRect(int dpi)
{
    if (m_page) {
        // Recomputes top and bottom at the given dpi (0 or below: the host's) and caches them for
        // HitTest. The bottom comes from the summed length m_top + m_height, which is the next
        // segment's m_top, so adjacent segments meet after rounding without a gap or overlap.
        m_pixelRect.setTop(m_page->ToPixelsInt(m_top, dpi));
        m_pixelRect.setBottom(m_page->ToPixelsInt(m_top + m_height, dpi) - 1);
    }
    return m_pixelRect;
}

QRectF CSegment::GetBoundsF(int dpi) const
{
    if (!m_page)
        return {};
    return QRectF(
        0.0, m_page->ToPixels(m_top, dpi), m_page->ToPixels(m_page->GetWidth(), dpi), m_page->ToPixels(m_height, dpi));
}

// Tests against the cached m_pixelRect, set by Load and by the latest GetPixelRect at whatever dpi
// that call used.
bool CSegment::HitTest(int x, int y) const
{
    // Edges included: the stored rectangle's right and bottom are one less than
    // the computed right and bottom.
    return x >= m_pixelRect.left() && x <= m_pixelRect.right() + 1 && y >= m_pixelRect.top()
        && y <= m_pixelRect.bottom() + 1;
}

namespace {

// A control can take the focus when it takes input, is visible, is no barcode and is an editable
// data control, or when it is a visible link or button; props without a control never can.
bool IsFocusable(const CControlProps* props)
{
    const CControlLink* control = props->GetControl();
    if (!control)
        return false;
    const int type = props->GetType();
    if (control->TakesInput() && props->IsVisible() && type != kControlBarcode) {
        const auto* data = dynamic_cast<const CDataControl*>(props);
        if (data && data->IsEditable())
            return true;
    }
    return (type == kControlLink || type == kControlButton) && props->IsVisible();
}

CControlLink* FirstFocusable(const CSegment* segment)
{
    for (CControlProps* props : segment->GetControlList().GetDocumentOrder())
        if (IsFocusable(props))
            return props->GetControl();
    return nullptr;
}

CControlLink* LastFocusable(const CSegment* segment)
{
    const auto& order = segment->GetControlList().GetDocumentOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (IsFocusable(*it))
            return (*it)->GetControl();
    return nullptr;
}

// The segments of the segment's page in page order, and the segment's place.
std::vector<CSegment*> PageSegments(const CSegment* segment, size_t& position)
{
    std::vector<CSegment*> segments;
    position = 0;
    if (CPage* page = segment->GetPage()) {
        for (const auto& s : page->GetSegments()) {
            if (s.get() == segment)
                position = segments.size();
            segments.push_back(s.get());
        }
    }
    // A segment without a page, or on a page with no segments, yields itself at position 0; a
    // segment missing from its page's list also gets position 0, the first segment's place.
    if (segments.empty())
        segments.push_back(const_cast<CSegment*>(segment));
    return segments;
}

} // namespace

// Both moves follow document order and skip controls that cannot take the
// focus, including props that have no control (tables); at the end of the
// page they wrap around, searching every segment.
CControlLink* CSegment::NextControlInTabOrder(CControlProps* current) const
{
    const auto& order = m_controls.GetDocumentOrder();
    int start = 0; // 0-based position after which to look
    if (current) {
        const auto it = std::find(order.begin(), order.end(), current);
        // A current control not in this segment starts past the end, so the search goes straight
        // to the following segments and the wrap.
        start = it == order.end() ? static_cast<int>(order.size()) : int(it - order.begin()) + 1;
    } else if (!order.empty()) {
        start = 1; // without a current control the first one counts as current
    }
    return ControlInTabOrderFrom(static_cast<size_t>(start));
}

CControlLink* CSegment::FirstControlInTabOrder() const
{
    return ControlInTabOrderFrom(0);
}

CControlLink* CSegment::ControlInTabOrderFrom(size_t start) const
{
    const auto& order = m_controls.GetDocumentOrder();
    for (size_t i = start; i < order.size(); ++i)
        if (IsFocusable(order[i]))
            return order[i]->GetControl();

    size_t position = 0;
    const std::vector<CSegment*> segments = PageSegments(this, position);
    for (size_t i = position + 1; i < segments.size(); ++i)
        if (CControlLink* found = FirstFocusable(segments[i]))
            return found;
    // Wrap around: the first focusable control of the page, this segment's
    // earlier controls included.
    for (size_t i = 0; i <= position && i < segments.size(); ++i)
        if (CControlLink* found = FirstFocusable(segments[i]))
            return found;
    return nullptr;
}

CControlLink* CSegment::PreviousControlInTabOrder(CControlProps* current) const
{
    const auto& order = m_controls.GetDocumentOrder();
    int end = static_cast<int>(order.size()) - 1; // 0-based position before which to look
    // Without a current control `end` stays at count-1, so the last control counts as current, as
    // the first does going forward; a control not in this segment lets the whole segment be
    // searched.
    if (current) {
        const auto it = std::find(order.begin(), order.end(), current);
        end = it == order.end() ? static_cast<int>(order.size()) : int(it - order.begin());
    }
    for (int i = end - 1; i >= 0; --i)
        if (IsFocusable(order[static_cast<size_t>(i)]))
            return order[static_cast<size_t>(i)]->GetControl();

    size_t position = 0;
    const std::vector<CSegment*> segments = PageSegments(this, position);
    // Earlier segments, nearest first, are asked for their last focusable control; then the wrap
    // runs from the page's last segment down to this one, this one included.
    for (size_t i = position; i-- > 0;)
        if (CControlLink* found = LastFocusable(segments[i]))
            return found;
    for (size_t i = segments.size(); i-- > position;)
        if (CControlLink* found = LastFocusable(segments[i]))
            return found;
    return nullptr;
}

// --- page -------------------------------------------------------------------

CControlLink* CPage::EndControlInTabOrder(bool last) const
{
    // For the first end, the first focusable control of the first segment that has one; for the
    // last end, each segment that has one overwrites `found`, so the last segment's last focusable
    // control wins.
    CControlLink* found = nullptr;
    for (const auto& segment : m_segments) {
        if (CControlLink* end = last ? LastFocusable(segment.get()) : FirstFocusable(segment.get())) {
            found = end;
            if (!last) {
                break;
            }
        }
    }
    return found;
}

int CPage::UnitFromText(const QString& text, int fallback)
{
    // Empty text and "mm" give 0, "cm" 1, "in" or "inch" 2, anything else the fallback: the
    // constructor passes 0, Load the current unit, so unknown text there keeps it.
    if (text.isEmpty())
        return 0;
    if (text == u"mm")
        return 0;
    if (text == u"cm")
        return 1;
    if (text == u"in" || text == u"inch")
        return 2;
    return fallback;
}

CPage::CPage(const pxml::Node& element)
{
    m_segments.SetKeyMode(kKeyModeSegmentId);
    if (!element.IsNull()) {
        CSchemaIterator reader;
        reader.Load(1, element, 1);
        reader.GetAttribute(QStringLiteral("id"), m_id);
        reader.GetAttribute(QStringLiteral("title"), m_title);
        reader.GetAttribute(QStringLiteral("type"), m_type);
        if (m_type.isEmpty())
            m_type = QStringLiteral("fixed");
        reader.GetDoubleAttribute(QStringLiteral("width"), m_width);
        reader.GetDoubleAttribute(QStringLiteral("height"), m_height);
        QString unit;
        reader.GetAttribute(QStringLiteral("default-unit"), unit);
        m_unit = UnitFromText(unit, 0);
        reader.DetachNode();
    }
    // Conditions built from a null node; Load replaces them when the page has visible or printable
    // children.
    m_visibleCondition = std::make_unique<CCondition>(pxml::Node(), 1);
    m_printableCondition = std::make_unique<CCondition>(pxml::Node(), 1);
}

CPage::~CPage() = default;

void CPage::SetUnit(int unit)
{
    m_previousUnit = m_unit;
    m_unit = unit;
}

void CPage::LoadSegment(const pxml::Node& element, uint32_t flags, int mode, double& runningTop)
{
    // SetPage and SetTop come before Load, which needs the page for pixel sizes and the top for
    // control positions; AddSegment comes after, so during Load the page's pixel height leaves
    // this segment out. runningTop advances in page units.
    auto segment = std::make_unique<CSegment>(element);
    segment->SetPage(this);
    segment->SetTop(runningTop);
    segment->Load(flags, element, mode);
    runningTop += segment->GetHeight();
    AddSegment(std::move(segment));
}

void CPage::AddSegment(std::unique_ptr<CSegment> segment)
{
    CSegment* raw = segment.get();
    const QString id = raw->GetId();
    // Read before the move. COrderedMap::Add leaves a refused segment in `segment`, so it is
    // deleted when this returns; a stored one gets its 1-based index by id.
    const int pixels = ToPixelsInt(raw->GetHeight());
    if (m_segments.Add(id, std::move(segment)))
        raw->SetIndex(m_segments.FindIndex(id));
    // A refused segment (repeated id) still takes its place on the page.
    m_pixelHeight += pixels;
}

bool CPage::Load(uint32_t flags, const pxml::Node& node, int mode)
{
    AttachNode(node);
    // Other load modes attach and detach the node without reading anything and report success.
    if (mode != CSchemaObject::kLoadModeForm && mode != CSchemaObject::kLoadModeServerForm) {
        DetachNode();
        return true;
    }
    if (flags & 0x0001) {
        GetAttribute(QStringLiteral("id"), m_id);
        GetAttribute(QStringLiteral("title"), m_title);
        GetAttribute(QStringLiteral("type"), m_type);
        if (m_type.isEmpty())
            m_type = QStringLiteral("fixed");
        GetDoubleAttribute(QStringLiteral("width"), m_width);
        GetDoubleAttribute(QStringLiteral("height"), m_height);
        QString unit;
        GetAttribute(QStringLiteral("default-unit"), unit);
        m_unit = UnitFromText(unit, m_unit);
        if (pxml::Node visible = FindChild(QStringLiteral("visible"))) {
            m_visibleCondition = CCondition::Create(visible, mode);
            if (m_visibleCondition)
                m_visibleCondition->Load(flags, visible, mode);
        }
        if (pxml::Node printable = FindChild(QStringLiteral("printable"))) {
            m_noPrintableElement = 0;
            m_printableCondition = CCondition::Create(printable, mode);
            if (m_printableCondition)
                m_printableCondition->Load(flags, printable, mode);
        }
    }
    QString name;
    for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
        if (name == u"param") {
            ReadNodeParam(child, m_params, true);
        } else if (mode == CSchemaObject::kLoadModeServerForm && name == u"title") {
            QString locale;
            GetNodeAttribute(child, QStringLiteral("locale"), locale);
            if (locale.isEmpty())
                GetNodeText(child, m_title);
        }
    }
    if (flags & 0x0010) {
        // One running top for the whole loop, so header, body and footer blocks stack in element
        // order from the page's top.
        double runningTop = 0.0;
        for (pxml::Node child = GetFirstChild(name); child; child = GetNextChild(name)) {
            if (mode == CSchemaObject::kLoadModeForm && name == u"segment") {
                // Form segments load with mode 1 and server-form blocks with mode 2, whatever
                // `mode` the page was given.
                LoadSegment(child, flags, 1, runningTop);
            } else if (mode == CSchemaObject::kLoadModeServerForm
                && (name == u"header" || name == u"body" || name == u"footer")) {
                CSchemaIterator area;
                area.Load(1, child, 2);
                QString blockName;
                for (pxml::Node block = area.GetFirstChild(blockName); block; block = area.GetNextChild(blockName))
                    if (blockName == u"block")
                        LoadSegment(block, flags, 2, runningTop);
            }
        }
    }
    DetachNode();
    return true;
}

QRect CPage::GetPixelSize() const
{
    return QRect(0, 0, ToPixelsInt(m_width), ToPixelsInt(m_height));
}

int CPage::GetSegmentCount() const
{
    return static_cast<int>(m_segments.GetCount());
}

void CPage::ReleaseOverlays()
{
    for (const auto& segment : m_segments) {
        if (segment) {
            segment->SetOverlayData(nullptr);
        }
    }
}

CSegment* CPage::GetSegment(int index) const
{
    // 0-based; an empty page gives null, and any other position outside the count throws
    // std::out_of_range from COrderedMap::GetAt.
    if (m_segments.IsEmpty())
        return nullptr;
    return m_segments.GetAt(index);
}

int CPage::CountSegments(int kindCode) const
{
    int count = 0;
    // Kind code 5 counts every segment.
    for (const auto& segment : m_segments)
        if (kindCode == 5 || segment->GetKindCode() == kindCode)
            ++count;
    return count;
}

bool CPage::IsVisible() const
{
    // A fixed answer of the visible condition wins; without one, a nonzero m_visibleState means
    // visible.
    return m_visibleCondition->FixedAnswer().value_or(m_visibleState != 0);
}

IModelHost& CPage::GetHost() const
{
    return m_form ? m_form->GetHost() : QuietModelHost();
}

int CPage::ResolutionOr(int dpi) const
{
    // A positive dpi is used as given; 0 or below asks the host, so a page changes its pixel sizes
    // with its form's host: on an inch page, 1 in is 120 px under a 120 dpi host and 96 px under
    // the quiet one.
    return dpi > 0 ? dpi : GetHost().GetScreenDpiX();
}

double CPage::ToPixels(double length, int dpi) const
{
    return PageLengthToPixels(m_unit, length, ResolutionOr(dpi));
}

int CPage::ToPixelsInt(double length, int dpi) const
{
    return PageLengthToPixelsInt(m_unit, length, ResolutionOr(dpi));
}

double CPage::FromPixels(double pixels, int dpi) const
{
    return PageLengthFromPixels(m_unit, pixels, ResolutionOr(dpi));
}

double CPage::ConvertUnit(int fromUnit, double value, int toUnit) const
{
    return ConvertPageUnit(m_unit, fromUnit, value, toUnit);
}

bool CPage::ParseLength(QString& text, double& value, bool makePositive) const
{
    return ParsePageLength(m_unit, text, value, makePositive);
}
