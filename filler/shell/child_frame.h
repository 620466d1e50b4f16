// The child window of one view (a maximised QMdiSubWindow).
//
// Before it closes it asks its document SaveModified; a refusal keeps it
// open. When it is the last window of its document, the document closes
// (OnCloseDocument), which lets the template destroy window, view and
// document; otherwise the window alone goes and its view leaves the
// document. The main frame decides what a refusal means for the program
// (it stops closing the program only while it is closing its children).
#pragma once

#include "filler/docview/command_target.h"

#include <QMdiSubWindow>

class CDocument;
class CView;

class CPXTChildFrame : public QMdiSubWindow, public CCmdTarget {
    Q_OBJECT

public:
    // The frame takes the view's widget as its own; view is the same object
    // seen as a CView.
    CPXTChildFrame(QWidget* viewWidget, CView* view, QWidget* parent = nullptr);
    ~CPXTChildFrame() override;

    CView* GetActiveView() const { return m_view; }
    // The active view's document; null when none.
    CDocument* GetActiveDocument() const;

    // The template closes the window of a closing document: no question.
    void SetClosingWithDocument() { m_closingWithDocument = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Qt hides the window for a change of its state (another document's
    // window to the front, maximised) and passes the keyboard on to the
    // next control of its page: it stays where it is instead, not on a
    // check box that readers are told of as if Tab had reached it and that
    // the window would keep as its focus.
    bool focusNextPrevChild(bool next) override;

private:
    CView* m_view;
    bool m_closingWithDocument = false;
};
