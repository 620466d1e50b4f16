// Holds back the person's input from every window but one while it lives, as
// a modal dialog would, without blocking the other windows: a close of the
// main window (which Qt drops while a modal dialog blocks it) still reaches
// it, so that the main window can end what the dialog is part of and close.
// Where holds nest (a question over a progress window), the newest decides.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QDialog;
class QWidget;

class CInputHold final : public QObject {
public:
    // Input reaches `open`, the windows it owns and open pop-ups only.
    explicit CInputHold(QWidget* open);
    ~CInputHold() override;
    CInputHold(const CInputHold&) = delete;
    CInputHold& operator=(const CInputHold&) = delete;

    // Whether this is the newest hold: no hold came after it (a question
    // shown over its window) that decides instead.
    bool IsNewest() const;
    // While it is the newest and `open` shows, another window of the
    // program made active (the main window, which a closing menu or the
    // desktop activates just after the dialog came up) gives the keyboard
    // back to `open`: a dialog the program shows has it.
    void KeepTheKeyboard() { m_keepKeyboard = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_open;
    bool m_keepKeyboard = false;
};

// Shows a dialog that is part of work under way without blocking the main
// window, the input elsewhere held back until the dialog is finished: a
// close of the main window reaches the program meanwhile, which can end the
// work and the dialog with it. The dialog keeps the keyboard while it shows.
void OpenHeld(QDialog& dialog);
// The same, waiting for the dialog's result as exec() does.
int ExecHeld(QDialog& dialog);

// The one turn the window's events get within work that holds the input back
// while it runs (a package read, a page of output): what came meanwhile is
// handled (a close, a Cancel, a paint, timers); sockets are left for later
// where the event dispatcher can (the plain one can, the GLib one cannot), so
// the watch (SetTurnWatch) is asked last, once, for what must be heard.
void GiveWindowTurn();
// What each turn asks besides the window's events (the program hears a
// termination signal there, whether its socket is read or not); null for
// nothing.
void SetTurnWatch(std::function<void()> watch);
