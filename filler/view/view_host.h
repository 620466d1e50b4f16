// What the form view needs of its package document and of the main frame.
//
// The view reaches both only through these two interfaces; the shell
// implements them (IViewDocument forwarding to the package document) and
// tests fake them over a real package. Messages go to the model's one
// message sink, handed to the view beside them. Every call comes on the GUI
// thread.
#pragma once

#include "filler/document/document_account.h"
#include "filler/document/settings_table.h"
#include "filler/view/help_pictures.h"
#include "platform/clock/work_clock.h"
#include "platform/gdi/types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class CForm;
class CInstance;
struct ScriptProblem;

// What a control uses of the document of its form (IControlSite::Document):
// the edit instance, the modified flag, the calculations after a committed
// value, whether the document prints, and the package's pictures.
class IControlDocument {
public:
    virtual ~IControlDocument() = default;

    // The edit instance the view shows; null when there is none.
    virtual CInstance* GetCurrentInstance() = 0;
    // The user changed a value.
    virtual void SetModifiedFlag(bool modified) = 0;
    // The default serves a document without scripts.
    virtual bool IsModified() { return false; }
    // A committed value reached the data row (calculations run).
    virtual void OnDataChanged() { }
    // While the document prints (page pixels then come from the printer).
    virtual bool IsPrinting() = 0;
    // The CPU limit of a commit with its calculations
    // (settings::ScriptWorkLimit).
    virtual std::chrono::milliseconds CommitWorkLimit() { return pclock::kDefaultWorkLimit; }
    // The working folder, ending with "/": member keys begin with it.
    virtual QString GetWorkFolder() = 0;
    // The bytes of the other package member (images) under the key, the
    // caller's own: a member still in its package is read anew each time
    // and held only while the caller keeps them; nothing when none can be
    // read.
    virtual std::optional<QByteArray> FindPackageFile(const QString& key) = 0;
    // Whether a member is under the key, without reading it (the default
    // reads it).
    virtual bool HasPackageFile(const QString& key) { return FindPackageFile(key).has_value(); }
    // What the member under the key is known by, without reading it: equal
    // for as long as the same bytes stand under the key, other once they
    // are replaced (the default reads the member and gives its bytes);
    // nothing when no member is under the key.
    virtual std::optional<QByteArray> PackageFileIdentity(const QString& key) { return FindPackageFile(key); }
    // The member under the key handed to `take` piece by piece as it is
    // read, with the size its package states for it: a member still in its
    // package is inflated as it goes, nothing kept; a piece is valid during
    // the call only. A false from `take` ends the read. False when no member
    // is under the key, it cannot be read whole, or `take` ended the read.
    // (The default reads the member with FindPackageFile and hands it on in
    // pieces of kPackageFilePiece bytes.)
    virtual bool StreamPackageFile(
        const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take);
    static constexpr qsizetype kPackageFilePiece = qsizetype(1) << 20;
    // What a picture's member may hold beyond its pixels' worth, in bytes
    // (settings::kPictureMemberExtraMiB).
    virtual qint64 PictureMemberExtraBytes() { return qint64(settings::kPictureMemberExtraMiB.number) << 20; }
    // The pixels one picture may have, as its header states them
    // (settings::MaxPicturePixels).
    virtual qint64 MaxPicturePixels() { return settings::kMaxPicturePixels.number; }
};

// What the view uses of its document: the form and its layout documents
// beside what its controls use.
class IViewDocument : public IControlDocument {
public:
    virtual CForm* GetForm() = 0;
    // The key of the layout document of a reference (form language suffix,
    // ".oxa").
    virtual QString GetLayoutFileName(const QString& path) = 0;
    // The layout member under the key, or null.
    virtual const QByteArray* FindLayoutMember(const QString& key) = 0;
    // The layout member under the key for the view to load, with the charge
    // of what it holds, for the view to keep while it keeps the layout; null
    // as well for one past the budgets of the form's documents (the document
    // says so). Without an account, FindLayoutMember's, charged nothing.
    virtual const QByteArray* LayoutToLoad(const QString& key, CAccountCharge& charge)
    {
        charge.Reset();
        return FindLayoutMember(key);
    }
    // The document's account (null: the view keeps one of its own).
    virtual CDocumentAccount* Account() { return nullptr; }
    // The most controls made for one page (settings::MaxControls).
    virtual int MaxControls() { return int(settings::kMaxControls.number); }
    // The CPU limit of showing a page: reading its layouts and making its
    // controls (settings::PageWorkLimit).
    virtual std::chrono::milliseconds PageWorkLimit() { return pclock::kDefaultWorkLimit; }
};

// The progress window of output made a page at a time (printing, page
// images): shown while it lives, modal to the main window, its Cancel asks
// the output to stop after the page at hand.
class IOutputProgress {
public:
    virtual ~IOutputProgress() = default;
    virtual void SetText(const QString& text) = 0;
    virtual bool WasCancelled() = 0;
};

// A page that the data's conditions showed or hid: its title (its id when
// it has none) and, for a page shown, its number among the pages shown and
// their count.
struct PageShownChange {
    QString title;
    bool shown = false;
    int number = 0;
    int count = 0;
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

    // Hands a text to the screen reader, written in the language of the
    // locale (a locale name such as "en_EN"; empty: not known).
    virtual void SpeakText(const QString& text, const QString& locale) = 0;
    // The language the person reads the program in (the user-interface
    // language, a language code such as "de"); empty when not known.
    virtual QString GetUserLanguage() { return {}; }
    // A progress window for output (null: none is shown).
    virtual std::unique_ptr<IOutputProgress> BeginOutputProgress(const QString& text)
    {
        (void)text;
        return nullptr;
    }
    // A problem of a form's input rule: into the status bar and the log,
    // never a message box.
    virtual void ReportScriptProblem(const ScriptProblem& problem) = 0;

    // The budget of a document's help texts (the settings').
    virtual HelpTextBudget GetHelpTextBudget() = 0;
    // What a budget left out of what a document shows: into the status bar
    // and the log, never a message box. The view tells each kind once.
    virtual void ReportLeftOut(const QString& text) = 0;
    // A print the person asked for went to the printer whole (the printed
    // document's name): told as a save is. Nothing by default.
    virtual void ReportPrinted(const QString& title) { (void)title; }
    // A print the person asked for was cancelled (its progress window's
    // Cancel or Escape): told as a cancelled export is. Nothing by default.
    virtual void ReportPrintCancelled(const QString& title) { (void)title; }
    // The output the person asked for from the menu (a print, Save as
    // Image) has ended: a close of the window that waits for it goes on
    // at once. Nothing by default.
    virtual void OutputEnded() { }
    // The pages the person asked to save as images were written: the first
    // file written and how many were. Told as a print is. Nothing by
    // default.
    virtual void ReportImagesSaved(const QString& first, int count)
    {
        (void)first;
        (void)count;
    }
    // How far a print the person asked for has come: the record at hand
    // among the records it prints when it prints several (records), else
    // the page at hand among its pages. Told as a print's end is, at a pace
    // a reader can follow. Nothing by default.
    virtual void ReportPrintProgress(int number, int count, bool records)
    {
        (void)number;
        (void)count;
        (void)records;
    }
    // Pages that the data's conditions showed or hid as the person changed
    // a value (a commit): told as another record shown is, so that a
    // reader learns of a page that came or went. Nothing by default.
    virtual void ReportPagesShown(const std::vector<PageShownChange>& changes) { (void)changes; }
};
