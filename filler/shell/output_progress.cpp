#include "filler/shell/output_progress.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProgressDialog>

// Holds back the person's input from every window but the progress window
// while it lives, as a window-modal dialog would, but lets a close of the
// main window through (Qt drops a close of a window a modal dialog blocks):
// the close then stops the output and closes once it has ended.
class COutputProgressDialog::CInputHold final : public QObject {
public:
    explicit CInputHold(QWidget* dialog)
        : m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }
    ~CInputHold() override { qApp->removeEventFilter(this); }
    CInputHold(const CInputHold&) = delete;
    CInputHold& operator=(const CInputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::ToolTip:
        case QEvent::WhatsThis:
            break;
        default:
            return false;
        }
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || (m_dialog && (widget == m_dialog || m_dialog->isAncestorOf(widget)))) {
            return false;
        }
        if (event->type() == QEvent::ShortcutOverride) {
            // Taken here, so that no shortcut of the main window fires.
            event->accept();
        }
        return true;
    }

private:
    QWidget* m_dialog;
};

COutputProgressDialog::COutputProgressDialog(const QString& text, QWidget* owner)
    : m_dialog(std::make_unique<QProgressDialog>(owner))
{
    // Not modal: input elsewhere is held back instead (CInputHold).
    m_dialog->setWindowModality(Qt::NonModal);
    m_dialog->setWindowTitle(QCoreApplication::applicationName());
    // A busy bar: it turns while the event loop runs between the pages,
    // without the nested event processing a modal dialog's setValue does.
    m_dialog->setRange(0, 0);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setLabelText(text);
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(), [this] { m_cancelled = true; });
    QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(), [this] { m_cancelled = true; });
    m_dialog->show();
    m_hold = std::make_unique<CInputHold>(m_dialog.get());
}

COutputProgressDialog::~COutputProgressDialog()
{
    m_hold.reset();
    // The window it stood over is the active one again, as after a modal
    // dialog (the keyboard goes back to the field being edited).
    const bool wasActive = m_dialog->isActiveWindow();
    QWidget* owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    m_dialog->hide();
    if (owner && owner->isVisible() && (wasActive || !QApplication::activeWindow())) {
        owner->activateWindow();
    }
}

void COutputProgressDialog::SetText(const QString& text)
{
    m_dialog->setLabelText(text);
}

bool COutputProgressDialog::WasCancelled()
{
    return m_cancelled || m_dialog->wasCanceled();
}
