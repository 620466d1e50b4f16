#include "filler/shell/splash.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

CSplash::CSplash(const QPixmap& picture)
    : QSplashScreen(picture, Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Splash"));
}

CSplash* CSplash::Create(const QString& picturePath, int displayMs)
{
    QPixmap picture;
    if (picturePath.isEmpty() || !picture.load(picturePath)) {
        return nullptr;
    }
    auto* splash = new CSplash(picture);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    splash->repaint();
    QTimer::singleShot(displayMs, splash, &QWidget::close);
    return splash;
}

void CSplash::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    close();
}

void CSplash::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    close();
}
