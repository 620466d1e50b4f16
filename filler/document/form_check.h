// What a form names that its package or its data model does not hold.
//
// The form schemas are open (the model skips what it does not know), so a
// form that validates can still name a layout document the package lacks,
// bind a control to an element no dataset has, compare an element that does
// not exist in a condition, hold a misspelt child of a data element
// ("<calculaton>"), give a select list an id control that is no control of
// its page, or key a dataset by an element it does not have, all of which
// the program would pass over in silence.
// This check walks the form's document as it was loaded, with the loaded
// data model and the package's members, and finds those by member and line.
// The package reader runs it after the form loads, so that the program (once
// at open) and the package tool's verify tell the same findings.
//
// Beside them stand warnings: what the package holds but the program passes
// over or shows otherwise than an author would think. A form parameter or a
// package description's option that the program does not read but that is
// only a letter case or a separator away from one it does
// ("multi-instance-mode" in the form, whose parameter is "multiInstanceMode";
// the package description's option is "multi-instance-mode"), a default
// locale it does not understand ("de" for "de_DE"), a layout document
// that is not drawn in the language the program chooses for the form, a
// segment's condition that compares data (a segment evaluates only fixed
// conditions), a select list of the other form family's kind (read as a
// plain text field), a format of the other family's kind (the field is
// shown and typed without it), and printing permitted to a form that names no print
// event or layout (Print is not offered).
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class CForm;
struct FormParamReference;
struct PackageMemberData;

namespace pxml {
class Node;
}

struct FormCheckFinding {
    QString member; // the package member, as stored
    long line = 0; // in it, from 1
    int stringId = 0; // the finding's text, with %1 the member and %2 the line
    QStringList arguments; // %3 onwards
    // A warning: the package opens whole, but this part of it does not work
    // as written.
    bool warning = false;
    // The form does as this part is written, but hardly as its author meant
    // it (a calculation that keeps its last value on some paths): advice for
    // pxtp verify, which the program does not tell the person at the open.
    bool asWritten = false;
    // The findings of the same kind after it that are not listed (past
    // FormCheckFindingList's bound).
    qint64 more = 0;

    // The finding in words (through the string table).
    QString Text() const;
};

// Lists a walk's findings into a vector, at most kListedOfAKind of one kind
// (one text): each finding past them is counted in the last one listed of
// its kind, so that a form of a million misspelt elements makes a few
// findings, not a million.
class FormCheckFindingList {
public:
    static constexpr int kListedOfAKind = 20;

    explicit FormCheckFindingList(std::vector<FormCheckFinding>& findings)
        : m_findings(findings)
    {
    }
    void Add(FormCheckFinding finding);

private:
    std::vector<FormCheckFinding>& m_findings;
    QHash<int, int> m_listed; // by text
};

// A segment's layout reference, where the form names it.
struct FormLayoutReference {
    QString member;
    long line = 0;
    QString name; // the layout member it names (OxaMemberName)
};

// Walks the document whose root element is `root` (the package member
// `member`, loaded in the layout `mode`) and appends what it names that is
// not there: a segment's layout document missing from `members` (neither
// the document nor a language variant of it), a binding or an element
// condition naming an element the form's data model does not have, a child
// of a data element that its loader does not read; and warns of a form
// parameter the program does not read that is near one it does, and of a
// flag's value it reads otherwise than its letters say (form_param_check.h).
// The segments' layout references are appended to `references`, when
// given, in document order, and the mail texts among the form's parameters
// to `mailTexts` (CheckMailPlaceholders). Each element is a step of the
// current piece of work (work_clock.h); the walk ends where the work is
// stopped.
void CheckFormDocument(const pxml::Node& root, const QString& member, int mode, const CForm& form,
    const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings,
    std::vector<FormLayoutReference>* references = nullptr, std::vector<FormParamReference>* mailTexts = nullptr);

// Warns of the package description's options (its document's root is
// `root`) that the program passes over: a name near one it reads, a default
// locale it does not understand.
void CheckPackageDescription(const pxml::Node& root, const QString& member, std::vector<FormCheckFinding>& findings);

// Warns of each layout reference whose document the package holds but not
// in the language the program chooses for the form as it opens (by the
// default locale and the variants of the references in turn, as the
// document chooses): that segment is drawn blank.
void CheckLayoutLanguages(const std::vector<FormLayoutReference>& references, const QString& defaultLocale,
    const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings);

// Warns when the package permits printing (print or printLocal, or it has
// no package description) but the form, loaded in `mode`, names neither a
// print event nor a print layout: Print is then not offered. `member` and
// `line` are where the form's info stands.
void CheckPrintOutput(
    const CForm& form, int mode, const QString& member, long line, std::vector<FormCheckFinding>& findings);

// The name among `known` that `name` is, apart from letter case and the
// separators "-", "_", "." and blanks, without being it; empty when `name`
// is one of them or near none.
QString KnownNameNear(const QString& name, const QStringList& known);
