// The form-wide walks over the controls of a form's pages, page by page,
// segment by segment and each segment's controls in document order: the
// checks of a commit or a print (mandatory fields, field formats and the
// text that reports the pages that failed) and the lookups of a control's
// state by its id or by the element it holds data of.
#pragma once

#include "filler/model/ordered_map.h"
#include "filler/model/page.h"

#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class CControlProps;
class CInstance;
class CTextControlProps;

class CFormWalks {
public:
    explicit CFormWalks(const COrderedMap<CPage>& pages)
        : m_pages(pages)
    {
    }

    // The first control of the form, page by page in document order, that
    // matches; null when none does.
    CControlProps* FindControl(const std::function<bool(const CControlProps&)>& match) const;
    CControlProps* FindFirstControl(const QString& id) const;

    // Whether a control anywhere in the form holds data of the element of
    // that name (case-sensitive) and is shown: the visibility that the view
    // last gave the controls of the current instance.
    bool IsElementShown(const QString& elementId) const;
    // The same question asked of many elements: the controls that hold data
    // of each are gathered once (they stay while the form lives), and each
    // answer reads their visibility as it stands when asked.
    std::function<bool(const QString&)> MakeElementShownTest() const;
    // The elements bound to a text field (or a combobox) that the view
    // marks invalid now (the scripts judge a value by its element's own
    // rules, CElement::RefusesValue, not by these marks). The fields
    // are gathered once (they stay while the form lives); each call of the
    // list reads their states as they stand.
    std::function<QSet<QString>()> MakeRefusedElementsList() const;
    // The marks of the text fields the view shows no control of now (the
    // fields of the pages not shown) go: they were judged on values of a
    // record shown before, or on values read again since. The view judges
    // a field again as it shows it; the fields it shows keep theirs.
    void ForgetMarksOfFieldsNotShown() const;
    // The current visible and editable states of the first control with
    // that id; false when none has it.
    bool IsControlVisibleById(const QString& id) const;
    bool IsControlEditableById(const QString& id) const;

    // The checks of a commit or a print: true when they pass; the lines of
    // the pages (or fields) that fail are appended to the message. A field
    // marked invalid fails where it is shown and editable; one that shows a
    // calculation's result fails, editable or not, where the result differs
    // from the one the record was shown with (CInstance::ChangedSinceShown):
    // the person's typing in this record made it. A calculated result that
    // failed as the record was shown does not fail: its line is appended to
    // the notices, when given, for the person to be told.
    bool CheckMandatoryFields(const CInstance* instance, QString& message) const;
    bool CheckFieldFormats(const CInstance* instance, QString& message, QString* notices = nullptr) const;
    // A field whose calculated result was not recalculated (CDataRow::
    // GetNotRecalculated) fails neither: it is told apart. These are its
    // lines, one per element in the order of the pages (the field's name,
    // or the element's where no field shows it), each ending in a line feed.
    QString NotRecalculatedLines(const CInstance* instance) const;
    // Whether a message the form's scripts gave about an element (by its
    // name) holds back a save of the record: it was not there as the record
    // was shown (CInstance::StoodWhenShown), or its element is no
    // calculation's and a field the person may change now (a text field,
    // combobox or check box on a page shown, shown and editable) holds its
    // data, or the primary dataset holds no element of that name. Any
    // other message is told with the record kept. The fields are judged as
    // they stand when the test is made.
    std::function<bool(const QString& elementId, const QString& message)> MakeHoldsBackTest(
        const CInstance* instance) const;
    // The page errors of a refused commit or print ("Please correct all
    // errors of the pages:"), the format lines before the mandatory lines:
    // the first kMostPageErrorLines of them, then how many more.
    static constexpr qsizetype kMostPageErrorLines = 10;
    static QString PageErrorsText(const QString& formatLines, const QString& mandatoryLines);
    // Lines (each ending in a line feed): the first kMostPageErrorLines of
    // them, then how many more.
    static QString CappedLines(const QString& lines);

private:
    friend class CFieldMarksKept;
    // Every text field of the form, page by page in document order.
    void ForEachTextField(const std::function<void(CTextControlProps&)>& take) const;

    const COrderedMap<CPage>& m_pages;
};

// The marks of the form's text fields as they stand, put back as it goes:
// around work that shows other records on the way and then the record shown
// again (a save that writes each record as it is shown, a print of other
// records), so that the record shown keeps the marks of its own fields.
class CFieldMarksKept {
public:
    explicit CFieldMarksKept(const CFormWalks* walks);
    ~CFieldMarksKept();
    CFieldMarksKept(const CFieldMarksKept&) = delete;
    CFieldMarksKept& operator=(const CFieldMarksKept&) = delete;

private:
    std::vector<std::pair<CTextControlProps*, int>> m_marks;
};
