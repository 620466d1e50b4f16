#include "filler/document/form_check.h"

#include "filler/document/control_check.h"
#include "filler/document/file_helpers.h"
#include "filler/document/form_param_check.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_reader.h"
#include "filler/document/pxt_view_interface.h"
#include "filler/model/condition.h"
#include "filler/model/control_props.h"
#include "filler/model/dataset.h"
#include "filler/model/date_pattern.h"
#include "filler/model/element.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/format.h"
#include "filler/model/page.h"
#include "filler/model/script_text.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/clock/work_clock.h"
#include "platform/text/number.h"
#include "platform/xml/dom.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

QString Name(const pxml::Node& node)
{
    return QString::fromStdU16String(node.NodeName());
}

// The layout documents of the package by the keys they are found by
// (MemberNameKey).
QSet<QString> LayoutNames(const std::vector<PackageMemberData>& members)
{
    QSet<QString> names;
    for (const PackageMemberData& member : members) {
        if (member.role == PackageRole::Layout && member.safeName) {
            names.insert(MemberNameKey(member.name));
        }
    }
    return names;
}

// Every member of the package by the key it is found by (MemberNameKey).
QSet<QString> MemberKeys(const std::vector<PackageMemberData>& members)
{
    QSet<QString> keys;
    for (const PackageMemberData& member : members) {
        if (member.safeName) {
            keys.insert(MemberNameKey(member.name));
        }
    }
    return keys;
}

// Whether the package holds the layout document a segment names, or one of
// its language variants, by the rule the document finds them with.
bool HasLayout(const QSet<QString>& layouts, const QString& reference)
{
    return FindsLayoutMember(
        reference, [&layouts](const QString& name) { return layouts.contains(MemberNameKey(name)); });
}

// The element the model has of that name (in the dataset named, or in any
// dataset when none is named), or null.
const CElement* ElementNamed(const CModel& model, const QString& dataset, const QString& element)
{
    if (!dataset.isEmpty()) {
        const CDataset* named = model.GetDatasets().Lookup(dataset);
        return named ? named->FindElement(element) : nullptr;
    }
    const auto& datasets = model.GetDatasets();
    for (qsizetype i = 0; i < datasets.GetCount(); ++i) {
        if (const CElement* found = datasets.GetAt(i)->FindElement(element)) {
            return found;
        }
    }
    return nullptr;
}

// Whether the model has the element (ElementNamed).
bool HasElement(const CModel& model, const QString& dataset, const QString& element)
{
    return ElementNamed(model, dataset, element) != nullptr;
}

// A path as a 3.x form names an element with: the element's name after
// "@" ("/leave/name" meant "/leave/@name").
QString PathMeant(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return path.left(slash + 1) + u'@' + path.mid(slash + 1);
}

// Whether a text is a number as the data document writes numbers (a point,
// no grouping).
bool IsStoredNumber(const QString& text)
{
    double value = 0;
    return ptext::ParseDouble(text.toStdU16String(), value) && !text.contains(u',');
}

// A number default as the data document writes it: a decimal comma made a
// point, the grouping points dropped ("1.234,50" is "1234.50"); an example
// where the text is no number at all.
QString NumberMeant(const QString& text)
{
    QString meant = text.trimmed();
    if (meant.contains(u',')) {
        meant.remove(u'.');
        meant.remove(u' ');
        meant.replace(u',', u'.');
        if (IsStoredNumber(meant)) {
            return meant;
        }
    }
    return QStringLiteral("1234.5");
}

// The value of a box ("true" or "false") that a value compared with it
// means: "0", "no", "off" and "false" in any letter case are "false",
// anything else "true" ("1", "True", "yes").
QString BoxValueMeant(const QString& text)
{
    for (const char16_t* off : {u"0", u"false", u"no", u"off"}) {
        if (text.compare(QStringView(off), Qt::CaseInsensitive) == 0) {
            return QStringLiteral("false");
        }
    }
    return QStringLiteral("true");
}

// The name of a form language, in the person's language.
QString FormLanguageName(int language)
{
    switch (language) {
    case kFormLanguageEnglish:
        return LoadString(IDS_FORM_LANGUAGE_ENGLISH);
    case kFormLanguageGerman:
        return LoadString(IDS_FORM_LANGUAGE_GERMAN);
    case kFormLanguageDutch:
        return LoadString(IDS_FORM_LANGUAGE_DUTCH);
    case kFormLanguageFrench:
        return LoadString(IDS_FORM_LANGUAGE_FRENCH);
    default:
        return {};
    }
}

const LayoutLanguageVariant* VariantOf(int language)
{
    for (const LayoutLanguageVariant& variant : kLayoutLanguageVariants) {
        if (variant.language == language) {
            return &variant;
        }
    }
    return nullptr;
}

// Names compared as KnownNameNear compares them.
QString NameKey(const QString& name)
{
    QString key;
    for (const QChar c : name) {
        if (c != u'-' && c != u'_' && c != u'.' && !c.isSpace()) {
            key.append(c.toCaseFolded());
        }
    }
    return key;
}

// A parameter or option element named near one the program reads: a warning
// with the name it reads.
void CheckNameNear(const pxml::Node& node, const QString& member, const QStringList& known, int stringId,
    std::vector<FormCheckFinding>& findings)
{
    QString name;
    CSchemaObject::GetNodeAttribute(node, QStringLiteral("name"), name);
    if (const QString near = KnownNameNear(name, known); !near.isEmpty()) {
        findings.push_back({member, node.Line(), stringId, {name, near}, true});
    }
}

// The lines of a script's places, for places asked in the order they stand
// (one reading of the text for all of them): the script begins on the
// document's line `first`.
class ScriptLines {
public:
    ScriptLines(long first, const QString& text)
        : m_text(text)
        , m_line(first)
        , m_first(first)
    {
    }

    long At(qsizetype at)
    {
        if (at < m_at) {
            m_at = 0;
            m_line = m_first;
        }
        m_line += long(QStringView(m_text).mid(m_at, at - m_at).count(u'\n'));
        m_at = at;
        return m_line;
    }

private:
    const QString& m_text;
    qsizetype m_at = 0;
    long m_line;
    long m_first;
};

class CFormDocumentCheck {
public:
    CFormDocumentCheck(const pxml::Node& root, const QString& member, int mode, const CForm& form,
        const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings,
        std::vector<FormLayoutReference>* references, std::vector<FormParamReference>* mailTexts)
        : m_root(root)
        , m_member(member)
        , m_mode(mode)
        , m_form(form)
        , m_layouts(LayoutNames(members))
        , m_memberKeys(MemberKeys(members))
        , m_findings(findings)
        , m_list(findings)
        , m_references(references)
        , m_mailTexts(mailTexts)
        , m_controls(member, mode, m_list)
    {
    }

    void Visit(const pxml::Node& node, const QString& parent)
    {
        const QString name = Name(node);
        const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
        if (IsSegment(node)) {
            CheckControlIds(node);
        }
        const bool inSegment = IsSegment(node.ParentNode());
        if (inSegment && name == u"control") {
            CheckControlKind(node);
        }
        if (name == u"control") {
            NoteControlOfPage(node);
        }
        // Check boxes and barcodes (control_check.h).
        if (name == u"page") {
            m_controls.EnterPage(node);
        } else if (name == u"control") {
            m_controls.CheckControl(node);
        }
        if (inSegment && name == (server ? u"backgroundImage" : u"overlay")) {
            CheckOverlay(node);
        } else if (name == u"param" && (parent == u"info" || (server && node.ParentNode() == m_root))) {
            // The form's parameters: in its info (or the info document),
            // and in a form-server form beside the info as well.
            CheckNameNear(
                node, m_member, CForm::CInfo::KnownParameters(), IDS_FORM_CHECK_PARAMETER_UNKNOWN, m_findings);
            NoteFormParameter(node);
        } else if (name == u"binding") {
            CheckBinding(node);
        } else if (name == u"element" && parent == u"dataset") {
            CheckDataElement(node);
            CheckDefaults(node);
        }
        if (name == u"script" && node.ParentNode() == m_root) {
            NoteFormScript(node);
        }
        if (name == u"mask" && parent == u"format") {
            CheckDateMask(node);
        }
        if (name == u"control" && server) {
            CheckBarcodeBinding(node);
        }
        if ((name == u"visible" || name == u"printable" || name == u"editable") && IsSegment(node.ParentNode())) {
            CheckSegmentCondition(node, name);
        }
        QString type;
        if (CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type)) {
            CheckCondition(node, type);
        }
        if (name == u"select") {
            CheckSelectKind(node);
            CheckIdControl(node);
        }
        if (name == u"format" && parent == u"control") {
            CheckFormatKind(node);
        }
        if (name == u"key" && parent == u"dataset") {
            CheckDatasetKey(node);
        }
        if (name == u"regular-expression" && parent == u"validation") {
            CheckRegularExpression(node);
        }
        // A script's text is read once, into tokens every check of it reads.
        const bool elementScript = IsElementScript(node, name, parent);
        const bool calculation = name == u"expression" && parent == u"calculation";
        if (elementScript || calculation) {
            const ScriptTokens tokens(CSchemaObject::NodeText(node));
            ScriptLines lines(node.Line(), tokens.Text());
            if (elementScript) {
                CheckScriptReferences(tokens, lines);
                CheckMessageAssignment(node, tokens.Text());
                NoteScriptCalls(tokens, lines);
                CheckScriptSlips(tokens, lines);
            }
            if (calculation) {
                CheckCalculationPaths(node, tokens);
            }
        }
    }

    // What can be told only once every element was visited: each id
    // control that names no control of its page, and what the controls
    // name (control_check.h).
    void Finish()
    {
        for (auto it = m_idControls.rbegin(); it != m_idControls.rend(); ++it) {
            if (!m_pageControls.value(it->page).contains(it->name.toCaseFolded())) {
                m_findings.insert(m_findings.begin() + std::ptrdiff_t(it->at),
                    FormCheckFinding {m_member, it->line, IDS_FORM_CHECK_ID_CONTROL, {it->name}});
            }
        }
        m_controls.Finish(m_form, m_memberKeys);
        CheckCalledFunctions();
    }

private:
    void Add(const pxml::Node& node, int stringId, const QStringList& arguments)
    {
        m_list.Add({m_member, node.Line(), stringId, arguments});
    }

    void Warn(const pxml::Node& node, int stringId, const QStringList& arguments)
    {
        m_list.Add({m_member, node.Line(), stringId, arguments, true});
    }

    // A segment as the page reads it: a "segment" of a 2.x page, a "block"
    // of a 3.x page's header, body or footer.
    bool IsSegment(const pxml::Node& node) const
    {
        if (!node || node.Type() != pxml::NodeType::Element) {
            return false;
        }
        const QString name = Name(node);
        if (m_mode != CSchemaObject::kLoadModeServerForm) {
            return name == u"segment";
        }
        if (name != u"block" || !node.ParentNode()) {
            return false;
        }
        const QString area = Name(node.ParentNode());
        return area == u"header" || area == u"body" || area == u"footer";
    }

    // A text about a segment, in the words of the form's family: a 3.x
    // form calls its segments blocks.
    int SegmentText(int segment, int block) const
    {
        return m_mode == CSchemaObject::kLoadModeServerForm ? block : segment;
    }

    // A segment evaluates only a fixed condition (met, or not met when
    // inverted); one that compares data, or of any other kind, counts as
    // met whatever the data say.
    void CheckSegmentCondition(const pxml::Node& node, const QString& role)
    {
        const std::unique_ptr<CCondition> condition = CCondition::Create(node, m_mode);
        if (condition && condition->GetKind() != CCondition::kNone) {
            Warn(node, SegmentText(IDS_FORM_CHECK_SEGMENT_CONDITION, IDS_FORM_CHECK_BLOCK_CONDITION), {role});
        }
    }

    // A select list of the other family's kind is not read: the field stays
    // a text field.
    void CheckSelectKind(const pxml::Node& node)
    {
        const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
        const QString read = server ? QStringLiteral("SimpleSelect") : QStringLiteral("simple-select");
        const QString other = server ? QStringLiteral("simple-select") : QStringLiteral("SimpleSelect");
        QString type;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
        if (type == other) {
            Warn(node, IDS_FORM_CHECK_SELECT_KIND, {type, read});
        }
    }

    // A format of the other family's kind is not read: the field is shown
    // and typed without a format (a number without its decimal point,
    // grouping, prefix and suffix; a date without its mask).
    void CheckFormatKind(const pxml::Node& node)
    {
        QString type;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
        if (CFormat::KindOfType(type, m_mode) != CFormat::kPlain) {
            return;
        }
        if (const CFormat::Kind kind = CFormat::KindOfType(type, OtherMode()); kind != CFormat::kPlain) {
            Warn(node, IDS_FORM_CHECK_FORMAT_KIND, {type, CFormat::TypeOfKind(kind, m_mode)});
        }
    }

    // The page an element of a page's content stands on: the nearest
    // "page" among its first few ancestors (a control stands in a segment,
    // a table or a 3.x block of a page's area); null for none.
    static pxml::Node PageOf(const pxml::Node& node)
    {
        constexpr int kMostLevels = 8;
        pxml::Node up = node.ParentNode();
        for (int level = 0; up && level < kMostLevels; ++level, up = up.ParentNode()) {
            if (up.Type() == pxml::NodeType::Element && Name(up) == u"page") {
                return up;
            }
        }
        return {};
    }

    // The ids of each page's controls, as an id control is compared with
    // them (in any letter case).
    void NoteControlOfPage(const pxml::Node& node)
    {
        QString id;
        if (!CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id) || id.isEmpty()) {
            return;
        }
        if (const pxml::Node page = PageOf(node)) {
            m_pageControls[page.Raw()].insert(id.toCaseFolded());
        }
    }

    // The id control of a select list is looked up among the controls of
    // the page shown, by its id in any letter case: one that names no
    // control there keeps the item's id nowhere. A control may stand after
    // the select, so the id is checked once the whole document was walked
    // (Finish).
    void CheckIdControl(const pxml::Node& select)
    {
        pxml::Node idControl;
        for (pxml::Node child = select.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && Name(child) == u"id-control") {
                idControl = child;
            }
        }
        const QString name = idControl ? CSchemaObject::NodeText(idControl) : QString();
        const pxml::Node page = PageOf(select);
        if (!name.isEmpty() && page) {
            m_idControls.push_back({page.Raw(), idControl.Line(), name, m_findings.size()});
        }
    }

    // A record's key is made of the values of the elements its dataset's
    // key names: a name no element of the dataset has gives it nothing.
    void CheckDatasetKey(const pxml::Node& node)
    {
        QString dataset;
        CSchemaObject::GetNodeAttribute(node.ParentNode(), QStringLiteral("id"), dataset);
        const CDataset* loaded = m_form.GetModel().GetDatasets().Lookup(dataset);
        if (loaded == nullptr) {
            return;
        }
        for (const QString& name : CDataset::KeyNamesOf(CSchemaObject::NodeText(node))) {
            if (!name.isEmpty() && loaded->FindElement(name) == nullptr) {
                Add(node, IDS_FORM_CHECK_KEY, {name, dataset});
            }
        }
    }

    void CheckOverlay(const pxml::Node& node)
    {
        // Read as the segment reads it (its variables dropped).
        CSegment::COverlay overlay;
        overlay.Load(1, node, m_mode);
        if (overlay.m_name.isEmpty()) {
            return;
        }
        if (!HasLayout(m_layouts, overlay.m_name)) {
            Add(node, IDS_FORM_CHECK_LAYOUT_MISSING, {OxaMemberName(overlay.m_name)});
        }
        if (m_references) {
            m_references->push_back({m_member, node.Line(), OxaMemberName(overlay.m_name)});
        }
    }

    // A segment keeps the first control of an id (a table counts as one
    // too, and so do the controls in a table) and drops every later one.
    void CheckControlIds(const pxml::Node& segment)
    {
        const QString table
            = m_mode == CSchemaObject::kLoadModeServerForm ? QStringLiteral("Table") : QStringLiteral("table");
        QHash<QString, long> first;
        std::vector<pxml::Node> stack;
        for (pxml::Node child = segment.LastChild(); child; child = child.PreviousSibling()) {
            stack.push_back(child);
        }
        while (!stack.empty()) {
            const pxml::Node node = stack.back();
            stack.pop_back();
            if (node.Type() != pxml::NodeType::Element) {
                continue;
            }
            const QString name = Name(node);
            if (name != u"control" && name != table) {
                continue;
            }
            QString id;
            if (CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id) && !id.isEmpty()) {
                if (const auto it = first.constFind(id); it != first.cend()) {
                    Add(node, SegmentText(IDS_FORM_CHECK_DUPLICATE_CONTROL, IDS_FORM_CHECK_DUPLICATE_CONTROL_BLOCK),
                        {id, QString::number(it.value())});
                } else {
                    first.insert(id, node.Line());
                }
            }
            if (name == table) {
                for (pxml::Node child = node.LastChild(); child; child = child.PreviousSibling()) {
                    stack.push_back(child);
                }
            }
        }
    }

    // A binding names its element by the form's family: a 2.x form by
    // "dataset" and "element", a 3.x form by "path" ("/leave/@days").
    // Written the other way, or with a path without "@", it names nothing:
    // verify names what was written and the spelling meant.
    void CheckBinding(const pxml::Node& node)
    {
        CBinding binding;
        binding.Load(1, node, m_mode);
        if (binding.Find(m_form.GetModel()) != nullptr) {
            return;
        }
        const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
        QString path;
        QString dataset;
        QString element;
        const bool hasPath = CSchemaObject::GetNodeAttribute(node, QStringLiteral("path"), path);
        const bool hasDataset = CSchemaObject::GetNodeAttribute(node, QStringLiteral("dataset"), dataset);
        const bool hasElement = CSchemaObject::GetNodeAttribute(node, QStringLiteral("element"), element);
        const auto byNames = [](const QString& d, const QString& e) {
            return QStringLiteral("<binding dataset=\"%1\" element=\"%2\"/>").arg(d, e);
        };
        const auto byPath = [](const QString& p) { return QStringLiteral("<binding path=\"%1\"/>").arg(p); };
        if (server && !hasPath && (hasDataset || hasElement)) {
            Add(node, IDS_FORM_CHECK_BINDING_SPELLING,
                {byNames(dataset, element), byPath(QStringLiteral("/%1/@%2").arg(dataset, element))});
        } else if (!server && hasPath && !hasDataset && !hasElement) {
            SplitBindingPath(path.contains(u'@') ? path : PathMeant(path), dataset, element);
            Add(node, IDS_FORM_CHECK_BINDING_SPELLING, {byPath(path), byNames(dataset, element)});
        } else if (server && hasPath && !path.contains(u'@')) {
            Add(node, IDS_FORM_CHECK_PATH_NO_ELEMENT, {path, PathMeant(path)});
        } else {
            Add(node, IDS_FORM_CHECK_BINDING, {binding.GetElementName(), binding.GetDatasetName()});
        }
    }

    // A Barcode control draws the value of the element it is bound to:
    // without a binding it draws nothing.
    void CheckBarcodeBinding(const pxml::Node& node)
    {
        QString type;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
        if (type != u"Barcode") {
            return;
        }
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && Name(child) == u"binding") {
                return;
            }
        }
        QString id;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id);
        const CDataset* primary = m_form.GetModel().GetPrimaryDataset();
        const QString dataset = primary ? primary->GetId() : QStringLiteral("dataset");
        // The element of the control's id where the form has one; else the
        // author names the element whose value it draws.
        const QString element = primary && !id.isEmpty() && primary->FindElement(id) ? id : QStringLiteral("...");
        Add(node, IDS_FORM_CHECK_BARCODE_BINDING,
            {id, QStringLiteral("<binding path=\"/%1/@%2\"/>").arg(dataset, element)});
    }

    // An element's default as a new record takes it: a text beginning with
    // "=" without type="script" is a value, not a script; a number's is
    // written as the data document writes numbers, a date's is a date or
    // SysDate. A default with a placeholder is known only as it is made.
    void CheckDefaults(const pxml::Node& node)
    {
        const int type = CElement::ProbeTypeCode(node);
        QString id;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id);
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() != pxml::NodeType::Element || Name(child) != u"default") {
                continue;
            }
            QString kind;
            CSchemaObject::GetNodeAttribute(child, QStringLiteral("type"), kind);
            const QString text = CSchemaObject::NodeText(child).trimmed();
            if (text.isEmpty() || (!kind.isEmpty() && kind != u"plain")) {
                continue;
            }
            if (text.startsWith(u'=')) {
                // A text field shows it as a text; any other field as a
                // value it cannot take.
                m_list.Add({m_member, child.Line(), IDS_FORM_CHECK_DEFAULT_NOT_SCRIPT,
                    {id, QStringLiteral("<default type=\"script\">%1</default>").arg(text)},
                    type == CElement::kString || type == CElement::kNoType});
                continue;
            }
            if (text.contains(QStringLiteral("${"))) {
                continue;
            }
            StoredDate date;
            if (type == CElement::kNumber && !IsStoredNumber(text)) {
                Add(child, IDS_FORM_CHECK_DEFAULT_NUMBER, {text, id, NumberMeant(text)});
            } else if (type == CElement::kDate && text.compare(u"SysDate", Qt::CaseInsensitive) != 0
                && !ReadStoredDate(text, date)) {
                Add(child, IDS_FORM_CHECK_DEFAULT_DATE, {text, id});
            }
        }
    }

    // A date mask's "mm" is the minutes; the month is "MM". A mask without
    // hours that writes minutes means the month.
    void CheckDateMask(const pxml::Node& node)
    {
        const QString mask = CSchemaObject::NodeText(node);
        if (!mask.contains(QStringLiteral("mm")) || mask.contains(u'H') || mask.contains(u'h')) {
            return;
        }
        QString meant = mask;
        meant.replace(QStringLiteral("mm"), QStringLiteral("MM"));
        Warn(node, IDS_FORM_CHECK_DATE_MASK_MINUTES, {mask, meant});
    }

    // A script of the form (beside its info): an "init:" script runs as the
    // package opens, its text read from <body>.
    struct FormScript {
        long line = 0;
        QString id;
        bool init = false;
        bool read = false; // its functions are defined as the package opens
        QSet<QString> names;
    };

    void NoteFormScript(const pxml::Node& node)
    {
        FormScript script;
        script.line = node.Line();
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), script.id);
        QString href;
        if (CSchemaObject::GetNodeAttribute(node, QStringLiteral("href"), href)) {
            // Its text is elsewhere: what it defines is not known here.
            m_scriptsKnown = false;
        }
        script.init = script.id.startsWith(QStringLiteral("init:"));
        bool body = false;
        QString outside;
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && Name(child) == u"body") {
                body = true;
                script.names += DeclaredNames(CSchemaObject::NodeText(child));
            } else if (child.Type() == pxml::NodeType::Text || child.Type() == pxml::NodeType::CData) {
                outside += QString::fromUtf8(child.ContentUtf8().data(), qsizetype(child.ContentUtf8().size()));
            }
        }
        if (!body && !outside.trimmed().isEmpty()) {
            script.names = DeclaredNames(outside);
            if (script.init) {
                Add(node, IDS_FORM_CHECK_INIT_SCRIPT_BODY,
                    {script.id, QStringLiteral("<script id=\"%1\"><body>...</body></script>").arg(script.id)});
            }
        } else {
            script.read = script.init;
        }
        m_scripts.push_back(std::move(script));
    }

    // The functions an element's script calls that it does not define: told
    // once every script of the form is known. A function of an element
    // ("$date.split(") is told at once.
    void NoteScriptCalls(const ScriptTokens& tokens, ScriptLines& lines)
    {
        for (const ScriptCall& call : UnresolvedCalls(tokens)) {
            const long line = lines.At(call.at);
            if (!call.element.isEmpty()) {
                m_list.Add({m_member, line, IDS_FORM_CHECK_ELEMENT_CALL,
                    {call.element, call.name, QStringLiteral("String($%1).%2(...)").arg(call.element, call.name)}});
            } else {
                m_calls.push_back({line, call.name});
            }
        }
    }

    void CheckCalledFunctions()
    {
        if (!m_scriptsKnown) {
            return;
        }
        QSet<QString> toldScripts;
        for (const Call& call : m_calls) {
            const FormScript* defining = nullptr;
            bool defined = false;
            for (const FormScript& script : m_scripts) {
                if (script.names.contains(call.name)) {
                    defined = defined || script.read;
                    defining = defining ? defining : &script;
                }
            }
            if (defined) {
                continue;
            }
            if (defining && !defining->init) {
                // Told once a script, at the script.
                if (!toldScripts.contains(defining->id)) {
                    toldScripts.insert(defining->id);
                    m_list.Add({m_member, defining->line, IDS_FORM_CHECK_INIT_SCRIPT_ID,
                        {defining->id, call.name, QStringLiteral("init:") + defining->id}});
                }
            } else if (!defining) {
                m_list.Add({m_member, call.line, IDS_FORM_CHECK_SCRIPT_FUNCTION, {call.name}});
            }
        }
    }

    int OtherMode() const
    {
        return m_mode == CSchemaObject::kLoadModeServerForm ? CSchemaObject::kLoadModeForm
                                                            : CSchemaObject::kLoadModeServerForm;
    }

    // A condition of the other family's kind is not read (it counts as met,
    // or not met when inverted); what it holds is checked as the form reads
    // it once its kind is spelt the form's way, so that mending the kind
    // brings no slip to light that verify did not name.
    void CheckCondition(const pxml::Node& node, const QString& type)
    {
        CCondition::Kind kind = CCondition::KindOfType(type, m_mode);
        if (kind == CCondition::kNone) {
            kind = CCondition::KindOfType(type, OtherMode());
            if (kind == CCondition::kNone) {
                return;
            }
            Warn(node, IDS_FORM_CHECK_CONDITION_KIND, {type, CCondition::TypeOfKind(kind, m_mode)});
        }
        QString operation;
        const bool hasOperation = CSchemaObject::GetNodeAttribute(node, QStringLiteral("operation"), operation);
        if (kind == CCondition::kCompound && hasOperation && operation != u"and" && operation != u"or") {
            Add(node, IDS_FORM_CHECK_CONDITION_OPERATION,
                {operation, QStringLiteral("and, or"), QStringLiteral("and")});
        }
        QString enabled;
        if (!CSchemaObject::GetNodeAttribute(node, QStringLiteral("enabled"), enabled)) {
            Warn(node, IDS_FORM_CHECK_CONDITION_NOT_ENABLED, {});
        }
        if (kind != CCondition::kElement) {
            return;
        }
        if (hasOperation && !CElementCondition::OperationOfText(operation, m_mode)) {
            Add(node, IDS_FORM_CHECK_CONDITION_OPERATION,
                {operation, CElementCondition::OperationTexts(m_mode).join(QStringLiteral(", ")),
                    CElementCondition::OperationTexts(m_mode).value(CElementCondition::kEquals)});
        }
        // The children that name the elements compared, in each family.
        static const struct {
            const char16_t* layout1;
            const char16_t* layout2;
        } kNamingChildren[] = {{u"source", u"source-path"}, {u"destination", u"destination-path"}};
        const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() != pxml::NodeType::Element) {
                continue;
            }
            for (const auto& naming : kNamingChildren) {
                if (Name(child) == QStringView(server ? naming.layout1 : naming.layout2)) {
                    Warn(child, IDS_FORM_CHECK_CONDITION_CHILD,
                        {Name(child), QString::fromUtf16(server ? naming.layout2 : naming.layout1)});
                }
            }
        }
        // A path names its element after "@".
        for (pxml::Node child = node.FirstChild(); child && server; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element
                && (Name(child) == u"source-path" || Name(child) == u"destination-path")) {
                const QString path = CSchemaObject::NodeText(child).trimmed();
                if (!path.isEmpty() && !path.contains(u'@')) {
                    Add(child, IDS_FORM_CHECK_PATH_NO_ELEMENT, {path, PathMeant(path)});
                }
            }
        }
        CElementCondition element;
        element.Load(1, node, m_mode);
        // A box holds "true" or "false", compared letter by letter: "True"
        // or "1" is never met ("filled" compares no value).
        const CElement* source
            = ElementNamed(m_form.GetModel(), element.GetSourceDataset(), element.GetSourceElement());
        const QString fixed = element.GetFixedValue().trimmed();
        if (element.HasFixedValue() && element.GetOperation() != CElementCondition::kFilled && source
            && source->GetTypeCode() == CElement::kBoolean && !fixed.isEmpty() && fixed != u"true"
            && fixed != u"false") {
            Add(node, IDS_FORM_CHECK_FIXED_VALUE_CASE, {element.GetSourceElement(), fixed, BoxValueMeant(fixed)});
        }
        if (!element.GetSourceElement().isEmpty()
            && !HasElement(m_form.GetModel(), element.GetSourceDataset(), element.GetSourceElement())) {
            Add(node, IDS_FORM_CHECK_CONDITION, {element.GetSourceElement()});
        }
        if (element.HasDestination() && !element.GetDestinationElement().isEmpty()
            && !HasElement(m_form.GetModel(), element.GetDestinationDataset(), element.GetDestinationElement())) {
            Add(node, IDS_FORM_CHECK_CONDITION, {element.GetDestinationElement()});
        }
    }

    // A control of a kind the form's family does not show is left out.
    void CheckControlKind(const pxml::Node& node)
    {
        QString type;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("xsi:type"), type);
        if (CControlProps::CreateOfKind(ControlKindFromTypeName(type), m_mode == CSchemaObject::kLoadModeServerForm)) {
            return;
        }
        QString id;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id);
        Warn(node, IDS_FORM_CHECK_CONTROL_KIND, {id, type});
    }

    // A field's regular expression: a 2.x form reads the expression as the
    // element's text and the message from "errorMessage", a 3.x form both
    // from the children "expression" and "error-message". Written the other
    // way, the field is not checked.
    void CheckRegularExpression(const pxml::Node& node)
    {
        bool children = false;
        QString text;
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element) {
                children = children || Name(child) == u"expression" || Name(child) == u"error-message";
            } else if (child.Type() == pxml::NodeType::Text || child.Type() == pxml::NodeType::CData) {
                text += QString::fromUtf8(child.ContentUtf8().data(), qsizetype(child.ContentUtf8().size()));
            }
        }
        const QString layout1 = QStringLiteral("<regular-expression errorMessage=\"...\">...</regular-expression>");
        const QString layout2 = QStringLiteral(
            "<regular-expression><expression>...</expression><error-message>...</error-message></regular-expression>");
        if (m_mode == CSchemaObject::kLoadModeServerForm) {
            QString message;
            if (!children
                && (CSchemaObject::GetNodeAttribute(node, QStringLiteral("errorMessage"), message)
                    || !text.trimmed().isEmpty())) {
                Warn(node, IDS_FORM_CHECK_CHECK_SPELLING, {layout1, layout2});
            }
        } else if (children) {
            Warn(node, IDS_FORM_CHECK_CHECK_SPELLING, {layout2, layout1});
        }
    }

    // A data element's scripts: its calculation's expression, its
    // validation script and a script default.
    bool IsElementScript(const pxml::Node& node, const QString& name, const QString& parent) const
    {
        if (!node.ParentNode() || !node.ParentNode().ParentNode()) {
            return false;
        }
        const bool ofElement = Name(node.ParentNode().ParentNode()) == u"element";
        if (name == u"expression" && parent == u"calculation") {
            return ofElement;
        }
        if (name == u"script"
            && parent == (m_mode == CSchemaObject::kLoadModeServerForm ? u"validator" : u"custom-validator")) {
            return ofElement;
        }
        QString type;
        return name == u"default" && parent == u"element"
            && CSchemaObject::GetNodeAttribute(node, QStringLiteral("type"), type) && type == u"script";
    }

    // Each element a script names ("$name") is one of the primary dataset,
    // whose elements are all the scripts see; named on the line it stands
    // on, once a script.
    void CheckScriptReferences(const ScriptTokens& tokens, ScriptLines& lines)
    {
        const CDataset* primary = m_form.GetModel().GetPrimaryDataset();
        QSet<QString> told;
        for (const ScriptElementReference& reference : ElementReferences(tokens)) {
            if ((primary && primary->FindElement(reference.name)) || told.contains(reference.name)) {
                continue;
            }
            told.insert(reference.name);
            // The element's line is where its text begins.
            m_list.Add({m_member, lines.At(reference.at), IDS_FORM_CHECK_SCRIPT_ELEMENT, {reference.name}});
        }
    }

    // A calculation of statements with a path that neither returns a value
    // nor sets the element's value keeps the element's last value there
    // ("if ($a > 5) { return 1; }" stays 1 once a drops): the form does as
    // written, and verify advises. A number's suggestion that asks
    // "$name.empty" of its own element replaces a typed 0 as well.
    void CheckCalculationPaths(const pxml::Node& node, const ScriptTokens& tokens)
    {
        const pxml::Node element = node.ParentNode().ParentNode();
        if (!element || Name(element) != u"element") {
            return;
        }
        QString id;
        CSchemaObject::GetNodeAttribute(element, QStringLiteral("id"), id);
        if (CalculationMissesValue(tokens, id)) {
            m_list.Add({m_member, node.Line(), IDS_FORM_CHECK_CALCULATION_PATHS, {id}, true, true});
        }
        if (CElement::ProbeTypeCode(element) == CElement::kNumber && AsksOwnEmptyLoosely(tokens, id)) {
            Warn(node, IDS_FORM_CHECK_SUGGESTION_EMPTY, {id});
        }
    }

    // An element's message is given by ".value.error" and a text, without
    // "=": the program reads ".value.error" as ".errorMsg = ", so with "="
    // the script does not run at all (its element gets no message).
    void CheckMessageAssignment(const pxml::Node& node, const QString& text)
    {
        static const QRegularExpression kAssigned(QStringLiteral("\\.value\\.error\\s*="));
        const QRegularExpressionMatch match = kAssigned.match(text);
        if (match.hasMatch()) {
            const long line = node.Line() + long(QStringView(text).left(match.capturedStart()).count(u'\n'));
            m_list.Add({m_member, line, IDS_FORM_CHECK_MESSAGE_ASSIGNED, {}, true});
        }
    }

    // What a script writes that the engine reads otherwise than its author
    // meant: a number with a decimal comma (the comma operator: "0,19" is
    // 19), a box compared with the text "true" or "false" (a box's value is
    // never a text).
    void CheckScriptSlips(const ScriptTokens& tokens, ScriptLines& lines)
    {
        const auto lineOf = [&lines](qsizetype at) { return lines.At(at); };
        for (const ScriptDecimalComma& comma : DecimalCommas(tokens)) {
            m_list.Add({m_member, lineOf(comma.at), IDS_FORM_CHECK_SCRIPT_DECIMAL_COMMA,
                {comma.written, NumberMeant(comma.written)}});
        }
        const CDataset* primary = m_form.GetModel().GetPrimaryDataset();
        for (const ScriptTextComparison& comparison : BooleanTextComparisons(tokens)) {
            const CElement* element = primary ? primary->FindElement(comparison.element) : nullptr;
            if (element && element->GetTypeCode() == CElement::kBoolean) {
                m_list.Add({m_member, lineOf(comparison.at), IDS_FORM_CHECK_SCRIPT_BOX_TEXT,
                    {comparison.element, comparison.written, comparison.meant}});
            }
        }
    }

    void CheckDataElement(const pxml::Node& node)
    {
        const int type = CElement::ProbeTypeCode(node);
        if (type == CElement::kNoType) {
            return;
        }
        QString id;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("id"), id);
        for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && !CElement::ReadsChild(type, Name(child), m_mode)) {
                Add(child, IDS_FORM_CHECK_UNREAD_CHILD, {id, Name(child)});
            }
        }
    }

    // An id control to be found on its page, and where its finding goes
    // among the others, so that they stay in document order.
    struct IdControl {
        const void* page;
        long line;
        QString name;
        size_t at;
    };

    const pxml::Node& m_root;
    const QString& m_member;
    int m_mode;
    const CForm& m_form;
    const QSet<QString> m_layouts;
    const QSet<QString> m_memberKeys;
    std::vector<FormCheckFinding>& m_findings;
    FormCheckFindingList m_list;
    std::vector<FormLayoutReference>* m_references;
    std::vector<FormParamReference>* m_mailTexts;

    // A flag's value, and a mail text for its placeholders.
    void NoteFormParameter(const pxml::Node& node)
    {
        CheckFlagParameter(node, m_member, false, m_findings);
        CheckNumberParameter(node, m_member, m_findings);
        QString name;
        CSchemaObject::GetNodeAttribute(node, QStringLiteral("name"), name);
        if (m_mailTexts && IsMailTextParameter(name)) {
            m_mailTexts->push_back({m_member, node.Line(), name, CSchemaObject::NodeText(node)});
        }
    }
    QHash<const void*, QSet<QString>> m_pageControls;
    std::vector<IdControl> m_idControls;
    // The form's scripts, and the calls of the elements' scripts to
    // functions they do not define.
    struct Call {
        long line;
        QString name;
    };
    std::vector<FormScript> m_scripts;
    std::vector<Call> m_calls;
    bool m_scriptsKnown = true;
    CControlCheck m_controls;
};

// The first element of `node` and the siblings after it (null when there is
// none, or when the work was stopped on the way: each node passed is a step).
pxml::Node ElementFrom(pxml::Node node)
{
    while (node && node.Type() != pxml::NodeType::Element) {
        if (!pclock::WorkStep()) {
            return pxml::Node();
        }
        node = node.NextSibling();
    }
    return node;
}

} // namespace

QString FormCheckFinding::Text() const
{
    const QString text = FormatString(stringId, QStringList {member, QString::number(line)} + arguments);
    return more > 0 ? text + u' ' + FormatString(IDS_FORM_CHECK_MORE_OF_KIND, {QString::number(more)}) : text;
}

void FormCheckFindingList::Add(FormCheckFinding finding)
{
    int& listed = m_listed[finding.stringId];
    if (listed < kListedOfAKind) {
        ++listed;
        m_findings.push_back(std::move(finding));
        return;
    }
    // The last of its kind stands among the last few findings: at most
    // kListedOfAKind of each kind are listed.
    for (auto it = m_findings.rbegin(); it != m_findings.rend(); ++it) {
        if (it->stringId == finding.stringId) {
            ++it->more;
            return;
        }
    }
}

void CheckFormDocument(const pxml::Node& root, const QString& member, int mode, const CForm& form,
    const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings,
    std::vector<FormLayoutReference>* references, std::vector<FormParamReference>* mailTexts)
{
    if (!root) {
        return;
    }
    CFormDocumentCheck check(root, member, mode, form, members, findings, references, mailTexts);
    // Depth first, in document order, from each element to the next (no
    // stack: a deep document or an element of millions of children costs no
    // memory; only the ids of the pages' controls are kept). Each node passed
    // is a step of the reading's work: the window gets its turns over a form
    // of millions of elements, and a Cancel (a close) or the reading's limit
    // ends the walk.
    pxml::Node node = root;
    bool stopped = false;
    while (node) {
        if (!pclock::WorkStep()) {
            stopped = true;
            break;
        }
        check.Visit(node, node == root ? QString() : Name(node.ParentNode()));
        pxml::Node next = ElementFrom(node.FirstChild());
        for (pxml::Node up = node; !next && up != root; up = up.ParentNode()) {
            if (!pclock::WorkStep()) {
                stopped = true;
                break;
            }
            next = ElementFrom(up.NextSibling());
        }
        node = stopped ? pxml::Node() : next;
    }
    // A walk that was stopped did not meet every control.
    if (!stopped) {
        check.Finish();
    }
}

void CheckPackageDescription(const pxml::Node& root, const QString& member, std::vector<FormCheckFinding>& findings)
{
    if (!root) {
        return;
    }
    // The options as the description reads them: each "param" of each
    // "options" below the root.
    for (pxml::Node options = root.FirstChild(); options; options = options.NextSibling()) {
        if (options.Type() != pxml::NodeType::Element || Name(options) != u"options") {
            continue;
        }
        for (pxml::Node param = options.FirstChild(); param; param = param.NextSibling()) {
            if (param.Type() != pxml::NodeType::Element || Name(param) != u"param") {
                continue;
            }
            CheckNameNear(param, member, CExtraXML::COptions::KnownOptions(), IDS_FORM_CHECK_OPTION_UNKNOWN, findings);
            CheckFlagParameter(param, member, true, findings);
            QString name;
            CSchemaObject::GetNodeAttribute(param, QStringLiteral("name"), name);
            const QString locale = CSchemaObject::NodeText(param);
            if (name == u"default-locale" && !locale.isEmpty() && FormLanguageOfLocale(locale) == kFormLanguageNone) {
                findings.push_back({member, param.Line(), IDS_FORM_CHECK_LOCALE_UNKNOWN, {locale}, true});
            }
        }
    }
}

void CheckLayoutLanguages(const std::vector<FormLayoutReference>& references, const QString& defaultLocale,
    const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings)
{
    const QSet<QString> layouts = LayoutNames(members);
    const auto holds = [&layouts](const QString& name) { return layouts.contains(MemberNameKey(name)); };
    // The language the form opens in, and the variant that chose it.
    int language = kFormLanguageNone;
    QString chosenBy;
    for (const FormLayoutReference& reference : references) {
        const int next = ChooseLayoutLanguage(reference.name, language, defaultLocale, holds);
        if (next != language) {
            language = next;
            chosenBy = LayoutVariantName(reference.name, *VariantOf(language));
        }
    }
    const LayoutLanguageVariant* variant = VariantOf(language);
    if (variant == nullptr) {
        // No reference has a variant: each is drawn by the name it gives.
        return;
    }
    for (const FormLayoutReference& reference : references) {
        // A reference without any document is told as missing already.
        if (!holds(LayoutVariantName(reference.name, *variant)) && FindsLayoutMember(reference.name, holds)) {
            findings.push_back({reference.member, reference.line, IDS_FORM_CHECK_LAYOUT_LANGUAGE,
                {reference.name, FormLanguageName(language), chosenBy}, true});
        }
    }
}

void CheckPrintOutput(
    const CForm& form, int mode, const QString& member, long line, std::vector<FormCheckFinding>& findings)
{
    const CExtraXML* description = form.GetExtraXML();
    const bool permitted = description == nullptr || description->IsActionPermitted(QStringLiteral("print"))
        || description->IsActionPermitted(QStringLiteral("printLocal"));
    if (permitted && !form.NamesPrintOutput()) {
        const QString names = mode == CSchemaObject::kLoadModeServerForm
            ? QStringLiteral("<printing><print-layout> or <kelv-event> in <info>")
            : QStringLiteral("<kelv-event> in <info>");
        findings.push_back({member, line, IDS_FORM_CHECK_PRINT_UNNAMED, {names}, true});
    }
}

QString KnownNameNear(const QString& name, const QStringList& known)
{
    if (name.isEmpty() || known.contains(name)) {
        return {};
    }
    const QString key = NameKey(name);
    for (const QString& candidate : known) {
        if (NameKey(candidate) == key) {
            return candidate;
        }
    }
    return {};
}
