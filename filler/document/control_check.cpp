#include "filler/document/control_check.h"

#include "filler/barcode/barcode_lib.h"
#include "filler/document/package_archive.h"
#include "filler/model/control_kinds.h"
#include "filler/model/control_props.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/format.h"
#include "filler/model/page.h"
#include "filler/model/schema_object.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/clock/work_clock.h"
#include "platform/xml/dom.h"

#include <QMap>

namespace {

QString Name(const pxml::Node& node)
{
    return QString::fromStdU16String(node.NodeName());
}

struct Param {
    QString value;
    long line = 0;
};

// The control's parameters as its props read them (a later parameter of a
// name replaces an earlier one), each with its line.
QMap<QString, Param> ParamsOf(const pxml::Node& control)
{
    QMap<QString, Param> params;
    for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == pxml::NodeType::Element && Name(child) == u"param") {
            QString name;
            CSchemaObject::GetNodeAttribute(child, QStringLiteral("name"), name);
            params.insert(name, {CSchemaObject::NodeText(child), child.Line()});
        }
    }
    return params;
}

// The parameters whose names equal `name` apart from letter case, in the
// order the barcode control meets them; the last one's value wins there.
QStringList ParamNamesNoCase(const QMap<QString, Param>& params, QStringView name)
{
    QStringList names;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            names.append(it.key());
        }
    }
    return names;
}

bool IsSpelling(const QString& written, const QStringList& spellings)
{
    return spellings.contains(written) || !KnownNameNear(written, spellings).isEmpty();
}

// The form's symbology code that `written` means: its library name
// ("QR-Code" for "BarcodeQR"), the code without its prefix ("QR"), or the
// code apart from letter case and separators. Empty for none.
QString CodeMeant(const QString& written)
{
    for (const QString& code : CBarcodeControlProps::KnownCodes()) {
        if (IsSpelling(written.trimmed(), {code, code.mid(7), CBarcodeControlProps::MapSymbologyName(code)})) {
            return code;
        }
    }
    return {};
}

// The library's symbology name that `written` means: the form's code of it
// ("BarcodeQR", "QR"), or the name apart from letter case and separators
// ("QRCode"). Empty for none.
QString SymbologyMeant(const QString& written)
{
    const QString trimmed = written.trimmed();
    for (const QString& code : CBarcodeControlProps::KnownCodes()) {
        if (IsSpelling(trimmed, {code, code.mid(7)})) {
            return CBarcodeControlProps::MapSymbologyName(code);
        }
    }
    QStringList names;
    for (const std::u16string_view name : BarcodeTypeNames()) {
        names.append(QString::fromUtf16(name.data(), qsizetype(name.size())));
    }
    return KnownNameNear(trimmed, names);
}

// Whether two names are one letter apart (one left out, added, changed,
// or two side by side turned round), apart from letter case.
bool OneLetterApart(const QString& a, const QString& b)
{
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    const qsizetype m = x.size();
    const qsizetype n = y.size();
    if (std::abs(m - n) > 1 || x == y) {
        return false;
    }
    qsizetype i = 0;
    while (i < m && i < n && x[i] == y[i]) {
        ++i;
    }
    if (m == n) {
        // One changed, or two turned round.
        if (QStringView(x).mid(i + 1) == QStringView(y).mid(i + 1)) {
            return true;
        }
        return i + 1 < m && x[i] == y[i + 1] && x[i + 1] == y[i]
            && QStringView(x).mid(i + 2) == QStringView(y).mid(i + 2);
    }
    // One left out of the longer.
    return m > n ? QStringView(x).mid(i + 1) == QStringView(y).mid(i)
                 : QStringView(x).mid(i) == QStringView(y).mid(i + 1);
}

// The name among `known` that `written` was meant to be: itself, the same
// apart from letter case and separators, or (for a name of four letters or
// more) one letter apart. Empty for none.
QString NameMeant(const QString& written, const QStringList& known)
{
    if (known.contains(written)) {
        return written;
    }
    if (const QString near = KnownNameNear(written, known); !near.isEmpty()) {
        return near;
    }
    if (written.size() < 4) {
        return {};
    }
    for (const QString& name : known) {
        if (OneLetterApart(written, name)) {
            return name;
        }
    }
    return {};
}

// The control parameters read as flags, on only for "true" exactly
// (CControlProps::ParseDatePickerOptions, the Barcode control).
constexpr const char16_t* kFlagParams[] = {u"datePicker", u"datePicker.24Hours", u"datePicker.singleClick",
    u"datePicker.showOther", u"datePicker.showTime", u"datePicker.weekNumbers", u"barcode.check.character"};

// The control parameters read in just these letters
// (CControlProps::ParseDatePickerOptions): another letter case is not read.
constexpr const char16_t* kCaseParams[] = {u"datePicker", u"datePicker.24Hours", u"datePicker.singleClick",
    u"datePicker.showOther", u"datePicker.showTime", u"datePicker.weekNumbers", u"datePicker.align",
    u"datePicker.firstDay", u"datePicker.range", u"datePicker.type"};

// The names of the value placeholders "${value:NAME}" of a text, as the
// expansion finds them: "${value:" up to the first "}" after it.
QStringList ValuePlaceholderNames(const QString& text)
{
    static const QString kPrefix = QStringLiteral("${value:");
    QStringList names;
    qsizetype from = 0;
    while (true) {
        const qsizetype start = text.indexOf(kPrefix, from);
        if (start < 0) {
            break;
        }
        const qsizetype end = text.indexOf(u'}', start + kPrefix.size());
        if (end < 0) {
            break;
        }
        names.append(text.mid(start + kPrefix.size(), end - start - kPrefix.size()));
        from = start + 1;
    }
    return names;
}

// Whether a button's or a link's target is something a click does without
// a member of the package: a command, a script or an address.
bool TargetsNoMember(const QString& target)
{
    return target.contains(u"action:") || target.startsWith(u"run:") || target.startsWith(u"http://")
        || target.startsWith(u"https://") || target.startsWith(u"http:\\") || target.startsWith(u"https:\\")
        || target.startsWith(u"mailto:");
}

} // namespace

CControlCheck::CControlCheck(const QString& member, int mode, FormCheckFindingList& findings)
    : m_member(member)
    , m_mode(mode)
    , m_findings(findings)
{
}

void CControlCheck::EnterPage(const pxml::Node& page)
{
    m_boxesOfElement.clear();
    // The page's controls stand a few levels below it (segments or areas
    // and blocks, tables); a control holds no controls, so the walk does not
    // enter one. Each node passed is a step of the reading's work.
    std::vector<pxml::Node> stack;
    for (pxml::Node child = page.FirstChild(); child; child = child.NextSibling()) {
        stack.push_back(child);
    }
    while (!stack.empty()) {
        if (!pclock::WorkStep()) {
            return;
        }
        const pxml::Node node = stack.back();
        stack.pop_back();
        if (node.Type() != pxml::NodeType::Element) {
            continue;
        }
        if (Name(node) != u"control") {
            for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
                stack.push_back(child);
            }
        } else if (ShownKind(node) == kControlCheckbox) {
            if (const QString element = BoundElement(node); !element.isEmpty()) {
                ++m_boxesOfElement[element];
            }
        }
    }
}

void CControlCheck::CheckControl(const pxml::Node& control)
{
    QString id;
    CSchemaObject::GetNodeAttribute(control, QStringLiteral("id"), id);
    const int kind = ShownKind(control);
    if (kind != kControlNone) {
        CheckVocabulary(control, kind, id);
        CheckParameterNames(control, id);
        NoteNames(control, kind, id);
    }
    switch (kind) {
    case kControlCheckbox:
        CheckCheckbox(control, id);
        break;
    case kControlBarcode:
        CheckBarcodeControl(control, id);
        break;
    case kControlImage:
        CheckPictureBarcode(control, id);
        break;
    default:
        break;
    }
}

int CControlCheck::ShownKind(const pxml::Node& control) const
{
    QString type;
    CSchemaObject::GetNodeAttribute(control, QStringLiteral("xsi:type"), type);
    const int kind = ControlKindFromTypeName(type);
    return CControlProps::CreateOfKind(kind, m_mode == CSchemaObject::kLoadModeServerForm) ? kind : kControlNone;
}

QString CControlCheck::BoundElement(const pxml::Node& control) const
{
    for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == pxml::NodeType::Element && Name(child) == u"binding") {
            // The data row keeps a value under its element's name.
            CBinding binding;
            binding.Load(1, child, m_mode);
            return binding.GetElementName();
        }
    }
    return {};
}

// A box without a check value holds "true" or "false": boxes of one page
// bound to one element then show one tick, and the element keeps "true"
// whichever was clicked.
void CControlCheck::CheckCheckbox(const pxml::Node& control, const QString& id)
{
    const QString element = BoundElement(control);
    const int boxes = m_boxesOfElement.value(element);
    if (element.isEmpty() || boxes < 2 || !ParamsOf(control).value(QStringLiteral("checkValue")).value.isEmpty()) {
        return;
    }
    Add(control.Line(), IDS_FORM_CHECK_CHECKBOX_SHARED, {id, element, QString::number(boxes)}, true);
}

// A Barcode control reads its symbology from "code" by the form's table; a
// name outside it is drawn as a Code 128, which is what it means where it
// is another spelling of "Barcode128". The picture's parameters are not
// read on it.
void CControlCheck::CheckBarcodeControl(const pxml::Node& control, const QString& id)
{
    QString code;
    CSchemaObject::GetNodeAttribute(control, QStringLiteral("code"), code);
    const QString meant = CodeMeant(code);
    // A code outside the table that means Code 128 ("Code128",
    // "barcode128") is drawn as the Code 128 meant: nothing to tell.
    const bool drawnAsMeant = !meant.isEmpty()
        && CBarcodeControlProps::MapSymbologyName(meant) == CBarcodeControlProps::MapSymbologyName(code);
    if (!code.isEmpty() && !CBarcodeControlProps::KnownCodes().contains(code) && !drawnAsMeant) {
        if (!meant.isEmpty()) {
            Add(control.Line(), IDS_FORM_CHECK_BARCODE_CODE_NEAR, {id, code, meant}, false);
        } else {
            Add(control.Line(), IDS_FORM_CHECK_BARCODE_CODE,
                {id, code, CBarcodeControlProps::KnownCodes().join(QStringLiteral(", "))}, false);
        }
    }
    const QMap<QString, Param> params = ParamsOf(control);
    for (const char16_t* name : {u"barcodeCode", u"barcodeData", u"barcodeAlign", u"barcodeShowText"}) {
        for (const QString& written : ParamNamesNoCase(params, QStringView(name))) {
            Add(params.value(written).line, IDS_FORM_CHECK_BARCODE_PARAM, {id, written}, true);
        }
    }
}

// A picture with "barcodeCode" is a barcode of the library's symbology of
// that name (blanks trimmed, in any letter case); a name the library does
// not have is drawn as a PDF417, and one it has without a symbol draws
// nothing.
void CControlCheck::CheckPictureBarcode(const pxml::Node& control, const QString& id)
{
    const QMap<QString, Param> params = ParamsOf(control);
    const QStringList names = ParamNamesNoCase(params, u"barcodeCode");
    if (names.isEmpty()) {
        return;
    }
    const QString symbology = params.value(names.last()).value;
    const long line = params.value(names.last()).line;
    const int type = FindBarcodeTypeCode(symbology.toStdU16String());
    if (type < 0) {
        if (const QString meant = SymbologyMeant(symbology); !meant.isEmpty()) {
            Add(line, IDS_FORM_CHECK_BARCODE_SYMBOLOGY_NEAR, {id, symbology, meant}, false);
        } else {
            Add(line, IDS_FORM_CHECK_BARCODE_SYMBOLOGY, {id, symbology}, false);
        }
    } else if (!IsBarcodeTypeDrawn(type)) {
        Add(line, IDS_FORM_CHECK_BARCODE_NOT_DRAWN, {id, symbology.trimmed()}, false);
    }
}

// What the control's loaders read (ControlChildNames), and within its help
// and its format what theirs read.
void CControlCheck::CheckVocabulary(const pxml::Node& control, int kind, const QString& id)
{
    CheckNames(control, QString(), id, ControlChildNames(kind, m_mode), ControlAttributeNames(kind, m_mode));
    for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != pxml::NodeType::Element) {
            continue;
        }
        const QString name = Name(child);
        if (name == u"help") {
            CheckHelp(child, id);
        } else if (name == u"format" && (kind == kControlText || kind == kControlCheckbox || kind == kControlBarcode)) {
            CheckFormat(child, id);
        }
    }
    CheckFlags(control, kind);
}

// A 2.x form reads a help text from the attribute "tooltip", a 3.x form from
// the child "tooltip": written the other way, the control has no help text.
void CControlCheck::CheckHelp(const pxml::Node& help, const QString& id)
{
    const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
    const QString tooltip = QStringLiteral("tooltip");
    const QString asAttribute = QStringLiteral("<help tooltip=\"...\"/>");
    const QString asChild = QStringLiteral("<help><tooltip>...</tooltip></help>");
    QStringList children = CHelp::ChildNames(m_mode);
    QStringList attributes = CHelp::AttributeNames(m_mode);
    if (!server) {
        for (pxml::Node child = help.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && !NameMeant(Name(child), {tooltip}).isEmpty()) {
                const QString written = QStringLiteral("<help><%1>...</%1></help>").arg(Name(child));
                Add(child.Line(), IDS_FORM_CHECK_HELP_SPELLING, {id, written, asAttribute}, true);
                children.append(Name(child));
            }
        }
    } else {
        for (const auto& [written, value] : help.Attributes()) {
            const QString name = QString::fromStdU16String(written);
            if (!NameMeant(name, {tooltip}).isEmpty()) {
                const QString written = QStringLiteral("<help %1=\"...\"/>").arg(name);
                Add(help.Line(), IDS_FORM_CHECK_HELP_SPELLING, {id, written, asChild}, true);
                attributes.append(name);
            }
        }
    }
    CheckNames(help, QStringLiteral("help"), id, children, attributes);
}

// A format of the form's family: its children by its kind. One of the
// other family's kind is not read at all (told by the form check).
void CControlCheck::CheckFormat(const pxml::Node& format, const QString& id)
{
    QString type;
    CSchemaObject::GetNodeAttribute(format, QStringLiteral("xsi:type"), type);
    const CFormat::Kind kind = CFormat::KindOfType(type, m_mode);
    if (kind == CFormat::kPlain) {
        return;
    }
    CheckNames(format, QStringLiteral("format"), id, CFormat::ChildNames(kind), {QStringLiteral("xsi:type")});
}

void CControlCheck::CheckNames(const pxml::Node& node, const QString& owner, const QString& id,
    const QStringList& children, const QStringList& attributes)
{
    const QString where = owner.isEmpty() ? QStringLiteral("control") : owner;
    for (const auto& [written, value] : node.Attributes()) {
        if (!pclock::WorkStep()) {
            return;
        }
        const QString name = QString::fromStdU16String(written);
        // Namespace declarations, and names of other vocabularies.
        if (attributes.contains(name) || name.startsWith(u"xmlns") || name.contains(u':')) {
            continue;
        }
        if (const QString meant = NameMeant(name, attributes); !meant.isEmpty()) {
            Add(node.Line(), IDS_FORM_CHECK_CONTROL_ATTRIBUTE_NEAR, {where, id, name, meant}, true);
        } else {
            Add(node.Line(), IDS_FORM_CHECK_CONTROL_ATTRIBUTE, {where, id, name}, true);
        }
    }
    for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!pclock::WorkStep()) {
            return;
        }
        if (child.Type() != pxml::NodeType::Element) {
            continue;
        }
        const QString name = Name(child);
        if (children.contains(name)) {
            continue;
        }
        if (const QString meant = NameMeant(name, children); !meant.isEmpty()) {
            Add(child.Line(), IDS_FORM_CHECK_CONTROL_CHILD_NEAR, {where, id, name, meant}, true);
        } else {
            Add(child.Line(), IDS_FORM_CHECK_CONTROL_CHILD, {where, id, name}, true);
        }
    }
}

// A flag is on for "true" alone: "True", "yes" or "1" leave it off.
void CControlCheck::CheckFlags(const pxml::Node& control, int kind)
{
    const auto check = [this](long line, const QString& name, const QString& value) {
        if (value != u"true" && value != u"false") {
            Add(line, IDS_FORM_CHECK_FLAG_VALUE, {name, value, QStringLiteral("false")}, true);
        }
    };
    for (const QString& name : ControlFlagAttributeNames(kind)) {
        QString value;
        if (CSchemaObject::GetNodeAttribute(control, name, value)) {
            check(control.Line(), name, value);
        }
    }
    const QMap<QString, Param> params = ParamsOf(control);
    for (const char16_t* name : kFlagParams) {
        const auto it = params.constFind(QString::fromUtf16(name));
        if (it != params.cend()) {
            check(it->line, it.key(), it->value);
        }
    }
}

// A calendar parameter written in another letter case is not read: the
// field has no calendar, or not the one asked for.
void CControlCheck::CheckParameterNames(const pxml::Node& control, const QString& id)
{
    QStringList known;
    for (const char16_t* name : kCaseParams) {
        known.append(QString::fromUtf16(name));
    }
    for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() != pxml::NodeType::Element || Name(child) != u"param") {
            continue;
        }
        QString name;
        CSchemaObject::GetNodeAttribute(child, QStringLiteral("name"), name);
        if (const QString meant = KnownNameNear(name, known); !meant.isEmpty()) {
            Add(child.Line(), IDS_FORM_CHECK_CONTROL_PARAM_NEAR, {id, name, meant}, true);
        }
    }
}

void CControlCheck::NoteNames(const pxml::Node& control, int kind, const QString& id)
{
    const bool server = m_mode == CSchemaObject::kLoadModeServerForm;
    QString text;
    switch (kind) {
    case kControlLabel:
        if (!server) {
            // A 2.x label shows its title as written.
            if (CSchemaObject::GetNodeAttribute(control, QStringLiteral("title"), text) && text.contains(u"${")) {
                Add(control.Line(), IDS_FORM_CHECK_LABEL_PLACEHOLDER, {id}, true);
            }
            break;
        }
        for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == pxml::NodeType::Element && Name(child) == u"title") {
                m_namings.push_back(
                    {Named::LabelValues, child.Line(), id, QStringLiteral("title"), CSchemaObject::NodeText(child)});
            }
        }
        break;
    case kControlImage: {
        const QMap<QString, Param> params = ParamsOf(control);
        const QStringList barcode = ParamNamesNoCase(params, u"barcodeCode");
        for (const QString& name : ParamNamesNoCase(params, u"barcodeData")) {
            m_namings.push_back({Named::FieldValues, params.value(name).line, id, name, params.value(name).value});
        }
        if (!CSchemaObject::GetNodeAttribute(control, QStringLiteral("href"), text) || text.trimmed().isEmpty()) {
            break;
        }
        if (text.contains(u"${value:")) {
            m_namings.push_back({Named::FieldValues, control.Line(), id, QStringLiteral("href"), text});
        } else if (barcode.isEmpty()) {
            m_namings.push_back({Named::Picture, control.Line(), id, QStringLiteral("href"), text.trimmed()});
        }
        break;
    }
    case kControlPolygon:
        // The points are fractions of the rectangle: one outside 0..1 is
        // drawn beyond it (millimetres run across the page). Told once a
        // polygon.
        for (pxml::Node child = control.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() != pxml::NodeType::Element || Name(child) != u"point") {
                continue;
            }
            QString x;
            QString y;
            CSchemaObject::GetNodeAttribute(child, QStringLiteral("x"), x);
            CSchemaObject::GetNodeAttribute(child, QStringLiteral("y"), y);
            const auto outside = [](const QString& text) {
                const double value = TextToDouble(text);
                return !(value >= 0.0 && value <= 1.0);
            };
            if (outside(x) || outside(y)) {
                Add(child.Line(), IDS_FORM_CHECK_POLYGON_POINT, {id, x, y}, true);
                break;
            }
        }
        break;
    case kControlButton:
    case kControlLink: {
        const QString attribute = kind == kControlButton ? QStringLiteral("action") : QStringLiteral("href");
        if (CSchemaObject::GetNodeAttribute(control, attribute, text) && !text.isEmpty() && !TargetsNoMember(text)) {
            m_namings.push_back({Named::Target, control.Line(), id, attribute, text});
        }
        break;
    }
    default:
        break;
    }
}

void CControlCheck::Finish(const CForm& form, const QSet<QString>& memberKeys)
{
    QSet<QString> fields;
    for (const auto& page : form.GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                const int type = props->GetType();
                if (type == kControlText || type == kControlCombobox || type == kControlCheckbox) {
                    fields.insert(props->GetNameText());
                }
            }
        }
    }
    const auto& datasets = form.GetModel().GetDatasets();
    const auto isElement = [&datasets](const QString& name) {
        for (qsizetype i = 0; i < datasets.GetCount(); ++i) {
            if (datasets.GetAt(i)->FindElement(name) != nullptr) {
                return true;
            }
        }
        return false;
    };
    for (const Naming& naming : m_namings) {
        switch (naming.what) {
        case Named::LabelValues:
        case Named::FieldValues: {
            QSet<QString> told;
            for (const QString& name : ValuePlaceholderNames(naming.text)) {
                const bool known = isElement(name) || (naming.what == Named::FieldValues && fields.contains(name));
                if (!known && !told.contains(name)) {
                    told.insert(name);
                    Add(naming.line, IDS_FORM_CHECK_VALUE_PLACEHOLDER,
                        {naming.id, QStringLiteral("${value:%1}").arg(name), naming.where}, true);
                }
            }
            break;
        }
        case Named::Picture:
            if (!memberKeys.contains(MemberNameKey(naming.text))) {
                Add(naming.line, IDS_FORM_CHECK_PICTURE_MEMBER, {naming.id, naming.text}, true);
            }
            break;
        case Named::Target: {
            const QString target = naming.text;
            if (memberKeys.contains(MemberNameKey(target))) {
                break;
            }
            // A command written without its "action:" ("zoom.do?factor=150").
            const qsizetype query = target.indexOf(u'?');
            if (QStringView(target).left(query < 0 ? target.size() : query).endsWith(u".do")) {
                Add(naming.line, IDS_FORM_CHECK_TARGET_COMMAND, {naming.id, target, QStringLiteral("action:") + target},
                    true);
            } else {
                Add(naming.line, IDS_FORM_CHECK_TARGET_MEMBER, {naming.id, target}, true);
            }
            break;
        }
        }
    }
    m_namings.clear();
}

void CControlCheck::Add(long line, int stringId, const QStringList& arguments, bool warning)
{
    m_findings.Add({m_member, line, stringId, arguments, warning});
}
