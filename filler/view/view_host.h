// What the form view needs of its package document and of the main frame.
//
// The view reaches both only through these two interfaces; the shell
// implements them (IViewDocument forwarding to the package document) and
// tests fake them over a real package. Messages go to the model's one
// message sink, handed to the view beside them. Every call comes on the GUI
// thread.
#pragma once

#include "platform/gdi/types.h"

#include <QByteArray>
#include <QString>

class CForm;
class CInstance;
class CPage;

class IViewDocument {
public:
    virtual ~IViewDocument() = default;

    virtual CForm* GetForm() = 0;
    // The edit instance the view shows; null when there is none.
    virtual CInstance* GetCurrentInstance() = 0;
    // The working folder, ending with "/": member keys begin with it.
    virtual QString GetWorkFolder() = 0;
    // The key of the layout document of a reference (form language suffix,
    // ".oxa").
    virtual QString GetLayoutFileName(const QString& path) = 0;
    // The layout member under the key, or null.
    virtual const QByteArray* FindLayoutMember(const QString& key) = 0;
    // The other package member (images) under the key, or null.
    virtual const QByteArray* FindPackageFile(const QString& key) = 0;
    // While the document prints (page pixels then come from the printer).
    virtual bool IsPrinting() = 0;
    // The user changed a value.
    virtual void SetModifiedFlag(bool modified) = 0;

    // What the text fields and the view's input need; the defaults serve a
    // document without scripts or pages to go to.
    virtual bool IsModified() { return false; }
    // A committed value reached the data row (calculations run).
    virtual void OnDataChanged() { }
    // A field's regular-expression rule: mode "match" (the first match spans
    // the whole text) or "contains" (also the empty mode); other modes fail.
    virtual bool TestRegularExpression(const QString& expression, const QString& text, const QString& method);
    virtual void SetFocusedControlName(const QString& name) { (void)name; }
    // Shows the page (null: the shown one stays) with the document's
    // modified flag kept and the validation errors forgotten; with
    // focusFirst the view then takes the focus onto the page's first
    // control. The view's navigator decides which page.
    virtual void ShowFormPage(CPage* page, bool focusFirst)
    {
        (void)page;
        (void)focusFirst;
    }
    // Shows the document at the navigator's zoom.
    virtual void ApplyZoom() { }
    // Whether the package has its layout documents in the form language
    // (FormLanguage), and the page laid out again in the navigator's
    // language.
    virtual bool HasLanguageVariant(int language)
    {
        (void)language;
        return false;
    }
    virtual void ShowFormLanguage() { }
};

class IViewFrame {
public:
    virtual ~IViewFrame() = default;

    // The colour of the area around the page.
    virtual pgdi::COLORREF GetWorkspaceColour() = 0;

    // Highlighting of fields (1 on).
    virtual int GetHighlightFields() = 0;
    virtual int GetHighlightMandatory() = 0;
    virtual int GetBorderHover() = 0;
    virtual int GetShowErrorsInWindow() = 0;
    virtual pgdi::COLORREF GetMandatoryFieldColour() = 0;
    virtual pgdi::COLORREF GetHighlightFieldColour() = 0;
    virtual pgdi::COLORREF GetErrorConditionColour() = 0;
    virtual pgdi::COLORREF GetBorderHoverColour() = 0;

    // Hands a text to the screen reader.
    virtual void SpeakText(const QString& text) = 0;
};
