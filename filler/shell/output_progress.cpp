#include "filler/shell/output_progress.h"

#include "filler/widgets/input_hold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QTimer>

namespace {

// A progress window that shows when its output says so and at no other
// time: Qt's own shows itself once it has stood four seconds (a timer of its
// own, started as it is made), over whatever question of the work has the
// keyboard then.
class CHeldProgressWindow final : public QProgressDialog {
public:
    CHeldProgressWindow(QWidget* owner, const bool& wanted)
        : QProgressDialog(owner)
        , m_wanted(wanted)
    {
    }

    void setVisible(bool visible) override
    {
        if (visible && !m_wanted) {
            return;
        }
        QProgressDialog::setVisible(visible);
    }

private:
    const bool& m_wanted;
};

} // namespace

COutputProgressDialog::COutputProgressDialog(const QString& text, QWidget* owner, std::chrono::milliseconds showAfter)
    : m_dialog(std::make_unique<CHeldProgressWindow>(owner, m_shown))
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
    m_hold = std::make_unique<CInputHold>(m_dialog.get());
    if (showAfter <= std::chrono::milliseconds::zero()) {
        Show();
        return;
    }
    m_showTimer = std::make_unique<QTimer>();
    m_showTimer->setInterval(showAfter);
    QObject::connect(m_showTimer.get(), &QTimer::timeout, m_showTimer.get(), [this] { ShowWhenDue(); });
    m_showTimer->start();
}

void COutputProgressDialog::ShowWhenDue()
{
    if (!m_hold) {
        return; // a box stands in its place; Resume shows it
    }
    // A question of the work has the keyboard: the window waits for its
    // answer. The question holds the input (a hold newer than the window's
    // own, or a modal window), whether the desktop made it the active
    // window or, as a desktop that activates nothing does, left none.
    const QWidget* active = QApplication::activeWindow();
    const QWidget* owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    const QWidget* modal = QApplication::activeModalWidget();
    if (!m_hold->IsNewest() || (modal && modal != m_dialog.get()) || (active && active != owner)) {
        m_showTimer->setInterval(std::chrono::milliseconds(50));
        return;
    }
    m_showTimer->stop();
    Show();
}

void COutputProgressDialog::Show()
{
    m_shown = true;
    m_dialog->show();
}

COutputProgressDialog::~COutputProgressDialog()
{
    m_showTimer.reset();
    m_hold.reset();
    // The window it stood over is the active one again, as after a modal
    // dialog (the keyboard goes back to the field being edited).
    const bool wasActive = m_dialog->isActiveWindow();
    QWidget* owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    m_shown = false;
    m_dialog->hide();
    if (owner && owner->isVisible() && (wasActive || !QApplication::activeWindow())) {
        owner->activateWindow();
    }
}

void COutputProgressDialog::SetText(const QString& text)
{
    m_dialog->setLabelText(text);
}

void COutputProgressDialog::Cancel()
{
    m_cancelled = true;
    if (m_endBox) {
        m_endBox();
    }
}

std::function<void()>* COutputProgressDialog::StandAside()
{
    m_showTimer.reset();
    m_hold.reset();
    m_shown = false;
    m_dialog->hide();
    return &m_endBox;
}

void COutputProgressDialog::Resume()
{
    if (!m_hold) {
        Show();
        m_hold = std::make_unique<CInputHold>(m_dialog.get());
    }
}

bool COutputProgressDialog::WasCancelled()
{
    return m_cancelled || m_dialog->wasCanceled();
}
