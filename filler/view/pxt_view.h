// The form view: one page of the form at a time, over its printed layout,
// in a scrolling window with a back buffer.
//
// Coordinates. Page pixels are page units at the screen's 96 dpi (the
// descriptions' rectangles). View coordinates are page pixels times the
// zoom, with a margin of 20 on the left and the top; they are Qt's
// device-independent pixels of the scrolled content (the point (0, 0) of
// the content is the viewport's top left corner at scroll position 0).
//
// Painting. The page picture (workspace, frame and shadow, segment
// backgrounds, layout documents drawn by Quarvel, windowless controls) is
// composed in a back buffer (CMemDC) only when a redraw level asks for it,
// and copied to the viewport 1:1 in device pixels at every paint. The
// buffer's bitmap is its rectangle times the viewport's device pixel ratio;
// its context maps view coordinates onto it by that ratio at 96 dpi, so
// drawing code is the same at every ratio and text comes out at device
// resolution. A buffer larger than kMaxBufferPixels holds the visible area
// and a screen around it, and is rebuilt when scrolling leaves it.
// Redraw levels: 0 skip one paint, 1 copy, 2 redraw the active control,
// 3 the remembered control, then as 2; 4 rebuild everything.
//
// Child widgets of the window kinds lie on the viewport and paint over the
// copy. Windowless controls show their tooltips through tool records
// (view rectangle, text) looked up when Qt asks for a tooltip.
//
// Controls. SetPage makes one control per description of every segment
// through the factory table (control_factory.h). Input, focus and the
// editing of text fields come with the text control: it builds on
// m_activeControl, RequestRedraw and the coordinate operations here.
#pragma once

#include "filler/document/pxt_view_interface.h"
#include "filler/docview/command_ids.h"
#include "filler/docview/document.h"
#include "filler/model/message_sink.h"
#include "filler/view/control_site.h"
#include "filler/view/form_navigator.h"
#include "filler/view/overlay_manager.h"
#include "filler/view/view_host.h"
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
class CViewPrinter;
class IMessageSink;
class IPrintDocument;
class IPrintUi;
class QAction;
class QImage;
class CPPToolTip;
class QPainter;

class CPXTView : public QAbstractScrollArea, public CView, public IPXTView, public IFormPresenter {
    Q_OBJECT
public:
    // The margin left of and above the page, in view pixels.
    static constexpr int kMargin = 20;
    // The most pixels a back buffer holds.
    static constexpr std::int64_t kMaxBufferPixels = std::int64_t(1) << 26;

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
    // What the controls of the shown page reach the view through.
    IControlSite& Site() { return *m_site; }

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
    IFormNavigator& Navigator() override { return m_navigator; }
    // The view state the frame's bars observe.
    CFormNavigator& GetNavigator() { return m_navigator; }
    // The zoom the view draws at (1.0 is 100 %).
    double GetZoom() const { return m_navigator.GetZoom(); }
    void SetScaleFactors(double scale) override;
    bool SetPage(CPage* page) override;
    CPage* GetPage() const override { return m_page; }
    void ClearValidationErrors() override;
    void EvaluatePageVisibility() override;
    void EvaluateConditions() override;
    void OnFormLanguageChanged() override;
    void OnRecordShown() override;
    bool OnFormOpened() override;
    void ResetPaintState() override;
    CControlLink* FindControlByName(const QString& name) const override;
    void ActivateControl(CControlLink& control) override;
    void LockWindowUpdate(bool lock) override;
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
    double GetScale() const { return m_scaleX; }
    const std::vector<std::unique_ptr<CControl>>& GetControls() const { return m_controls; }
    bool CreateSegmentControls(CSegment& segment);
    // Reads a layout member (null: none, the holder stays empty) into the
    // holder; false, with a message where one is due, when it cannot.
    bool LoadOxaModuleInto(const QByteArray* file, CKelvarOxaModule& holder);
    // The segment's layout document: read into a holder that the segment
    // keeps the first time its page is shown, and kept until the form
    // language changes; a page shown again only scales it.
    int LoadSegmentLayout(const QString& name, CSegment& segment);
    int CreateControls(CSegment& segment);
    void DestroyControls();
    void UpdateScrollSizes();
    void ClearControlValues();
    QString GetControlValueByName(const QString& name) const;
    void ShowSelectedPage() override;
    // IFormDataObserver: the edit instance's values as they change; the
    // view's way of following the data (the document pushes none).
    void OnDataChanged(const DataChange& change) override;
    // Fills every control from the edit instance (dates written by their
    // masks) and refreshes what depends on values; the document's modified
    // flag stays as it was.
    void LoadInstanceValues();
    void RefreshBarcodeControls();
    void RefreshImageControls();
    void RefreshLabelControls();
    // Every text field and combobox formats its value again.
    void RefreshTextControls();
    // The controls of the page shown, in the view's order, as the value
    // placeholders read them.
    std::vector<ViewControlValue> GetControlValues() const;
    void ExpandValuePlaceholders(QString& text) const override;
    // The barcodes, images and labels whose content follows other values.
    void RefreshDependentControls();
    CControl* GetActiveControl() const { return m_activeControl; }
    void SetPrintMode(bool on) { m_printMode = on; }
    // While the pages are drawn into images (File > Save as Image).
    bool IsExportingImages() const { return m_imageExport; }
    // Whether the layout documents are drawn (a printed page may leave
    // them out: its segments are then white where a layout would be).
    void SetLayoutsOn(bool on) { m_layoutsOn = on; }
    bool GetLayoutsOn() const { return m_layoutsOn; }

    // --- Conditions ------------------------------------------------------
    bool EvaluateCondition(const CCondition* condition);
    void EvaluatePagePrintability();

    // --- Coordinates -----------------------------------------------------
    QPoint PageToView(QPoint page) const;
    QPointF PageToViewF(QPointF page) const;
    QRect PageRectToView(const QRect& page) const;
    QRectF PageRectToViewF(const QRectF& page) const;
    QPoint ViewToPage(QPoint view) const;
    QRect ViewRectToPage(const QRect& view) const;
    // A description's rectangle in the coordinates of dc: with a printing
    // context (or while exporting images) without margin, else in view
    // coordinates with the margin.
    QRect ControlRectToView(const QRect& page, const pgdi::DeviceContext* dc = nullptr) const;
    QRectF ControlRectToViewF(const QRectF& page, const pgdi::DeviceContext* dc = nullptr) const;
    // A point of the viewport to page pixels (scroll position and margin
    // taken off).
    QPoint ViewportToPage(QPoint viewport) const;
    QPoint ScrollPosition() const;

    // --- Painting --------------------------------------------------------
    // Raises the redraw level (never lowers it) and repaints the viewport:
    // all of it, or only `area` (view coordinates) for levels 2 and 3.
    void RequestRedraw(int level, const std::optional<QRect>& area = std::nullopt);
    int GetRedrawLevel() const { return m_redrawLevel; }
    // The control that asked to be repainted (level 3).
    void SetRememberedControl(CControl* control) { m_rememberedControl = control; }
    // What redrawing a control can change, in view coordinates: its
    // rectangle, with room for a frame, glyphs reaching over its left edge
    // and an opener or scroll bar at its right.
    QRect ControlRedrawArea(const CControl& control) const;
    // Level 2 for an edit or a caret move in the active text field: only its
    // area is repainted.
    void RedrawActiveText();
    void SetActiveControl(CControl* control);
    // The rectangle of the page (20-pixel margin and 30 and 60 beyond the
    // page at the zoom) that a full buffer holds, in view coordinates.
    QRect FullBufferRect() const;
    // The rectangle the buffer holds (smaller than FullBufferRect for big
    // pages), or nothing before the first paint.
    std::optional<QRect> BufferRect() const;
    CMemDC* GetBackBuffer() const { return m_backBuffer.get(); }
    // Painting does nothing while suppressed (pages rendered for printing);
    // suppressions nest.
    void SuppressPaint(bool suppress) { m_paintSuppressed += suppress ? 1 : -1; }
    // Paints as on a screen of this device pixel ratio (0: the viewport's
    // own); for page images and tests.
    void SetPixelRatioOverride(double ratio) { m_ratioOverride = ratio; }
    void DrawControl(pgdi::DeviceContext* dc, CControlProps& props, bool erase);
    void DrawControls(pgdi::DeviceContext* dc);
    void DrawSegmentBackgrounds(pgdi::DeviceContext& dc);
    // One segment's band (logical units of dc): its colour (white under a
    // layout), then its layout document, which Quarvel draws at oxaScale
    // times the context's resolution.
    void DrawSegmentBackground(pgdi::DeviceContext& dc, CSegment& segment, const QRect& band, double oxaScale);
    void DrawPageFrame(pgdi::DeviceContext& dc, bool withFrame);
    void FillPage(pgdi::DeviceContext& dc);

    // --- Input and focus (pxt_view_input.cpp) ---------------------------
    // The view's actions carry the program's command ids (command_ids.h):
    // the edit commands and the keys of the form.
    using Command = CommandId;
    // The action of a command id (made on first use), or null.
    QAction* CommandAction(Command id);
    bool IsCommandEnabled(Command id) const;
    // Carries a command out when it is enabled.
    void RunCommand(Command id);
    void DeactivateControl(CControl* control);
    CSegment* FindSegmentOfType(const CPage* page, int x, int y, int kindCode) const;
    CSegment* FindSegmentAt(const CPage* page, int x, int y) const;
    CControl* FindControlAt(const CPage* page, int x, int y) const;
    void ScrollControlIntoView(CControl* control);
    // A character for the active text field (8 Backspace, 13 Return, 127
    // Delete).
    void OnChar(char32_t code);
    // The Tab key's focus move (backwards with Shift).
    void MoveFocus(bool backwards);
    void SetValueByName(const QString& name, const QString& value);
    void EnableControls(const QString& names, bool state);
    void ShowControls(const QString& names, bool state);
    void SetControlsMandatory(const QString& names, bool state);
    // A text field's scroll bar moved (the user or the wheel).
    void ConnectTextScrollBar(CTextControl& control);
    CSegment* GetCurrentSegment() const { return m_currentSegment; }
    // Tells a screen reader that a text field took the focus, that its text
    // changed or that its caret moved.
    enum class TextEvent { Text, Caret };
    void NotifyAccessible(CControl& control, TextEvent event);
    // The view's window became active (OnActivateView): the zoom box's
    // choice applies (a number only when the view is activated again by
    // itself), and the frame's page box follows the document.
    void ActivateView(bool activate, const CPXTView* activated, const CPXTView* deactivated);

    // --- Printing (pxt_view_print.cpp) -------------------------------------
    // The document's part of printing (kept by the view) and the shell's
    // (borrowed); the print command (ID_FILE_PRINT) is enabled while both
    // are set and a form is open.
    void SetPrintServices(std::unique_ptr<IPrintDocument> document, IPrintUi* ui);
    // The print command; false when nothing was printed.
    bool OnFilePrint();
    CViewPrinter* GetPrinter() const { return m_printer.get(); }
    // File > Save as Image: asks for a file name and writes one image per
    // visible page (page_images.h). The chooser gets the filter and the
    // initial name and returns the chosen path ("" when cancelled); a file
    // dialog by default.
    using ImagePathChooser = std::function<QString(const QString& filter, const QString& initialName)>;
    void SetImagePathChooser(ImagePathChooser chooser) { m_imagePathChooser = std::move(chooser); }
    void OnSaveAsImage();

    // --- Tooltips of windowless controls ----------------------------------
    void AddTool(const void* owner, const QString& text, const QRect& rect);
    void RemoveTool(const void* owner);
    // The markup tooltip that shows the help texts and validation failures.
    CPPToolTip* ToolTip() const { return m_tip.get(); }
    // The text of the tool under a point in view coordinates ("" for none).
    QString ToolTextAt(QPoint view) const;
    // A picture a help text names: the package member of that whole name
    // (either separator, any case), decoded; null when there is none, it is
    // no picture or larger than a tooltip may draw.
    std::shared_ptr<const QImage> HelpPicture(const QString& name);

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
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool next) override;

private:
    // Exporting images suppresses painting while it renders pages.
    friend class CPageImageExporter;

    double Zoom() const;
    double PixelRatio() const;
    // Makes or rebuilds the buffer as needed for the visible area.
    void PrepareBuffer();
    void RebuildBuffer();
    // Draws one control into the buffer over its erased rectangle.
    void RedrawIntoBuffer(CControl* control);
    // Copies the buffer's pixels under area (viewport coordinates) with the
    // buffer's top-left corner at origin.
    void CopyBufferPart(QPainter& painter, const QImage& image, QPoint origin, const QRect& area) const;
    // Puts the windows of the window kinds on the viewport over their
    // rectangles at the scroll position.
    void PlaceChildWindows();
    void ShowPagesInFrame();
    // The page and zoom commands, carried out by the navigator.
    void AddNavigatorCommands();
    QRect VisibleViewRect() const;
    void ShowPageKeepingModified(CPage* page, bool clearErrors);
    QRect ClientRect() const;
    CControl* CreateControl(CControlProps& props);
    // The controls bound to the element take its value.
    void ShowElementValue(const QString& element);
    // While the view itself fills controls: what they store is not told
    // back to it.
    bool m_loadingValues = false;

    IViewDocument& m_document;
    IViewFrame& m_frame;
    IMessageSink& m_messages;
    std::unique_ptr<IViewDocument> m_ownedDocument;
    const OxaFunctions* m_oxa;
    std::unique_ptr<IControlSite> m_site;

    CFormNavigator m_navigator;
    std::unique_ptr<COverlayManager> m_overlayManager;
    std::vector<std::unique_ptr<CControl>> m_controls;
    struct Tool {
        const void* owner = nullptr;
        QString text;
        QRect rect;
    };
    std::vector<Tool> m_tools;
    std::unique_ptr<CPPToolTip> m_tip;
    // Decoded help pictures by name (null for names that found none).
    std::map<QString, std::shared_ptr<const QImage>> m_helpPictures;
    // Mirrors the windowless tools into the tooltip.
    void SyncTips();
    // The tooltip's drawer takes its pictures from HelpPicture.
    void InstallHelpPictureLoaders();

    int m_paintSuppressed = 0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    QString m_lastLayoutName;
    bool m_printMode = false;
    bool m_layoutsOn = true;
    bool m_imageExport = false;
    double m_printScale = 1.0;

    std::unique_ptr<pgdi::DeviceContext> m_screenDC; // what the buffer is made compatible with
    std::unique_ptr<CMemDC> m_backBuffer;
    double m_bufferRatio = 1.0;
    double m_ratioOverride = 0.0;
    int m_redrawLevel = 4;

    CControl* m_activeControl = nullptr;
    // The focus frame of the active text field or combobox (the window
    // kinds keep their own).
    std::unique_ptr<CHighLight> m_fieldHighlight;
    void UpdateFieldHighlight();
    CControl* m_previousActiveControl = nullptr;
    CControl* m_rememberedControl = nullptr;
    CPage* m_page = nullptr;

    // Input state (pxt_view_input.cpp).
    CTextControl* ActiveText() const;
    void CreateCommands();
    CSegment* m_currentSegment = nullptr;
    int m_dragState = -1;
    int m_shiftFlag = 0;
    int m_doubleClick = 0;
    std::vector<QAction*> m_commands;

    std::unique_ptr<IPrintDocument> m_printDocument;
    std::unique_ptr<CViewPrinter> m_printer;
    ImagePathChooser m_imagePathChooser;
};

// The view's control site (pxt_view_site.cpp).
std::unique_ptr<IControlSite> MakeViewControlSite(CPXTView& view);
