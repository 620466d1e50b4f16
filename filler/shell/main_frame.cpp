#include "filler/shell/main_frame.h"

#include <QMdiArea>

CPXTMainFrame::CPXTMainFrame(QWidget* parent)
    : QMainWindow(parent)
    , m_mdiArea(new QMdiArea(this))
{
    setWindowTitle(QStringLiteral("Tessilo"));
    m_mdiArea->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdiArea);
    resize(1024, 768);
}
