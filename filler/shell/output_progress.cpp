#include "filler/shell/output_progress.h"

#include "filler/widgets/input_hold.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QProgressDialog>
#include <QPushButton>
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

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return answers no button here: it was meant for another window
        // (a search left open) and would stop the work unasked. Escape and
        // the Cancel button cancel.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            return;
        }
        QProgressDialog::keyPressEvent(event);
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
    // No default button: a Return is no Cancel (see keyPressEvent above).
    for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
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
    // window or, as a desktop that activates nothing does, left none. Any
    // other window active (a search left open, a dialog just closed whose
    // activation the desktop has not moved on yet) keeps it from nobody.
    const QWidget* modal = QApplication::activeModalWidget();
    if (!m_hold->IsNewest() || (modal && modal != m_dialog.get())) {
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
    // The window has the keyboard while it shows, as a modal one would:
    // its Cancel is where a reader announces it, and a key given meanwhile
    // goes to it, never to a record's field.
    m_dialog->activateWindow();
    if (m_hold) {
        m_hold->KeepTheKeyboardUnheard();
    }
}

COutputProgressDialog::~COutputProgressDialog()
{
    m_showTimer.reset();
    m_hold.reset();
    // The window it stood over is the active one again, as after a modal
    // dialog: the keyboard goes back to the field being edited, not to
    // another window of the program the desktop made active meanwhile (a
    // search left open), and not nowhere. Asked for before the window
    // goes, so that the desktop has no window to choose when it goes.
    const QWidget* active = QApplication::activeWindow();
    QWidget* owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
    if (owner && owner->isVisible() && m_shown && active != owner) {
        owner->activateWindow();
    }
    if (m_shown && m_dialog->isVisible()) {
        // A key the person gives the window as it goes (its Cancel, which
        // a reader names once it has gone) changes nothing behind it.
        CAfterWindowHold::Begin(*m_dialog);
    }
    m_shown = false;
    m_dialog->hide();
}

void COutputProgressDialog::SetText(const QString& text)
{
    m_dialog->setLabelText(text);
    // No default button: a Return is no Cancel (see keyPressEvent above).
    for (QPushButton* button : m_dialog->findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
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
        m_hold = std::make_unique<CInputHold>(m_dialog.get());
        Show();
    }
}

void COutputProgressDialog::TakeInputGivenMeanwhile()
{
    if (m_hold) {
        GiveWindowTurn();
    }
}

bool COutputProgressDialog::WasCancelled()
{
    return m_cancelled || m_dialog->wasCanceled();
}
