// The splash window: a picture in the middle of the screen while the
// program starts, closed after its display time or at the first key press
// or mouse click on it, or as soon as the page it waits for has been
// painted: it never hides a page that is ready. It deletes itself when it
// closes.
#pragma once

#include <QObject>
#include <QSplashScreen>
#include <QString>

#include <functional>

// Calls `then` once, from the event loop, after the page widget (a scroll
// area: its viewport) has painted for the first time; nothing when context
// goes first.
void OnFirstPaint(QWidget* page, QObject* context, std::function<void()> then);

class CSplash : public QSplashScreen {
    Q_OBJECT

public:
    // The picture's file name in the data folder (a ready picture,
    // ready_image.h, made from data/splash.png) and the display time.
    static constexpr char kPictureName[] = "splash.pixels";
    static constexpr int kDisplayMilliseconds = 1500;

    // Shows the ready picture at path for displayMs milliseconds; null (and
    // no window) when it cannot be read.
    static CSplash* Create(const QString& picturePath, int displayMs = kDisplayMilliseconds);

    // Closes the splash once the page widget (a scroll area: its viewport)
    // has painted, when that comes before the display time.
    void CloseOnFirstPaint(QWidget* page);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit CSplash(const QPixmap& picture);

    bool m_waitsForPage = false;
};
