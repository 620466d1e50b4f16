/*
 * Finds form parameters and package-description options whose value the program reads differently
 * from how it is written, and turns each case into a FormCheckFinding appended to the caller's
 * list. CheckFlagParameter and CheckNumberParameter each look at one parameter node: they take its
 * "name" attribute and text and check them against a table or a fixed pair of names.
 * CheckMailPlaceholders first collects, once per call, the ids of the form's controls whose values
 * a mail can take, then scans every mail text for "${...}" placeholders. The functions share no
 * state.
 */
#include "filler/document/form_param_check.h"

#include "filler/model/control_props.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/schema_object.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/xml/dom.h"

#include <QSet>

#include <algorithm>

namespace {

// How the program reads a flag (CForm's options, CExtraXML's option).
enum class FlagRule {
    TrueAnyCase, // on for "true" in any letter case
    TrueExactly, // on for "true" alone
    NotFalse, // on unless "false" in any letter case
};

// One flag the checker knows: its name must equal the parameter's "name" attribute exactly, letter
// case included, and the rule says how the program reads its value.
struct FlagParameter {
    const char16_t* name;
    FlagRule rule;
};

// Searched when the parameter belongs to a form, not to a package description's options.
constexpr FlagParameter kFormFlags[] = {
    {u"denySaveOnError", FlagRule::TrueAnyCase},
    {u"denyPrintOnError", FlagRule::TrueAnyCase},
    {u"showMandatoryStyle", FlagRule::TrueAnyCase},
    {u"fitToPrinterPage", FlagRule::TrueAnyCase},
    {u"multiInstanceMode", FlagRule::TrueAnyCase},
    {u"attAllowed", FlagRule::TrueExactly},
    {u"renderSelectOpenerInside", FlagRule::TrueExactly},
    {u"showControlBorderColor", FlagRule::NotFalse},
    {u"showCheckboxBackgroundColor", FlagRule::NotFalse},
    {u"showCheckboxBorderColor", FlagRule::NotFalse},
    {u"showControlBackgroundColor", FlagRule::NotFalse},
};

// Searched only for a package description's options.
constexpr FlagParameter kOptionFlags[] = {
    {u"multi-instance-mode", FlagRule::TrueAnyCase},
};

// Gives the reading a rule makes of a value. For example, "TRUE" is on under TrueAnyCase but off
// under TrueExactly, and "yes" is on only under NotFalse.
bool ReadsAsOn(FlagRule rule, const QString& value)
{
    switch (rule) {
    case FlagRule::TrueAnyCase:
        return value.compare(u"true", Qt::CaseInsensitive) == 0;
    case FlagRule::TrueExactly:
        return value == u"true";
    case FlagRule::NotFalse:
        return value.compare(u"false", Qt::CaseInsensitive) != 0;
    }
    // Reached only for a rule outside the enum, which reads as off.
    return false;
}

// The ids of the form's controls whose value a mail placeholder takes (the
// kinds ExpandMailPlaceholders fills).
QSet<QString> ControlsWithValues(const CForm& form)
{
    // A set, so an id shared by several controls counts once.
    QSet<QString> ids;
    for (const auto& page : form.GetPages()) {
        for (const auto& segment : page->GetSegments()) {
            for (const CControlProps* props : segment->GetControlList().GetDocumentOrder()) {
                switch (props->GetType()) {
                case kControlText:
                case kControlCheckbox:
                case kControlImage:
                case kControlLink:
                case kControlLabel:
                case kControlCombobox:
                case kControlBarcode:
                    // The control's name text is the id that "${value:ID}" must match.
                    ids.insert(props->GetNameText());
                    break;
                default:
                    break;
                }
            }
        }
    }
    return ids;
}

} // namespace

void CheckFlagParameter(
    const pxml::Node& param, const QString& member, bool option, std::vector<FormCheckFinding>& findings)
{
    QString name;
    CSchemaObject::GetNodeAttribute(param, QStringLiteral("name"), name);
    const QString value = CSchemaObject::NodeText(param);
    // Every rule reads exact "true" as on and exact "false" as off, so these values need no
    // warning.
    if (value == u"true" || value == u"false") {
        return;
    }
    const auto check = [&](const auto& flags) {
        for (const FlagParameter& flag : flags) {
            // A name in neither table leaves the lambda without a finding.
            if (name != QStringView(flag.name)) {
                continue;
            }
            const bool on = ReadsAsOn(flag.rule, value);
            const bool saysTrue = value.compare(u"true", Qt::CaseInsensitive) == 0;
            const bool saysFalse = value.compare(u"false", Qt::CaseInsensitive) == 0;
            // A warning is raised when the letters say neither true nor false, or when the rule
            // disagrees with them. Traces: "True" under TrueExactly gives on=false and
            // saysTrue=true, so it warns with "false". "True" under TrueAnyCase gives on=true, so
            // no warning. "yes" under NotFalse says neither, so it warns with "true".
            if ((!saysTrue && !saysFalse) || on != saysTrue) {
                // The arguments are the name, the written value and the value the program takes.
                findings.push_back({member, param.Line(), IDS_FORM_CHECK_FLAG_VALUE,
                    {name, value, on ? QStringLiteral("true") : QStringLiteral("false")}, true});
            }
            // The first entry with a matching name decides, and the search ends there.
            return;
        }
    };
    if (option) {
        check(kOptionFlags);
    } else {
        check(kFormFlags);
    }
}

void CheckNumberParameter(const pxml::Node& param, const QString& member, std::vector<FormCheckFinding>& findings)
{
    QString name;
    CSchemaObject::GetNodeAttribute(param, QStringLiteral("name"), name);
    // Parameters with any other name are not number parameters and are skipped.
    if (name != u"attMaxSize" && name != u"attMaxNumber") {
        return;
    }
    const QString value = CSchemaObject::NodeText(param);
    // Blanks around the digits are allowed: " 12 " counts as a whole number.
    const QString digits = value.trimmed();
    // A value that is empty after trimming is not whole, so a blanks-only value such as "  " is
    // reported below.
    const bool whole = !digits.isEmpty()
        && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    // An empty value is never reported.
    if (!whole && !value.isEmpty()) {
        // The finding shows what TextToInt makes of the whole value.
        findings.push_back({member, param.Line(), IDS_FORM_CHECK_PARAMETER_NUMBER,
            {name, value, QString::number(TextToInt(value))}, true});
    }
}

bool IsMailTextParameter(const QString& name)
{
    return name == u".mail.subject" || name == u".mail.body" || IsMailRecipientParameter(name);
}

bool IsMailRecipientParameter(const QString& name)
{
    return name == u".mail.to" || name == u".mail.cc";
}

void CheckMailPlaceholders(
    const CForm& form, const std::vector<FormParamReference>& texts, std::vector<FormCheckFinding>& findings)
{
    // Without mail texts, collecting the form's controls would be wasted work.
    if (texts.empty()) {
        return;
    }
    // The control ids are collected once and used for every text.
    const QSet<QString> controls = ControlsWithValues(form);
    const QString valuePrefix = QStringLiteral("${value:");
    for (const FormParamReference& text : texts) {
        // Every "${" up to the first "}" after it is a placeholder, as the
        // mail's expansion takes them.
        qsizetype from = 0;
        while (true) {
            const qsizetype start = text.text.indexOf(QStringLiteral("${"), from);
            if (start < 0) {
                break;
            }
            // The brace is searched after the "${". For example, "a ${x} b" gives start 2, end 5
            // and the placeholder "${x}".
            const qsizetype end = text.text.indexOf(u'}', start + 2);
            // A "${" that is never closed ends the scan of this text, and no placeholder after it
            // is looked at.
            if (end < 0) {
                break;
            }
            // The placeholder is kept with its "${" and "}" so the finding shows it as written.
            const QString placeholder = text.text.mid(start, end - start + 1);
            // Recipients fill no placeholders, so every placeholder in them is reported, even one
            // that names a control.
            if (IsMailRecipientParameter(text.name)) {
                findings.push_back({text.member, text.line, IDS_FORM_CHECK_MAIL_RECIPIENT_PLACEHOLDER,
                    {placeholder, text.name}, true});
                // The scan resumes after the closing brace, so "${a${b}" is one placeholder and
                // gives one finding.
                from = end + 1;
                continue;
            }
            // The id lies between the prefix and the closing brace. For "${value:c1}" (11
            // characters), mid(8, 11 - 8 - 1) gives "c1".
            const bool named = placeholder.startsWith(valuePrefix)
                && controls.contains(placeholder.mid(valuePrefix.size(), placeholder.size() - valuePrefix.size() - 1));
            if (!named) {
                findings.push_back(
                    {text.member, text.line, IDS_FORM_CHECK_MAIL_PLACEHOLDER, {placeholder, text.name}, true});
            }
            from = end + 1;
        }
    }
}
