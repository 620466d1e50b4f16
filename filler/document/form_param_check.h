// What a form's parameters and a package description's options say that the
// program reads otherwise than an author would think.
//
// A flag ("attAllowed", "denySaveOnError", "multi-instance-mode"...) is read
// by a rule of its own: some take "true" in any letter case, "attAllowed"
// and "renderSelectOpenerInside" only "true" exactly, the colour switches
// anything but "false" as on. A value that is not exactly "true" or "false"
// is warned of where the program takes it otherwise than its letters say
// ("True" for "attAllowed" leaves attachments off) or where its letters say
// neither ("yes", "1").
//
// A mail's subject and body (".mail.subject", ".mail.body") take the values
// of controls by "${value:ID}"; a placeholder that names no control of the
// form, or that is no value placeholder at all, is left out of the mail
// with one blank after it (ExpandMailPlaceholders). Each is warned of, and
// so is any placeholder of the recipients (".mail.to", ".mail.cc"), which
// are taken as written.
#pragma once

#include "filler/document/form_check.h"

#include <QString>

#include <vector>

class CForm;

namespace pxml {
class Node;
}

// A form parameter's text and where it stands.
struct FormParamReference {
    QString member;
    long line = 0;
    QString name;
    QString text;
};

// Warns of the flag `param` (a form parameter, or with `option` a package
// description's option) whose value is not exactly "true" or "false" and
// that the program reads otherwise than its letters say, or that says
// neither.
void CheckFlagParameter(
    const pxml::Node& param, const QString& member, bool option, std::vector<FormCheckFinding>& findings);

// Warns of a number parameter ("attMaxSize", "attMaxNumber") that is no
// whole number: the program reads the digits it begins with ("2 MB" is 2
// kilobytes) and passes over the rest.
void CheckNumberParameter(const pxml::Node& param, const QString& member, std::vector<FormCheckFinding>& findings);

// Whether `name` is a mail text whose placeholders are checked: the subject
// and the body, whose placeholders are filled, and the recipients, which
// take none.
bool IsMailTextParameter(const QString& name);
bool IsMailRecipientParameter(const QString& name);

// Warns of each placeholder of the mail texts that the mail leaves out: one
// that names no control of `form` (its pages as loaded), or that is no value
// placeholder.
void CheckMailPlaceholders(
    const CForm& form, const std::vector<FormParamReference>& texts, std::vector<FormCheckFinding>& findings);
