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
#include "filler/view/page_images.h"
#include "filler/view/pxt_view_print.h"
#include "filler/view/text_control.h"
#include "filler/view/view_conditions.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/stream/c_stream.h"
#include "platform/stream/memory_stream.h"
#include "platform/text/number.h"

#include "filler/widgets/tooltip.h"
#include <QApplication>
#include <QCoreApplication>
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
    , m_commands(std::make_unique<CViewCommands>(*this))
    , m_output(*this, frame, [this](CCommandRow row) { AddCommandRows({std::move(row)}); })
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
    AddCommandRows(m_commands->NavigatorCommands());
    AddCommandRows(m_commands->EditCommands());
    AddCommand(
        ID_SAVE_AS_IMAGE, [this] { m_output.OnSaveAsImage(); },
        [this](CCmdUI& ui) { ui.Enable(m_document.GetForm() && !m_output.IsMakingOutput()); });
}

void CPXTView::OnLayoutLeftOut()
{
    if (!m_layoutLeftOutReported) {
        m_layoutLeftOutReported = true;
        m_frame.ReportLeftOut(LoadString(IDS_LAYOUT_LEFT_OUT));
    }
}

CPXTView::~CPXTView()
{
    // A print command under way ends first, while the view it restores is
    // whole.
    m_output.Close();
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
    // Hidden while the controls change; hiding drops the focus. Output
    // keeps the viewport from painting while it lays its pages out: it
    // stays so. Only that freeze of the viewport's own is kept: a view
    // locked as a whole (a page change, a zoom) paints again once unlocked.
    const bool updates = !viewport()->testAttribute(Qt::WA_ForceUpdatesDisabled);
    viewport()->setUpdatesEnabled(false);
    // The page shown laid out anew (a zoom, the form's language): the field
    // that had the focus keeps its caret and selection in the control made
    // in its place, which gets the focus back by its name.
    const QString focused = m_navigator.GetFocusedControlName();
    std::optional<CTextControl::EditPlace> kept;
    if (auto* text = page && page == GetPage() ? dynamic_cast<CTextControl*>(FindControlByName(focused)) : nullptr) {
        kept = text->GetEditPlace();
    }
    if (CPage* shown = GetPage()) {
        m_commands->ForgetActiveControl();
        DestroyControls();
        shown->SetView(nullptr);
        // A page left lets its layout documents go, and the pictures decoded
        // for them: the program holds what the page shown draws, however
        // many pages were shown (or printed) before. They are read again
        // when the page is shown again.
        if (shown != page) {
            shown->ReleaseOverlays();
        }
    }
    m_canvas->SetPage(page);
    if (!page) {
        m_canvas->UpdateScrollSizes();
        viewport()->setUpdatesEnabled(updates);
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
    if (auto* text = kept ? dynamic_cast<CTextControl*>(FindControlByName(focused)) : nullptr) {
        text->SetEditPlace(*kept);
    }
    m_canvas->PlaceChildWindows();
    if (QAccessible::isActive()) {
        // A reader learns the page's new controls.
        QAccessibleEvent made(viewport(), QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&made);
    }
    viewport()->setUpdatesEnabled(updates);
    m_canvas->RequestRedraw(4);
    return result;
}

void CPXTView::DestroyControls()
{
    // Nothing may point at a control that goes.
    m_commands->ForgetInputState();
    m_canvas->ForgetFieldHighlight();
    m_canvas->SetPreviousControl(nullptr);
    m_canvas->SetRememberedControl(nullptr);
    m_controls->DestroyControls();
}

void CPXTView::ShowSelectedPage()
{
    CPage* selected = m_navigator.GetShownPage();
    if (selected && selected != GetPage()) {
        SetPage(selected);
    }
}

void CPXTView::ActivateControl(CControlLink& link)
{
    auto* control = dynamic_cast<CControl*>(&link);
    if (!control) {
        return;
    }
    m_canvas->ScrollToShow(m_canvas->ControlRectToView(control->GetRect()));
    m_commands->SetActiveControl(control);
    if (!isActiveWindow()) {
        // A reader hears of the control as this window becomes active (the
        // view's focus report names it), not before.
        RunWithoutFocusReports([control] { control->Activate(); });
    } else {
        control->Activate();
    }
}

void CPXTView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    const bool tab = event->reason() == Qt::TabFocusReason;
    const bool backtab = event->reason() == Qt::BacktabFocusReason;
    if ((tab || backtab) && !GetActiveControl() && GetPage()) {
        if (CControlLink* end = GetPage()->EndControlInTabOrder(backtab)) {
            EnterControl(*end);
        }
    } else if (event->reason() != Qt::MouseFocusReason && !GetActiveControl()) {
        // Whatever else gave the view the keyboard (its window active again
        // after a dialog or a question, a document shown), a field has it,
        // once the events queued before have run: a record shown or a page
        // entered meanwhile enters its own.
        QMetaObject::invokeMethod(this, &CPXTView::EnterFieldLeft, Qt::QueuedConnection);
    }
}

void CPXTView::EnterFieldLeft()
{
    // Output under way gives the field it left back as it ends.
    if (GetActiveControl() || !GetPage() || !hasFocus() || QApplication::activePopupWidget()
        || m_output.IsMakingOutput()) {
        return;
    }
    // The field last left on this page, else the page's first.
    const QString left = m_navigator.GetFocusedControlName();
    CControlLink* field = left.isEmpty() ? nullptr : FindControlByName(left);
    const auto* control = dynamic_cast<CControl*>(field);
    if (!control || !control->TakesInput() || !control->GetProps() || !control->GetProps()->IsVisible()) {
        field = GetPage()->EndControlInTabOrder(false);
    }
    if (field) {
        EnterControl(*field);
        if (auto* text = dynamic_cast<CTextControl*>(GetActiveControl())) {
            text->Text().ShowCaret(true);
        }
        m_canvas->RequestRedraw(4);
    }
}

void CPXTView::EnterControl(CControlLink& link)
{
    auto* control = dynamic_cast<CControl*>(&link);
    if (!control) {
        return;
    }
    m_canvas->ScrollToShow(m_canvas->ControlRectToView(control->GetRect()));
    if (!isActiveWindow()) {
        RunWithoutFocusReports([this, control] { m_commands->EnterControl(*control); });
    } else {
        m_commands->EnterControl(*control);
    }
}

void CPXTView::LockWindowUpdate(bool lock)
{
    setUpdatesEnabled(!lock);
}

void CPXTView::HoldForRecords(bool hold)
{
    m_output.HoldForRecords(hold);
}

void CPXTView::TakeFocus()
{
    setFocus(Qt::OtherFocusReason);
}

void CPXTView::SetFrameTitle(const QString& title)
{
    // The package's path: invisible characters in it are shown escaped.
    setWindowTitle(PrintableTitle(title));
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
    const CControl* active = GetActiveControl();
    m_fieldAtReset = active ? active->GetName() : QString();
    m_canvas->ResetPaintState();
    m_commands->ForgetActiveControl();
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

void CPXTView::LeaveActiveControl()
{
    m_commands->LeaveActiveControl();
}

bool CPXTView::HasTypingToCommit() const
{
    return m_commands->HasTypingToCommit();
}

void CPXTView::DropTyping()
{
    m_commands->DropTyping();
}

void CPXTView::LetActiveControlGo()
{
    if (const CControl* active = GetActiveControl()) {
        m_fieldAtReset = active->GetName();
        m_commands->ForgetActiveControl();
    }
}

// --- Input: the view's commands take it, the scroll area what they leave ----------

bool CPXTView::event(QEvent* event)
{
    return m_commands->Event(event) || QAbstractScrollArea::event(event);
}

void CPXTView::mousePressEvent(QMouseEvent* event)
{
    if (!m_commands->MousePress(event)) {
        QAbstractScrollArea::mousePressEvent(event);
    }
}

void CPXTView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_commands->MouseRelease(event)) {
        QAbstractScrollArea::mouseReleaseEvent(event);
    }
}

void CPXTView::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_commands->MouseDoubleClick(event);
}

void CPXTView::mouseMoveEvent(QMouseEvent* event)
{
    m_commands->MouseMove(event);
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CPXTView::wheelEvent(QWheelEvent* event)
{
    if (!m_commands->Wheel(event)) {
        QAbstractScrollArea::wheelEvent(event);
    }
}

void CPXTView::keyPressEvent(QKeyEvent* event)
{
    if (!m_commands->KeyPress(event)) {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void CPXTView::inputMethodEvent(QInputMethodEvent* event)
{
    m_commands->InputMethod(event);
}

QVariant CPXTView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (std::optional<QVariant> answer = m_commands->InputMethodQuery(query)) {
        return *answer;
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

bool CPXTView::focusNextPrevChild(bool)
{
    return false;
}

// ---- activation --------------------------------------------------------------------

void CPXTView::ActivateView(bool activate, const CPXTView* activated, const CPXTView* deactivated)
{
    if (!activate) {
        return;
    }
    // The zoom the navigator shows: a fitting zoom by its name is fitted to
    // the window again, a factor is the pending zoom.
    const QString name = m_navigator.GetZoomName();
    if (name.compare(LoadString(IDS_ZOOM_PAGE_WIDTH), Qt::CaseInsensitive) == 0) {
        m_navigator.ZoomToWidth();
    } else if (name.compare(LoadString(IDS_ZOOM_FIT_TO_PAGE), Qt::CaseInsensitive) == 0) {
        m_navigator.ZoomToHeight();
    } else if (activated == deactivated && GetScale() != m_navigator.GetZoom()) {
        // Only a zoom read now applies: another view's activation leaves
        // the scale as it is.
        setUpdatesEnabled(false);
        SetScaleFactors(m_navigator.GetZoom());
        ApplyZoom();
        setUpdatesEnabled(true);
    }
    m_navigator.SetZoom(GetScale());
    ShowPagesInFrame();
}

CDocumentAccount& CPXTView::Account()
{
    if (CDocumentAccount* account = m_document.Account()) {
        return *account;
    }
    if (!m_ownAccount) {
        m_ownAccount = std::make_unique<CDocumentAccount>();
    }
    return *m_ownAccount;
}

CPictureAccount& CPXTView::PictureAccount()
{
    if (!m_pictures) {
        m_pictures = std::make_unique<CPictureAccount>(Account());
        m_pictures->SetRefusedHandler([this, reported = false]() mutable {
            if (!reported) {
                reported = true;
                m_frame.ReportLeftOut(FormatString(IDS_PICTURES_LEFT_OUT,
                    {QString::number(m_pictures->Limit() / 1000000),
                        QStringLiteral("Pictures/MaxDocumentMegapixels")}));
            }
        });
        m_pictures->SetNotDecodedHandler([this, reported = false]() mutable {
            if (!reported) {
                reported = true;
                m_frame.ReportLeftOut(LoadString(IDS_PICTURES_NOT_DECODED));
            }
        });
        m_pictures->SetMaxPixels(m_document.MaxPicturePixels());
        m_pictures->SetTooManyPixelsHandler([this, reported = false](QSize size) mutable {
            if (!reported) {
                reported = true;
                m_frame.ReportLeftOut(FormatString(IDS_PICTURE_TOO_MANY_PIXELS,
                    {QString::number(size.width()), QString::number(size.height()),
                        QString::number(m_pictures->MaxPixels() / 1000000), settings::kMaxPicturePixels.Key()}));
            }
        });
        m_pictures->SetUndecodableHandler([this, reported = false]() mutable {
            if (!reported) {
                reported = true;
                m_frame.ReportLeftOut(LoadString(IDS_PICTURES_UNDECODABLE));
            }
        });
        // Each member once: it is not read again.
        m_pictures->SetNotAPictureHandler([this](const QString& member) {
            m_frame.ReportLeftOut(FormatString(IDS_PICTURE_NOT_READ_KIND, {PrintableName(member)}));
        });
        m_pictures->SetOutOfProportionHandler([this, reported = false](
                                                  const QString& member, qint64 bytes, QSize size) mutable {
            if (!reported && !size.isValid()) {
                // A JPEG whose segments before its picture pass the bound.
                reported = true;
                m_frame.ReportLeftOut(QCoreApplication::translate("CPageControls",
                    "The picture '%1' is left out: its member holds %2 MB, and more than %3 MiB of it come before its "
                    "picture begins (setting %4).")
                                          .arg(PrintableName(member), QString::number((bytes + 500000) / 1000000),
                                              QString::number(m_document.PictureMemberExtraBytes() >> 20),
                                              settings::kPictureMemberExtraMiB.Key()));
            } else if (!reported) {
                reported = true;
                m_frame.ReportLeftOut(FormatString(IDS_PICTURE_MEMBER_OUT_OF_PROPORTION,
                    {PrintableName(member), QString::number((bytes + 500000) / 1000000), QString::number(size.width()),
                        QString::number(size.height()), QString::number(m_document.PictureMemberExtraBytes() >> 20),
                        settings::kPictureMemberExtraMiB.Key()}));
            }
        });
    }
    return *m_pictures;
}
