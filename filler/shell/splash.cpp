/*
 * Shows a splash picture centred on the primary screen and closes it after a timer, on a click or
 * key press, or once a watched page first paints. Create reads the ready picture, centres and
 * paints the window at once, and arms a single-shot close. OnFirstPaint puts a one-time event
 * filter on the page that queues the callback on the context's event loop; CloseOnFirstPaint uses
 * the splash as that context.
 */
#include "filler/shell/splash.h"
#include "filler/shell/ready_image.h"

#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTimer>

CSplash::CSplash(const QPixmap& picture)
    : QSplashScreen(picture, Qt::WindowStaysOnTopHint)
{
    // Every close path therefore also deletes the splash, so the pointer Create returns is invalid
    // once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("Splash"));
}

CSplash* CSplash::Create(const QString& picturePath, int displayMs)
{
    // A ready picture: reading it decodes nothing and loads no image reader.
    const QImage picture = readyimage::Read(picturePath);
    if (picture.isNull()) {
        return nullptr;
    }
    auto* splash = new CSplash(QPixmap::fromImage(picture));
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
    splash->show();
    // Paints now, before start-up returns to the event loop.
    splash->repaint();
    QTimer::singleShot(displayMs, splash, &QWidget::close);
    return splash;
}

namespace {

// Watches one widget for its first paint; goes with the widget or the
// context, or once it has called.
class CFirstPaintWatch : public QObject {
public:
    // Parented to the page, so the watch is deleted with it.
    CFirstPaintWatch(QWidget* page, QObject* context, std::function<void()> then)
        : QObject(page)
        , m_context(context)
        , m_then(std::move(then))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            m_done = true;
            watched->removeEventFilter(this);
            // After the paint has reached the screen.
            if (m_context) {
                // A zero-time timer runs the callback after the current paint; `then` is copied
                // because deleteLater removes this object.
                QTimer::singleShot(0, m_context.data(), [then = m_then] { then(); });
            }
            deleteLater();
        }
        // False lets the paint still reach the widget.
        return false;
    }

private:
    QPointer<QObject> m_context;
    std::function<void()> m_then;
    bool m_done = false;
};

} // namespace

void OnFirstPaint(QWidget* page, QObject* context, std::function<void()> then)
{
    // A scroll area paints through its viewport, so paint events arrive there.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(page)) {
        page = area->viewport();
    }
    if (page && context) {
        new CFirstPaintWatch(page, context, std::move(then));
    }
}

void CSplash::CloseOnFirstPaint(QWidget* page)
{
    // A second call adds no second watch.
    if (m_waitsForPage) {
        return;
    }
    m_waitsForPage = true;
    OnFirstPaint(page, this, [this] { close(); });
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
