// Check boxes and barcodes as a form writes them, for the form check
// (form_check.h): what the program reads otherwise than an author would
// think, by member and line.
//
// - Check boxes of one page bound to one element, one of them without a
//   "checkValue" of its own: each such box stores "true" and shows the same
//   tick as the others, so a click ticks them all (a warning). A radio group
//   gives each box the same "checkGroup" and a "checkValue" of its own.
// - A Barcode control whose "code" is no symbology name of the form's table
//   ("QR-Code" where the form writes "BarcodeQR"): it is drawn as a Code 128
//   (a failure), unless it is another spelling of that ("Code128").
// - A picture with "barcodeCode" whose symbology the barcode library does
//   not know (drawn as a PDF417) or does not draw (nothing shows): failures.
// - The picture's barcode parameters on a Barcode control, which reads its
//   symbology from "code" and its data from its binding (a warning).
// - What a control, its help or its format holds that the program does not
//   read ("<sufix>", "multi-line="), named with the name meant where the
//   slip is near one; a help text written the other family's way (a 2.x
//   form reads "<help tooltip=...>", a 3.x form "<help><tooltip>"); and a
//   flag ("multiline", "datePicker") whose value is neither "true" nor
//   "false", which the program reads as off, and a calendar parameter in
//   another letter case ("datepicker"), which it does not read (warnings).
// - What a control names for the program to find (warnings, told by
//   Finish once the form is whole): a value placeholder "${value:NAME}" of
//   a 3.x label's title, a picture's name or a picture's barcode data that
//   names no field (text field, combobox, check box) and no element of the
//   form; a placeholder in a 2.x label's title, which is shown as written;
//   a picture named by a member the package does not hold; a button's
//   action or a link's target that is no command ("action:"), address or
//   member of the package, so that a click does nothing.
#pragma once

#include "filler/document/form_check.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

class CForm;

namespace pxml {
class Node;
}

class CControlCheck {
public:
    // The findings go to `findings`, in document order.
    CControlCheck(const QString& member, int mode, FormCheckFindingList& findings);

    // A page of the form: its check boxes are counted by the element each is
    // bound to, before its controls are checked one by one.
    void EnterPage(const pxml::Node& page);
    // A control element, wherever it stands (a segment, a block, a table).
    void CheckControl(const pxml::Node& control);
    // Once every control was checked: what the controls name, against the
    // loaded form's fields and elements and the package's members (by
    // their keys, MemberNameKey).
    void Finish(const CForm& form, const QSet<QString>& memberKeys);

private:
    // Whether the form's family shows a control of that kind, and which.
    int ShownKind(const pxml::Node& control) const;
    // The key of the element a control is bound to (empty for none).
    QString BoundElement(const pxml::Node& control) const;
    void CheckCheckbox(const pxml::Node& control, const QString& id);
    void CheckBarcodeControl(const pxml::Node& control, const QString& id);
    void CheckPictureBarcode(const pxml::Node& control, const QString& id);
    void CheckVocabulary(const pxml::Node& control, int kind, const QString& id);
    void CheckHelp(const pxml::Node& help, const QString& id);
    void CheckFormat(const pxml::Node& format, const QString& id);
    // The children and attributes of `node` (the control, or its child
    // `owner`) that are not among `children` and `attributes`; each one
    // looked at is a step of the current piece of work, and the look ends
    // where the work is stopped.
    void CheckNames(const pxml::Node& node, const QString& owner, const QString& id, const QStringList& children,
        const QStringList& attributes);
    void CheckFlags(const pxml::Node& control, int kind);
    void CheckParameterNames(const pxml::Node& control, const QString& id);
    // Notes what the control names (placeholders, members, targets) for
    // Finish.
    void NoteNames(const pxml::Node& control, int kind, const QString& id);
    void Add(long line, int stringId, const QStringList& arguments, bool warning);

    // What a control names, judged by Finish.
    enum class Named {
        LabelValues, // a label's title: elements
        FieldValues, // a picture's name or data: fields, else elements
        Picture, // a member
        Target, // a command, an address or a member
    };
    struct Naming {
        Named what;
        long line = 0;
        QString id;
        QString where; // the attribute or parameter that holds it
        QString text;
    };
    std::vector<Naming> m_namings;

    const QString& m_member;
    int m_mode;
    FormCheckFindingList& m_findings;
    // The check boxes of the page entered last, by the element they are
    // bound to.
    QHash<QString, int> m_boxesOfElement;
};
