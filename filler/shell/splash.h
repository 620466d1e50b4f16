// The splash window: a picture in the middle of the screen while the
// program starts, closed after its display time or at the first key press
// or mouse click on it. It deletes itself when it closes.
#pragma once

#include <QSplashScreen>
#include <QString>

class CSplash : public QSplashScreen {
    Q_OBJECT

public:
    // The picture's file name in the data folder and the display time.
    static constexpr char kPictureName[] = "splash.png";
    static constexpr int kDisplayMilliseconds = 1500;

    // Shows the picture at path for displayMs milliseconds; null (and no
    // window) when the picture cannot be loaded.
    static CSplash* Create(const QString& picturePath, int displayMs = kDisplayMilliseconds);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    explicit CSplash(const QPixmap& picture);
};
