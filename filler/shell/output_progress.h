// The progress window of output made a page at a time (printing, page
// images): the output's text and the page at hand over a bar that turns
// while the event loop runs between the pages, and a Cancel button. While
// it lives the person's input reaches no other window (as if it were
// modal), but a close of the main window does: the main window stops the
// output and closes once it has ended. Cancel and Escape ask the output to
// stop after the page at hand. A message box that comes up while it stands
// (a refusal of the package being read) takes its place: the window goes
// and its hold of the input ends first, and a Cancel (a close of the main
// window) ends the box as its close button does. Output that ends within a
// moment shows no window: one that came and went at once would flicker
// before the eye and make a reader hear a window and its button before the
// field the keyboard comes back to. Once a window that showed goes, the
// keys that would press its buttons and the clicks where it stood reach the
// window behind it only after a while (CAfterWindowHold): a reader names
// the window's Cancel after it went, and the Space that answers it never
// ticks a box of the record.
#pragma once

#include "filler/view/view_host.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class CInputHold;
class QProgressDialog;
class QTimer;
class QWidget;

class COutputProgressDialog final : public IOutputProgress {
public:
    // The time output runs before its window shows: work of a moment
    // shows none.
    static constexpr std::chrono::milliseconds kShowAfter {1000};

    // The window shows once the work has run `showAfter` (0: at once), and
    // not while another window of the program (a question the work asks)
    // has the keyboard.
    COutputProgressDialog(const QString& text, QWidget* owner, std::chrono::milliseconds showAfter = kShowAfter);
    ~COutputProgressDialog() override;

    void SetText(const QString& text) override;
    bool WasCancelled() override;
    // Cancels as the person's Cancel does (a close of the main window),
    // ending the box that stands in its place.
    void Cancel();
    QProgressDialog& Dialog() { return *m_dialog; }

    // A message box comes up: the window hides and holds no input back
    // until Resume(). Answers what ends the box (UserMessage::end).
    std::function<void()>* StandAside();
    // The work goes on after the box: the window shows again and holds the
    // input back again.
    void Resume();
    // The work has ended: what the person gave while the window stood and
    // the window's thread has not handled yet (a key typed as the work's
    // last step ran) is handled while the window still holds the input
    // back. It goes to the window or nowhere, never to the field the
    // keyboard comes back to once the window goes.
    void TakeInputGivenMeanwhile();

private:
    // Shows the window once it is due and no other window has the keyboard.
    void ShowWhenDue();
    // The one way the window shows.
    void Show();

    // Whether the window is to show: it shows at no other time.
    bool m_shown = false;
    std::unique_ptr<QProgressDialog> m_dialog;
    std::unique_ptr<CInputHold> m_hold;
    std::unique_ptr<QTimer> m_showTimer;
    std::function<void()> m_endBox;
    bool m_cancelled = false;
};
