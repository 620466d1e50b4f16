// The progress window of output made a page at a time (printing, page
// images): the output's text and the page at hand over a bar that turns
// while the event loop runs between the pages, and a Cancel button. While
// it lives the person's input reaches no other window (as if it were
// modal), but a close of the main window does: the main window stops the
// output and closes once it has ended. Cancel and Escape ask the output to
// stop after the page at hand.
#pragma once

#include "filler/view/view_host.h"

#include <QString>

#include <memory>

class CInputHold;
class QProgressDialog;
class QWidget;

class COutputProgressDialog final : public IOutputProgress {
public:
    COutputProgressDialog(const QString& text, QWidget* owner);
    ~COutputProgressDialog() override;

    void SetText(const QString& text) override;
    bool WasCancelled() override;
    // Cancels as the person's Cancel does (a close of the main window).
    void Cancel() { m_cancelled = true; }
    QProgressDialog& Dialog() { return *m_dialog; }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
    std::unique_ptr<CInputHold> m_hold;
    bool m_cancelled = false;
};
