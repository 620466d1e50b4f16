/*
 * Builds the about box as a grid, with the information icon on the left, the version line, the
 * maker line and two link labels on the right, and an OK button below. Every translated text is
 * set in Retranslate, which the constructor calls last and changeEvent calls again on each
 * language change, so the labels follow the current translator.
 */
#include "filler/shell/about_dialog.h"

#include "filler/shell/main_frame.h"
#include "filler/shell/static_link.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

QString AboutVersionLine()
{
    // The third argument is an empty string, so the pattern puts two blanks between the version
    // and "Build N".
    const QString build = QCoreApplication::translate("CAboutDlg", "Build %1").arg(QLatin1String(kProductBuild));
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QLatin1String(kProductName), QLatin1String(kProductVersion), QString(), build);
}

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    auto* layout = new QGridLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    // Spanning rows 0 to 3 keeps the picture beside all four text rows.
    layout->addWidget(picture, 0, 0, 4, 1, Qt::AlignTop);

    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("VersionLine"));
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_version, 0, 1);
    m_maker = new QLabel(this);
    layout->addWidget(m_maker, 1, 1);

    // A link whose text is empty gets no address and stays a plain label.
    const auto makeLink = [this](const QString& text) {
        auto* link = new CStaticLink(text, text, this);
        // Empty text leaves nothing to open, so the label takes no focus and keeps the default
        // cursor.
        if (text.isEmpty()) {
            link->setFocusPolicy(Qt::NoFocus);
            link->unsetCursor();
        }
        return link;
    };
    m_webLink = makeLink(QLatin1String(kMakerWebAddress));
    layout->addWidget(m_webLink, 2, 1);
    m_extraLink = makeLink(QString());
    layout->addWidget(m_extraLink, 3, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons, 4, 0, 1, 2);
    // The dialog's size follows its contents, so the window resizes when translated texts change
    // length.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setFocus();
    Retranslate();
}

void CAboutDlg::Retranslate()
{
    setWindowTitle(tr("About %1").arg(QLatin1String(kProductName)));
    m_version->setText(AboutVersionLine());
    m_maker->setText(tr("Copyright Orvane. All rights reserved."));
}

void CAboutDlg::changeEvent(QEvent* event)
{
    // The texts are redone first, and the base class still handles the event afterwards.
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}
