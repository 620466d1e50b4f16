// What a form names that its package or its data model does not hold.
//
// The form schemas are open (the model skips what it does not know), so a
// form that validates can still name a layout document the package lacks,
// bind a control to an element no dataset has, compare an element that does
// not exist in a condition, or hold a misspelt child of a data element
// ("<calculaton>"), all of which the program would pass over in silence.
// This check walks the form's document as it was loaded, with the loaded
// data model and the package's members, and finds those by member and line.
// The package reader runs it after the form loads, so that the program (once
// at open) and the package tool's verify tell the same findings.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class CForm;
struct PackageMemberData;

namespace pxml {
class Node;
}

struct FormCheckFinding {
    QString member; // the package member, as stored
    long line = 0; // in it, from 1
    int stringId = 0; // the finding's text, with %1 the member and %2 the line
    QStringList arguments; // %3 onwards

    // The finding in words (through the string table).
    QString Text() const;
};

// Walks the document whose root element is `root` (the package member
// `member`, loaded in the layout `mode`) and appends what it names that is
// not there: a segment's layout document missing from `members` (neither
// the document nor a language variant of it), a binding or an element
// condition naming an element the form's data model does not have, a child
// of a data element that its loader does not read.
void CheckFormDocument(const pxml::Node& root, const QString& member, int mode, const CForm& form,
    const std::vector<PackageMemberData>& members, std::vector<FormCheckFinding>& findings);

// The findings as one text, one a line; past `most` of them, how many more.
QString FormCheckFindingsText(const std::vector<FormCheckFinding>& findings, size_t most = 20);
