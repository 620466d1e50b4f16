// A menu opened by its Alt key stays open for the keys that follow.
//
// Where a screen reader listens, every key press goes the round of the
// accessibility bus before the program gets it, while the menu key
// (Alt+S) opens its menu at once. The Alt press of that very chord then
// arrives after the menu is open, and a menu closes at a lone Alt press:
// the menu was gone before it was read, and the next keys went into a
// field. The filter drops an Alt press that reaches an open menu while
// the Alt key of the last shortcut's chord has not been released.
#pragma once

#include <QObject>

class CMenuChordKeys final : public QObject {
public:
    // Watches the application's events; a child of `parent`.
    explicit CMenuChordKeys(QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The Alt key of a shortcut's chord is still down.
    bool m_chordAlt = false;
};
