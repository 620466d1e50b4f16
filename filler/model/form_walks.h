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

class CControlProps;
class CInstance;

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
    // The elements whose value a field's check refuses: those bound to a
    // text field (or a combobox) that the view marked invalid. The fields
    // are gathered once (they stay while the form lives); each call of the
    // list reads their states as they stand.
    std::function<QSet<QString>()> MakeRefusedElementsList() const;
    // The current visible and editable states of the first control with
    // that id; false when none has it.
    bool IsControlVisibleById(const QString& id) const;
    bool IsControlEditableById(const QString& id) const;

    // The checks of a commit or a print: true when they pass; the lines of
    // the pages (or fields) that fail are appended to the message.
    bool CheckMandatoryFields(const CInstance* instance, QString& message) const;
    bool CheckFieldFormats(const CInstance* instance, QString& message) const;
    // The page errors of a refused commit or print ("Please correct all
    // errors of the pages:"), the format lines before the mandatory lines:
    // the first kMostPageErrorLines of them, then how many more.
    static constexpr qsizetype kMostPageErrorLines = 10;
    static QString PageErrorsText(const QString& formatLines, const QString& mandatoryLines);

private:
    const COrderedMap<CPage>& m_pages;
};
