// A label that behaves as a link: blue and underlined, with a hand cursor;
// a click, Enter or Space opens its address through the link opener, after
// which it turns purple. Only http and https addresses are opened; a
// refused or failed open beeps (openFailed) and leaves the link blue.
#pragma once

#include <QLabel>
#include <QUrl>

#include <functional>

class CStaticLink : public QLabel {
    Q_OBJECT

public:
    // Opens an address; true when it was opened.
    using Opener = std::function<bool(const QUrl&)>;

    static constexpr QRgb kUnvisitedColour = 0x0000FF;
    static constexpr QRgb kVisitedColour = 0x800080;

    // link: the address; when empty, the label's own text is the address.
    explicit CStaticLink(const QString& text, const QString& link = QString(), QWidget* parent = nullptr);

    // The opener; the program's is the desktop's URL handler.
    void SetOpener(Opener opener) { m_opener = std::move(opener); }
    static Opener DesktopOpener();

    const QString& GetLink() const { return m_link; }
    QColor GetTextColour() const { return m_colour; }

    // Opens the link as a click does; true when it was opened.
    bool OpenLink();

signals:
    void openFailed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetTextColour(const QColor& colour);

    QString m_link;
    QColor m_colour;
    Opener m_opener;
};
