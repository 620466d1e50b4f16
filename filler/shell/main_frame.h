// The main window of Tessilo: one frame with a multi-document area in which
// every open package gets its own (maximised) child window.
#pragma once

#include <QMainWindow>

class QMdiArea;

class CPXTMainFrame : public QMainWindow {
    Q_OBJECT

public:
    explicit CPXTMainFrame(QWidget* parent = nullptr);

    QMdiArea* GetMdiArea() const { return m_mdiArea; }

private:
    QMdiArea* m_mdiArea = nullptr;
};
