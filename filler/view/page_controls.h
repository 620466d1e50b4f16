// The controls of the page the form view shows: made through the factory
// table (control_factory.h), one per description of every segment, over
// the segments' layout documents; filled from the edit instance and kept
// following the data (the view is the data document's observer and hands
// the changes on); the conditions that show, hide and require them; the
// control site they reach the view through; and the tooltips of the
// windowless kinds (tool records of a view rectangle and a text, looked up
// when Qt asks for a tooltip).
#pragma once

#include "filler/document/pxt_view_interface.h"
#include "filler/model/data_observer.h"
#include "filler/view/control_index.h"
#include "filler/view/help_pictures.h"

#include <QHash>
#include <QRect>
#include <QString>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

class CCondition;
class CControl;
class CControlLink;
class CControlProps;
class CKelvarOxaModule;
class COverlayManager;
class CPage;
class CPPToolTip;
class CPXTView;
class CSegment;
class IControlSite;
class IMessageSink;
class IViewDocument;
class QByteArray;
class QImage;

class CPageControls {
public:
    explicit CPageControls(CPXTView& view);
    ~CPageControls();
    CPageControls(const CPageControls&) = delete;
    CPageControls& operator=(const CPageControls&) = delete;

    // What the controls of the shown page reach the view through.
    IControlSite& Site() { return *m_site; }
    const std::vector<std::unique_ptr<CControl>>& GetControls() const { return m_controls; }
    // The controls' places, the fields' labels and hints (control_index.h).
    const CControlIndex& Index() const { return m_index; }
    // A control was shown or hidden: the index finds its answers again.
    void ForgetIndex() { m_index.Forget(); }

    // --- Making and dropping ----------------------------------------------
    // One control per description of every segment of the page, over the
    // segments' layout documents; false when a segment cannot be shown. At
    // most the document's MaxControls are made, the first in each segment's
    // tab order; past them the view says so, once.
    bool CreatePageControls(CPage& page);
    // Reads a layout member (null: none, the holder stays empty) into the
    // holder; false, with a message where one is due, when it cannot.
    bool LoadOxaModuleInto(const QByteArray* file, CKelvarOxaModule& holder);
    // The segment's layout document: looked up each time its page is shown
    // (the lookup lets the document find the form language again), read
    // into a holder that the segment keeps, and read again only when the
    // lookup names another member; a page shown again only scales it.
    int LoadSegmentLayout(const QString& name, CSegment& segment);
    // Drops every control, its tool and the layout overlays.
    void DestroyControls();
    // Pages made for printing and page images: no buttons and no mandatory
    // style.
    void SetPrintMode(bool on) { m_printMode = on; }

    // --- Values -----------------------------------------------------------
    // IFormDataObserver: the edit instance's values as they change; the
    // view's way of following the data (the document pushes none).
    void OnDataChanged(const DataChange& change);
    // Fills every control from the edit instance (dates written by their
    // masks) and refreshes what depends on values; the document's modified
    // flag stays as it was.
    void LoadInstanceValues();
    void ClearControlValues();
    QString GetControlValueByName(const QString& name) const;
    void RefreshBarcodeControls();
    void RefreshImageControls();
    void RefreshLabelControls();
    // Every text field and combobox formats its value again.
    void RefreshTextControls();
    // What a refresh does with the values of the calculated results (the
    // read-only fields) the person has heard: keeps what was heard (a value
    // shown as the data changed), takes the values shown as heard (a
    // record or page loaded), or speaks those that changed since, each by
    // its name and new value (the person changed a field): a reader does
    // not present the change of a field the person is not at.
    enum class Results { Keep, Known, Tell };
    // The barcodes, images and labels whose content follows other values.
    void RefreshDependentControls(Results results = Results::Keep);
    // Takes the values the calculated results show now as heard (a record
    // shown after its calculations), refreshing nothing.
    void TakeResultsAsHeard();
    // The controls of the page shown, in the view's order, as the value
    // placeholders read them.
    std::vector<ViewControlValue> GetControlValues() const;
    void ExpandValuePlaceholders(QString& text) const;
    void ClearValidationErrors();
    CControlLink* FindControlByName(const QString& name) const;

    // --- By name (comma-separated lists) ------------------------------------
    void SetValueByName(const QString& name, const QString& value);
    void EnableControls(const QString& names, bool state);
    void ShowControls(const QString& names, bool state);
    void SetControlsMandatory(const QString& names, bool state);

    // --- Conditions ------------------------------------------------------
    bool EvaluateCondition(const CCondition* condition);
    void EvaluateConditions();
    // Which pages are shown, evaluated again. After a commit of the
    // person's (Tell) the pages the conditions showed or hid are told
    // (IViewFrame::ReportPagesShown); a record loaded or a form opened
    // tells nothing of its own.
    enum class Pages { Quiet, Tell };
    void EvaluatePageVisibility(Pages pages = Pages::Quiet);
    void EvaluatePagePrintability();

    // --- Tooltips of windowless controls ----------------------------------
    // Makes the markup tooltip over the view's viewport.
    void CreateToolTip();
    void AddTool(const void* owner, const QString& text, const QRect& rect);
    void RemoveTool(const void* owner);
    // The markup tooltip that shows the help texts and validation failures.
    CPPToolTip* ToolTip() const { return m_tip.get(); }
    // Hides the tooltip shown, if any.
    void HideToolTip();
    // The text of the tool under a point in view coordinates ("" for none).
    QString ToolTextAt(QPoint view) const;
    // The pictures help texts name: the package member of that whole name
    // (either separator, any case), decoded within the help texts' budget;
    // none when there is no such member, it is no picture or larger than a
    // tooltip may draw. Made with the tooltip.
    CHelpPictures* HelpPictures() const { return m_helpPictures.get(); }

private:
    // A segment's layout and controls, within what is left of the page's
    // controls.
    bool CreateSegmentControls(CSegment& segment);
    int CreateControls(CSegment& segment);
    CControl* CreateControl(CControlProps& props);
    // The controls bound to the element take its value.
    void ShowElementValue(const QString& element);
    // Mirrors the windowless tools into the tooltip.
    void SyncTips();
    // The tooltip's drawer takes its pictures from the help pictures.
    void InstallHelpPictureLoaders();
    // The control's help text as the tooltip shows it: within the help
    // texts' budget, else nothing.
    QString AdmittedHelpText(const CControlProps& props);
    // Tells the frame, once for each kind, what the budget left out.
    void TellHelpLeftOut(bool pictures);

    CPXTView& m_view;
    IViewDocument& m_document;
    IMessageSink& m_messages;
    std::unique_ptr<IControlSite> m_site;
    std::unique_ptr<COverlayManager> m_overlayManager;
    std::vector<std::unique_ptr<CControl>> m_controls;
    CControlIndex m_index {m_controls};
    // Speaks, after a commit of the person's, why barcodes cannot draw the
    // values they took: each reason once, with the barcodes' names.
    void TellBarcodesNotDrawn();
    // The values of the calculated results as the person last heard them.
    QHash<const CControl*, QString> m_heardResults;
    // A calculated result after a refresh, as `results` asks; `spokenLeft`
    // counts down the results a refresh may still speak.
    void TellResult(const CControl& control, Results results, int& spokenLeft);
    // The most changed results one refresh speaks: a reader listens to a
    // few, and each name is a walk over the page's controls.
    static constexpr int kMostResultsSpoken = 8;
    // While the view itself fills controls: what they store is not told
    // back to it.
    bool m_loadingValues = false;
    bool m_printMode = false;
    QString m_lastLayoutName;
    // The layout member each segment's holder was read from.
    std::map<const CSegment*, QString> m_segmentLayouts;
    // The controls the page may still make, and whether one past them was
    // reported.
    int m_controlsLeft = 0;
    bool m_controlBudgetReported = false;
    // Controls left out because making them took past the page's time
    // (told once for each page).
    bool m_controlsCutByWork = false;
    std::set<const CPage*> m_pagesCutByWorkTold;

    struct Tool {
        const void* owner = nullptr;
        QString text;
        QRect rect;
    };
    // In the order they were added (the last at a point wins), each found
    // by its owner without a walk: a page of many controls moves each one's
    // tool as its visibility is set.
    std::list<Tool> m_tools;
    std::unordered_multimap<const void*, std::list<Tool>::iterator> m_toolsByOwner;
    // While a page's controls are made or take their values: the tools go
    // to the tooltip at the end.
    bool m_syncTipsLater = false;
    // While one lives, the tooltip takes the tools changed once, when the
    // outermost goes (synced at every change it took quadratic time).
    class TipsLater {
    public:
        explicit TipsLater(CPageControls& controls);
        ~TipsLater();
        TipsLater(const TipsLater&) = delete;
        TipsLater& operator=(const TipsLater&) = delete;

    private:
        CPageControls& m_controls;
        bool m_outer;
    };
    std::unique_ptr<CPPToolTip> m_tip;
    // The help texts' budget, their account and their pictures.
    HelpTextBudget m_helpBudget;
    std::unique_ptr<CHelpTextAccount> m_helpTexts;
    std::unique_ptr<CHelpPictures> m_helpPictures;
    bool m_helpTextsLeftOutTold = false;
    bool m_helpPicturesLeftOutTold = false;
};
