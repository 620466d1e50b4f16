// The document/view core: the base of every document (CDocument) and of
// every view (CView).
//
// A document holds what one open file is: its path, its title, whether it
// holds unsaved changes, and the views that show it. The shell's document
// template owns documents; the windows of the shell own the views (a view is
// a widget that also derives from CView). A view registers itself with its
// document (CDocument::AddView) and leaves it when it is destroyed.
//
// Opening: the template makes the document, a child window and a view, then
// calls OnOpenDocument; when that fails, the document is closed
// (OnCloseDocument runs once) and destroyed with its window and view, and no
// document stays open. On success the template sets the path
// (SetPathName, which also feeds the recent-file list), shows the window
// maximised and calls the view's OnInitialUpdate.
//
// Closing: before a child window closes, its document is asked SaveModified;
// false keeps the window open. When the last view of a document goes, the
// document closes (OnCloseDocument). A document may also close itself by
// calling OnCloseDocument; its windows then close without question, and the
// document is destroyed once control returns to the event loop, so that code
// that is running on it may finish.
//
// Commands: a document is a command target (command_target.h); it receives
// the commands and control notifications that its active view does not
// handle. The base handles Close (ID_FILE_CLOSE): SaveModified, then
// OnCloseDocument.
#pragma once

#include "filler/docview/command_target.h"

#include <QString>

#include <vector>

class CView;
class IDocViewHost;

class CDocument : public CCmdTarget {
public:
    CDocument();
    // A document is destroyed by its template after its views are gone.
    ~CDocument() override;

    // The services of the program (set by the template before
    // OnOpenDocument); QuietDocViewHost() until then.
    void SetHost(IDocViewHost* host);
    IDocViewHost& Host() const;

    // The full path of the document's file; empty for a new document.
    const QString& GetPathName() const { return m_pathName; }
    // Sets the path and, from it, the title (the file name with its
    // extension); with addToRecentFiles the path joins the recent-file list.
    virtual void SetPathName(const QString& path, bool addToRecentFiles = true);

    // The title shown in window captions.
    const QString& GetTitle() const { return m_title; }
    virtual void SetTitle(const QString& title);

    // Whether the document holds changes that are not saved.
    bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified = true);

    // While a hold lives, the host is not told each change of the title or
    // the modified flag: work that sets the flag and puts it back (a
    // record's calculations) changes no caption. As the outermost hold
    // ends, the host is told once when the title or the flag differs from
    // what it was as that hold began.
    class CChangeHold {
    public:
        explicit CChangeHold(CDocument& document);
        ~CChangeHold();
        CChangeHold(const CChangeHold&) = delete;
        CChangeHold& operator=(const CChangeHold&) = delete;

    private:
        CDocument& m_document;
        QString m_title;
        bool m_modified;
    };

    // The views, in the order they were added.
    const std::vector<CView*>& GetViews() const { return m_views; }
    // The first view, or null.
    CView* GetFirstView() const;
    // Called by CView::SetDocument and by the view's destructor; a view is
    // listed at most once.
    void AddView(CView& view);
    void RemoveView(CView& view);
    // Calls OnUpdate of every view but the sender.
    void UpdateAllViews(CView* sender, int hint = 0);

    // Reads the document from path. The base clears the modified flag and
    // succeeds; a document that reads its file overrides it, reports its own
    // failures to the user and answers false when the document cannot be
    // shown.
    virtual bool OnOpenDocument(const QString& path);

    // The document closes. Overrides release what they must while the views
    // still exist and then call the base, which marks the document closing
    // and asks the host to close its windows. Runs once per document.
    virtual void OnCloseDocument();
    // Whether OnCloseDocument has run.
    bool IsClosing() const { return m_closing; }

    // Asked before a window of the document closes (and before the program
    // ends): true when it may close. The base answers true when the document
    // is not modified and false otherwise, so that unsaved changes are never
    // dropped without a question; a document that can save overrides it to
    // ask the user.
    virtual bool SaveModified();

    // The view list changed. The base closes the document when its last
    // view went (unless it is closing already).
    virtual void OnChangedViewList();

    // A child window of this document was activated while a child window of
    // `previous` (another window, possibly of the same document) was
    // deactivated. The base does nothing.
    virtual void OnChildFrameActivated(CDocument& previous);

    // Whether the document's print command is running (the display then
    // reports 96 dots per inch). The base answers false.
    virtual bool IsPrinting() const { return false; }

private:
    IDocViewHost* m_host = nullptr;
    QString m_pathName;
    QString m_title;
    bool m_modified = false;
    bool m_closing = false;
    int m_changeHolds = 0;
    std::vector<CView*> m_views;
};

// The base of every view. A view is a widget of the shell that also derives
// from CView; the template connects it to its document (SetDocument) before
// the document opens.
class CView : public CCmdTarget {
public:
    CView() = default;
    // Leaves the document's view list.
    ~CView() override;

    // The document shown; null before SetDocument and after the document
    // let the view go.
    CDocument* GetDocument() const { return m_document; }
    // Leaves the previous document and joins `document` (null: none).
    void SetDocument(CDocument* document);

    // Once, after the document opened and the window is shown. The base
    // calls OnUpdate(nullptr, 0).
    virtual void OnInitialUpdate();
    // The document changed (UpdateAllViews); hint says what, by the
    // document's own numbers (0: everything). The base does nothing.
    virtual void OnUpdate(CView* sender, int hint);
    // The view's window became the active one (activate true) or stopped
    // being it. The base does nothing.
    virtual void OnActivateView(bool activate);

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};
