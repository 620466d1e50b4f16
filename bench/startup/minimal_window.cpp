// The reference of the start-up benchmark: the least a Qt program does to
// show a page, a window with an 800 x 1100 image, ending once it has been
// painted.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

namespace {

class Page : public QLabel {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }

private:
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImage image(800, 1100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.drawRect(40, 40, 720, 1020);
        painter.drawText(60, 80, QStringLiteral("Application for leave"));
    }
    Page page;
    page.setPixmap(QPixmap::fromImage(image));
    page.show();
    return QApplication::exec();
}
