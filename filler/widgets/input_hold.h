// Holds back the person's input from every window but one while it lives, as
// a modal dialog would, without blocking the other windows: a close of the
// main window (which Qt drops while a modal dialog blocks it) still reaches
// it, so that the main window can end what the dialog is part of and close.
// Where holds nest (a question over a progress window), the newest decides.
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include <chrono>
#include <functional>
#include <set>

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
    // The same within the activation itself: the window the desktop makes
    // active (a search left open, which it chose as the dialogs before went)
    // never becomes the program's active window, so that a reader hears
    // neither it nor its field, only `open` keeping the keyboard.
    void KeepTheKeyboardUnheard()
    {
        m_keepKeyboard = true;
        m_unheard = true;
    }
    // The window input reaches (null: none).
    QWidget* Open() const { return m_open; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_open;
    bool m_keepKeyboard = false;
    bool m_unheard = false;
};

// The window the newest hold leaves the input to while it shows (a dialog
// shown held, a progress window), else null.
QWidget* HeldWindow();

// What the person gave a window that held the input and has just gone, and
// that the windows behind it would take as meant for them, is held back a
// short while: the keys that press a button (Space, Return, Enter, Escape),
// which a reader announcing the window's Cancel as it went, or an eye that
// saw it, made the person press for it, and a click where one of its
// buttons stood (a click elsewhere on it is the person's on the form). They
// reach no window that showed when it went (the form it stood over, a
// search left open): a key meant for a progress window never ticks a
// box or answers a field. A window that comes up after it (a box the work
// asks) takes them as ever. Any other key (a letter, Tab, an arrow) ends
// the hold at once: the person knows where the keyboard is, and typing on
// after the work is never held back.
class CAfterWindowHold final : public QObject {
public:
    // How long after the window went its keys and clicks are held back: a
    // reader names the window and its button after it went, and the person
    // answers what they heard.
    static constexpr std::chrono::milliseconds kHeldFor {3000};

    // Holds for `gone`, which is about to go; lives until the while is
    // over and the keys it held are released.
    static void Begin(const QWidget& gone);
    // Whether keys and clicks are being held back after a window went.
    static bool Holding();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CAfterWindowHold(const QWidget& gone);
    // Whether `widget` lies in a window that showed when the window went.
    bool Behind(const QWidget* widget) const;
    // The hold of new keys and clicks is over; it goes once those it held
    // are released.
    void Stop();
    void EndWhenReleased();

    QList<QPointer<QWidget>> m_behind;
    // Where the window's buttons stood, on the screen.
    QRegion m_stood;
    QElapsedTimer m_since;
    bool m_holding = true;
    std::set<int> m_keysHeld;
    int m_buttonsHeld = 0;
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
