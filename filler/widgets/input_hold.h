// Holds back the person's input from every window but one while it lives, as
// a modal dialog would, without blocking the other windows: a close of the
// main window (which Qt drops while a modal dialog blocks it) still reaches
// it, so that the main window can end what the dialog is part of and close.
#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

class CInputHold final : public QObject {
public:
    // Input reaches `open`, the windows it owns and open pop-ups only.
    explicit CInputHold(QWidget* open);
    ~CInputHold() override;
    CInputHold(const CInputHold&) = delete;
    CInputHold& operator=(const CInputHold&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_open;
};
