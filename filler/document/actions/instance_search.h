// The search window's search through the stored values of every instance.
#pragma once

#include <QString>

class CPXTDocument;
class IPackageDocumentHost;

class CInstanceSearch {
public:
    CInstanceSearch(CPXTDocument& document, IPackageDocumentHost& host);

    // From instance 1 on, the first stored value (elements in name order)
    // that contains the text, case-sensitive (an empty text is in every
    // value), makes its instance current; the search ends at the first such
    // value that a data control edits, whose page is shown and which gets
    // the focus. The same text searched again after it was found goes on
    // with the instance after the one shown, round to the first and to the
    // one shown last, so each search reaches the next record that holds it.
    // The instance counter follows each switch that happened; a cancelled
    // save question ends the search. True when a control got the focus.
    // Refused (false, nothing changes) while a command hold lives.
    bool SearchInstances(const QString& text);
    // The first data control bound to the element (any case): on the view's
    // page first, then on every page in order; empty when none.
    QString FindControlForElement(const QString& element) const;
    // The search window shown or hidden.
    void OnToggleSearchDialog();

private:
    CPXTDocument& m_document;
    IPackageDocumentHost& m_host;
    // The text of the last search, and whether it was found.
    QString m_lastText;
    bool m_lastFound = false;
};
