// The form view: one page of the form at a time, over its printed layout,
// in a scrolling window. The view is the widget that the document and the
// frame see (CView, IPXTView) and the owner of its parts, one a job:
// - the viewport (view_canvas.h): the scale, the scroll position, the
//   coordinates, the back buffer and the painting;
// - the page's controls (page_controls.h): making them over the layout
//   documents, their values as the data changes, their conditions, their
//   control site and their tooltips;
// - the commands (view_commands.h): the edit, key, page and zoom commands,
//   the mouse and the keys, the active control and the Tab move;
// - the output (view_output.h): printing and saving the pages as images,
//   each page's work limit and the notice of a page cut by it.
// The view shows what its navigator chose (pxt_view_pages.cpp) and hands
// its events to its parts.
#pragma once

#include "filler/document/pxt_view_interface.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/document.h"
#include "filler/model/message_sink.h"
#include "filler/view/control_site.h"
#include "filler/view/form_navigator.h"
#include "filler/view/image_control.h"
#include "filler/view/overlay_manager.h"
#include "filler/view/page_controls.h"
#include "filler/view/view_canvas.h"
#include "filler/view/view_commands.h"
#include "filler/view/view_host.h"
#include "filler/view/view_output.h"
#include "filler/widgets/mem_dc.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CCondition;
class CControl;
class CControlProps;
class CForm;
class CHighLight;
class CPage;
class CSegment;
class CTextControl;
class IMessageSink;
class QAction;
class QImage;
class CPPToolTip;
class QPainter;

class CPXTView : public QAbstractScrollArea, public CView, public IPXTView, public IFormPresenter {
    Q_OBJECT
public:
    // The margin left of and above the page, in view pixels.
    static constexpr int kMargin = CViewCanvas::kMargin;

    CPXTView(IViewDocument& document, IViewFrame& frame, IMessageSink& messages, QWidget* parent = nullptr);
    ~CPXTView() override;

    // Keeps the document's service object for the view's life (the shell's
    // adapter).
    void KeepDocumentService(std::unique_ptr<IViewDocument> service) { m_ownedDocument = std::move(service); }
    // The Quarvel functions (tests record them); the exports by default.
    void SetOxaFunctions(const OxaFunctions& functions) { m_oxa = &functions; }
    const OxaFunctions& GetOxaFunctions() const { return *m_oxa; }

    IViewDocument& Document() { return m_document; }
    IViewFrame& Frame() { return m_frame; }
    IMessageSink& Messages() { return m_messages; }
    // The page's controls: making them, their values, their conditions,
    // their site and their tooltips.
    CPageControls& Controls() { return *m_controls; }
    const CPageControls& Controls() const { return *m_controls; }
    // The view's commands, its input and its active control.
    CViewCommands& Commands() { return *m_commands; }
    // The viewport: scale, scrolling, coordinates, back buffer, painting.
    CViewCanvas& Canvas() { return *m_canvas; }
    const CViewCanvas& Canvas() const { return *m_canvas; }

    // --- Budgets ----------------------------------------------------------
    // The account of the shown document (one of the view's own for a
    // document that keeps none).
    CDocumentAccount& Account();
    // Its pictures' line; a picture it refuses is reported once.
    CPictureAccount& PictureAccount();
    // A layout document of the page left something out past its budget
    // (Quarvel's draw answered so): reported once.
    void OnLayoutLeftOut();
    // The view's output: printing, saving the pages as images, each page's
    // work limit and the notice of a page cut by it.
    CViewOutput& Output() { return m_output; }

    // --- CView ----------------------------------------------------------
    // Both fill the main frame's page selector from the form and enable it
    // and the zoom selector.
    void OnInitialUpdate() override;
    void OnActivateView(bool activate) override;
    // The frame's display settings changed (the highlight toggles): the
    // page is drawn again at once, with the focus frame and the window
    // kinds.
    void OnUpdate(CView* sender, int hint) override;

    // --- IPXTView --------------------------------------------------------
    void LeaveActiveControl() override;
    bool HasTypingToCommit() const override;
    void DropTyping() override;
    void LetActiveControlGo() override;
    IFormNavigator& Navigator() override { return m_navigator; }
    // The view state the frame's bars observe.
    CFormNavigator& GetNavigator() { return m_navigator; }
    // The zoom the view draws at (1.0 is 100 %).
    double GetZoom() const { return m_navigator.GetZoom(); }
    void SetScaleFactors(double scale) override;
    bool SetPage(CPage* page) override;
    CPage* GetPage() const override { return m_canvas->GetPage(); }
    void ClearValidationErrors() override;
    void EvaluatePageVisibility() override;
    void EvaluateConditions() override;
    void OnFormLanguageChanged() override;
    void OnRecordShown() override;
    bool OnFormOpened() override;
    void ResetPaintState() override;
    CControlLink* FindControlByName(const QString& name) const override;
    void ActivateControl(CControlLink& control) override;
    void EnterControl(CControlLink& control) override;
    void LockWindowUpdate(bool lock) override;
    void HoldForRecords(bool hold) override;
    void TakeFocus() override;
    void SetFrameTitle(const QString& title) override;
    QSize GetClientSize() const override;

    // --- IFormPresenter (pxt_view_pages.cpp) ---------------------------
    void ShowFormPage(CPage* page, bool focusFirst) override;
    void ApplyZoom() override;
    bool ShowOpenedPage(CPage* page) override;
    // The document's form language, which the navigator's language
    // commands set.
    void SetFormLanguages(IFormLanguages& languages) { m_navigator.SetFormLanguages(&languages); }

    // --- Pages and controls ---------------------------------------------
    double GetScale() const { return m_canvas->GetScale(); }
    void ShowSelectedPage() override;
    // IFormDataObserver: handed on to the page's controls.
    void OnDataChanged(const DataChange& change) override;
    void ExpandValuePlaceholders(QString& text) const override;
    CControl* GetActiveControl() const { return m_commands->GetActiveControl(); }
    // --- Commands and input (view_commands.h) ---------------------------
    using Command = CommandId;
    // The view's window became active (OnActivateView): the zoom box's
    // choice applies (a number only when the view is activated again by
    // itself), and the frame's page box follows the document.
    void ActivateView(bool activate, const CPXTView* activated, const CPXTView* deactivated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // The keyboard coming from the bars (F6) enters the page at its first
    // field, at its last going backwards, when none is being edited.
    void focusInEvent(QFocusEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;

private:
    void ShowPagesInFrame();
    // The view has the keyboard and no field: the field last left on the
    // page has it again (entered as Tab enters it), else the page's first.
    void EnterFieldLeft();
    // Shows the page with the record's values; each field marks a value
    // that fails its check, as often as the page is shown.
    void ShowPageKeepingModified(CPage* page);
    // Drops the page's controls and everything that points at them.
    void DestroyControls();

    IViewDocument& m_document;
    IViewFrame& m_frame;
    IMessageSink& m_messages;
    std::unique_ptr<IViewDocument> m_ownedDocument;
    const OxaFunctions* m_oxa;
    // Made when first used; they outlive the controls that charge them.
    std::unique_ptr<CDocumentAccount> m_ownAccount;
    std::unique_ptr<CPictureAccount> m_pictures;
    std::unique_ptr<CViewCanvas> m_canvas;
    std::unique_ptr<CPageControls> m_controls;
    std::unique_ptr<CViewCommands> m_commands;

    CFormNavigator m_navigator;

    bool m_layoutLeftOutReported = false;
    // The field that was active when the paint state was last reset (a
    // record move resets it): the record shown enters it again.
    QString m_fieldAtReset;
    CViewOutput m_output;
};

// The view's control site (pxt_view_site.cpp).
std::unique_ptr<IControlSite> MakeViewControlSite(CPXTView& view);
