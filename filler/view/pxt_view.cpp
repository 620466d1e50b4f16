#include "filler/view/pxt_view.h"

#include "filler/view/barcode_control.h"
#include "filler/view/image_control.h"
#include "filler/view/label_control.h"
#include "filler/view/link_target.h"
#include "filler/view/text_format.h"
#include "filler/view/window_controls.h"

#include "filler/document/actions/mail.h"
#include "filler/document/colour.h"
#include "filler/docview/command_ids.h"
#include "filler/model/condition.h"
#include "filler/model/control_kinds.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/format.h"
#include "filler/model/message_sink.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/select.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "filler/view/control.h"
#include "filler/view/control_factory.h"
#include "filler/view/form_viewport.h"
#include "filler/view/pxt_view_print.h"
#include "filler/view/view_conditions.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/stream/c_stream.h"
#include "platform/stream/memory_stream.h"
#include "platform/text/number.h"

#include "filler/widgets/tooltip.h"
#include <QApplication>
#include <QDate>
#include <QHelpEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <utility>

CPXTView::CPXTView(IViewDocument& document, IViewFrame& frame, IMessageSink& messages, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_document(document)
    , m_frame(frame)
    , m_messages(messages)
    , m_oxa(&OxaFunctions::Exports())
    , m_canvas(std::make_unique<CViewCanvas>(*this))
    , m_controls(std::make_unique<CPageControls>(*this))
{
    setViewport(new CFormViewport(m_controls->Site()));
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    m_controls->CreateToolTip();
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    m_canvas->UpdateScrollSizes();
    m_navigator.Attach(this, this, &m_document);
    AddNavigatorCommands();
    AddCommand(
        ID_SAVE_AS_IMAGE, [this] { OnSaveAsImage(); }, [this](CCmdUI& ui) { ui.Enable(m_document.GetForm()); });
}

void CPXTView::AddNavigatorCommands()
{
    const auto enable
        = [](std::function<bool()> test) { return [test = std::move(test)](CCmdUI& ui) { ui.Enable(test()); }; };
    CFormNavigator* navigator = &m_navigator;
    AddCommand(
        ID_FIRST_PAGE, [navigator] { navigator->GoToFirstPage(); },
        enable([navigator] { return navigator->CanGoToFirstPage(); }));
    AddCommand(
        ID_PREVIOUS_PAGE, [navigator] { navigator->GoToPreviousPage(); },
        enable([navigator] { return navigator->CanGoToPreviousPage(); }));
    AddCommand(
        ID_NEXT_PAGE, [navigator] { navigator->GoToNextPage(); },
        enable([navigator] { return navigator->CanGoToNextPage(); }));
    AddCommand(
        ID_LAST_PAGE, [navigator] { navigator->GoToLastPage(); },
        enable([navigator] { return navigator->CanGoToLastPage(); }));
    AddCommand(ID_ZOOM_IN, [navigator] { navigator->ZoomIn(); });
    AddCommand(
        ID_ZOOM_OUT, [navigator] { navigator->ZoomOut(); }, enable([navigator] { return navigator->CanZoomOut(); }));
    AddCommand(
        ID_ZOOM_100, [navigator] { navigator->ZoomTo(1.0); },
        enable([navigator] { return std::abs(navigator->GetZoom() - 1.0) > 1e-9; }));
    AddCommand(ID_ZOOM_PAGE_WIDTH, [navigator] { navigator->ZoomToWidth(); });
    AddCommand(ID_ZOOM_PAGE_HEIGHT, [navigator] { navigator->ZoomToHeight(); });
    const struct {
        int id;
        int language;
    } languages[] = {
        {ID_FORM_LANGUAGE_ENGLISH, kFormLanguageEnglish},
        {ID_FORM_LANGUAGE_GERMAN, kFormLanguageGerman},
        {ID_FORM_LANGUAGE_FRENCH, kFormLanguageFrench},
        {ID_FORM_LANGUAGE_DUTCH, kFormLanguageDutch},
    };
    for (const auto& entry : languages) {
        const int language = entry.language;
        AddCommand(
            entry.id, [navigator, language] { navigator->ChooseFormLanguage(language); },
            [navigator, language](CCmdUI& ui) {
                ui.Enable(navigator->CanChooseFormLanguage(language));
                ui.SetCheck(navigator->GetFormLanguage() == language ? 1 : 0);
            });
    }
}

CPXTView::~CPXTView()
{
    DestroyControls();
    if (CPage* page = GetPage()) {
        page->SetView(nullptr);
    }
    m_controls.reset();
    m_canvas.reset();
}

void CPXTView::OnUpdate(CView* /*sender*/, int /*hint*/)
{
    m_canvas->UpdateFieldHighlight();
    for (const auto& control : m_controls->GetControls()) {
        if (QWidget* window = control->GetWindow()) {
            window->update();
        }
    }
    m_canvas->RequestRedraw(4);
}

void CPXTView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    ShowPagesInFrame();
}

void CPXTView::OnActivateView(bool activate)
{
    // A help text or failure shown for this window never stays over another
    // document's.
    if (!activate) {
        m_controls->HideToolTip();
    }
    ActivateView(activate, this, nullptr);
}

void CPXTView::hideEvent(QHideEvent* event)
{
    m_controls->HideToolTip();
    QAbstractScrollArea::hideEvent(event);
}

void CPXTView::ShowPagesInFrame()
{
    if (CForm* form = m_document.GetForm()) {
        m_navigator.ShowPages(form, GetPage());
        m_navigator.SetActive(true);
    }
}

// --- Pages and controls --------------------------------------------------------

void CPXTView::SetScaleFactors(double scale)
{
    m_canvas->SetScaleFactors(scale);
}

bool CPXTView::SetPage(CPage* page)
{
    // Hidden while the controls change; hiding drops the focus.
    viewport()->setUpdatesEnabled(false);
    if (CPage* shown = GetPage()) {
        m_activeControl = nullptr;
        DestroyControls();
        shown->SetView(nullptr);
    }
    m_canvas->SetPage(page);
    if (!page) {
        m_canvas->UpdateScrollSizes();
        viewport()->setUpdatesEnabled(true);
        m_canvas->RequestRedraw(4);
        return true;
    }

    // The page's controls find the view's site through the page.
    page->SetView(&m_controls->Site());
    m_canvas->UpdateScrollSizes();
    m_canvas->ScrollToOrigin();

    const bool result = m_controls->CreatePageControls(*page);
    // The new controls show the edit instance's values; later changes come
    // through the data document (OnDataChanged).
    m_controls->LoadInstanceValues();
    m_canvas->PlaceChildWindows();
    viewport()->setUpdatesEnabled(true);
    m_canvas->RequestRedraw(4);
    return result;
}

void CPXTView::DestroyControls()
{
    // Nothing may point at a control that goes.
    m_activeControl = nullptr;
    m_canvas->ForgetFieldHighlight();
    m_canvas->SetPreviousControl(nullptr);
    m_canvas->SetRememberedControl(nullptr);
    m_currentSegment = nullptr;
    m_dragState = -1;
    m_controls->DestroyControls();
}

void CPXTView::ShowSelectedPage()
{
    CPage* selected = m_navigator.GetShownPage();
    if (selected && selected != GetPage()) {
        SetPage(selected);
        m_controls->ClearValidationErrors();
    }
}

void CPXTView::ActivateControl(CControlLink& link)
{
    auto* control = dynamic_cast<CControl*>(&link);
    if (!control) {
        return;
    }
    m_canvas->ScrollToShow(m_canvas->ControlRectToView(control->GetRect()));
    SetActiveControl(control);
    control->Activate();
}

void CPXTView::SetActiveControl(CControl* control)
{
    if (control == m_activeControl) {
        return;
    }
    m_canvas->SetPreviousControl(m_activeControl);
    m_activeControl = control;
    m_canvas->UpdateFieldHighlight();
}

void CPXTView::LockWindowUpdate(bool lock)
{
    setUpdatesEnabled(!lock);
}

void CPXTView::TakeFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void CPXTView::SetFrameTitle(const QString& title)
{
    setWindowTitle(title);
}

QSize CPXTView::GetClientSize() const
{
    return viewport()->size();
}

// --- Conditions -------------------------------------------------------------------

// --- Tooltips ----------------------------------------------------------------------

bool CPXTView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // The markup tooltip shows the tools; the plain one stays hidden.
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CPXTView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_canvas->UpdateScrollSizes();
}

void CPXTView::scrollContentsBy(int, int)
{
    m_canvas->PlaceChildWindows();
    viewport()->update();
}

void CPXTView::paintEvent(QPaintEvent* event)
{
    m_canvas->Paint(event);
}

void CPXTView::ResetPaintState()
{
    m_canvas->ResetPaintState();
    m_activeControl = nullptr;
}

void CPXTView::OnDataChanged(const DataChange& change)
{
    m_controls->OnDataChanged(change);
}

void CPXTView::ClearValidationErrors()
{
    m_controls->ClearValidationErrors();
}

void CPXTView::EvaluatePageVisibility()
{
    m_controls->EvaluatePageVisibility();
}

void CPXTView::EvaluateConditions()
{
    m_controls->EvaluateConditions();
}

CControlLink* CPXTView::FindControlByName(const QString& name) const
{
    return m_controls->FindControlByName(name);
}

void CPXTView::ExpandValuePlaceholders(QString& text) const
{
    m_controls->ExpandValuePlaceholders(text);
}
