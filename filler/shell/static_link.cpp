/*
 * Makes a label act as a link. The constructor gives it an underline, a hand cursor, keyboard
 * focus and the unvisited colour. A left click, or Return, Enter or Space, calls OpenLink, which
 * checks the address and passes it to the replaceable opener. Only a successful open repaints the
 * label in the visited colour through SetTextColour.
 */
#include "filler/shell/static_link.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>

CStaticLink::CStaticLink(const QString& text, const QString& link, QWidget* parent)
    : QLabel(text, parent)
    , m_link(link)
    , m_opener(DesktopOpener())
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont underlined = font();
    underlined.setUnderline(true);
    setFont(underlined);
    SetTextColour(QColor::fromRgb(kUnvisitedColour));
}

CStaticLink::Opener CStaticLink::DesktopOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

bool CStaticLink::OpenLink()
{
    // An empty link falls back to the label's own text; when both are empty nothing opens, with no
    // beep and no openFailed.
    const QString address = m_link.isEmpty() ? text() : m_link;
    if (address.isEmpty()) {
        return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // File, javascript and mailto addresses fail this test, so the opener is never asked to open
    // them.
    const bool allowed = url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    if (!allowed || !m_opener || !m_opener(url)) {
        QApplication::beep();
        emit openFailed();
        return false;
    }
    SetTextColour(QColor::fromRgb(kVisitedColour));
    return true;
}

void CStaticLink::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        OpenLink();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void CStaticLink::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        OpenLink();
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CStaticLink::SetTextColour(const QColor& colour)
{
    m_colour = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, colour);
    setPalette(palette);
    update();
}
