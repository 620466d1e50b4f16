/*
 * Builds the settings sheet's two pages, one for the proxy used for uploads and one for the
 * highlight colours, on top of CShellSettings. Each page loads its values when built, marks itself
 * modified whenever the user changes a control, and in OnApply checks, writes and syncs its
 * values, then clears the mark. The sheet follows each page's modifiedChanged signal to enable
 * Apply. Apply and OK run OnApply only on modified pages and stop at the first page that refuses,
 * showing its tab. All colour boxes share one chooser that SetChooser can replace; while it is
 * empty they use QColorDialog.
 */
#include "filler/shell/settings_sheet.h"

#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "platform/text/number.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QColor ToQColor(COLORREF colour)
{
    // Takes the red, green and blue channels out of the COLORREF; no alpha is carried.
    return QColor(pgdi::GetRValue(colour), pgdi::GetGValue(colour), pgdi::GetBValue(colour));
}

COLORREF ToColorRef(const QColor& colour)
{
    // Drops the alpha channel, so ChooseColour compares only the red, green and blue channels.
    return MakeColorRef(colour.red(), colour.green(), colour.blue());
}

CColorBox::Chooser& ColourChooser()
{
    // One chooser for every colour box in the process; left empty, it makes ChooseColour open
    // QColorDialog.
    static CColorBox::Chooser chooser;
    return chooser;
}

// clang-format off
const char* const kColourLabels[] = {
    QT_TRANSLATE_NOOP("CColorSettings", "Mandatory Fields Highlight Color"),
    QT_TRANSLATE_NOOP("CColorSettings", "Fields Highlight Color"),
    QT_TRANSLATE_NOOP("CColorSettings", "Fields On Error Color"),
    QT_TRANSLATE_NOOP("CColorSettings", "Border Hover Color"),
};
// clang-format on

} // namespace

// --- Pages ---

void CConfigPage::SetModified(bool modified)
{
    // Emits only on a real change, so the sheet updates its Apply button once per change of state.
    if (m_modified != modified) {
        m_modified = modified;
        emit modifiedChanged(modified);
    }
}

CConfigUpload::CConfigUpload(CShellSettings& settings, IMessageSink& messages, QWidget* parent)
    : CConfigPage(parent)
    , m_settings(settings)
    , m_messages(messages)
    , m_useProxy(new QCheckBox(this))
    , m_serverLabel(new QLabel(this))
    , m_portLabel(new QLabel(this))
    , m_server(new QLineEdit(this))
    , m_port(new QLineEdit(this))
{
    setObjectName(QStringLiteral("UploadPage"));
    m_server->setMaxLength(kMaxServerLength);
    // The validator lets through 0 and partial text, so OnApply checks the port again.
    m_port->setValidator(new QIntValidator(0, kMaxPort, m_port));
    m_port->setMaxLength(5);
    // The buddies let the labels' mnemonics (&name, &port) move the focus to their edit fields.
    m_serverLabel->setBuddy(m_server);
    m_portLabel->setBuddy(m_port);

    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("ProxyGroup"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_useProxy, 0, 0, 1, 2);
    grid->addWidget(m_serverLabel, 1, 0);
    grid->addWidget(m_server, 1, 1);
    grid->addWidget(m_portLabel, 2, 0);
    grid->addWidget(m_port, 2, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch();

    // clicked and textEdited fire only on user input, so LoadSettings' setChecked and setText do
    // not mark the page modified.
    connect(m_useProxy, &QCheckBox::clicked, this, &CConfigUpload::OnProxyCheck);
    connect(m_server, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_port, &QLineEdit::textEdited, this, [this] { SetModified(); });
    Retranslate();
    LoadSettings();
}

void CConfigUpload::LoadSettings()
{
    m_upload = m_settings.ReadUpload();
    m_useProxy->setChecked(m_upload.useProxy);
    m_server->setText(m_upload.proxyServer);
    // Shows the stored port in decimal, or 0 when the proxy is off, because ReadUpload then leaves
    // the default.
    m_port->setText(QString::fromStdString(ptext::FormatInt(m_upload.proxyPort)));
    EnableProxyControls();
    SetModified(false);
}

void CConfigUpload::EnableProxyControls()
{
    const bool on = m_useProxy->isChecked();
    // All four controls follow the check box, enabled only while the proxy is on.
    for (QWidget* widget : {static_cast<QWidget*>(m_serverLabel), static_cast<QWidget*>(m_portLabel),
             static_cast<QWidget*>(m_server), static_cast<QWidget*>(m_port)}) {
        widget->setEnabled(on);
    }
}

void CConfigUpload::OnProxyCheck()
{
    EnableProxyControls();
    SetModified();
}

bool CConfigUpload::OnApply()
{
    const bool useProxy = m_useProxy->isChecked();
    // The name is trimmed before it is checked and stored, so a name of spaces alone counts as
    // empty.
    const QString server = m_server->text().trimmed();
    if (useProxy) {
        bool isNumber = false;
        const int port = m_port->text().trimmed().toInt(&isNumber);
        if (server.isEmpty()) {
            m_messages.Show(IDS_PROXY_NAME_EMPTY, {}, MessageIcon::Warning);
            m_server->setFocus();
            return false;
        }
        // The checks run in order: an empty name first, then a port of exactly 0 with its own
        // message, then the range message. For example "00" gives the zero message, while "" or
        // "70000" gives the range message.
        if (isNumber && port == 0) {
            m_messages.Show(IDS_PROXY_PORT_ZERO, {}, MessageIcon::Warning);
            m_port->setFocus();
            return false;
        }
        if (!isNumber || port < 1 || port > kMaxPort) {
            UserMessage message;
            message.text = tr("Please enter an integer between 1 and %1.")
                               .arg(QString::fromStdString(ptext::FormatInt(kMaxPort)));
            message.icon = MessageIcon::Warning;
            m_messages.ShowMessage(message);
            m_port->setFocus();
            // On failure the page stays modified, so Apply stays enabled and the sheet does not
            // close.
            return false;
        }
        m_upload = {true, server, port};
    } else {
        // With the proxy off only the switch is stored: the server and port
        // stay for the day it is turned on again.
        m_upload = {false, QString(), 0};
    }
    m_settings.WriteUpload(m_upload);
    // Flushed right away, so the file holds the new values before the sheet closes.
    m_settings.Sync();
    SetModified(false);
    return true;
}

void CConfigUpload::Retranslate()
{
    m_useProxy->setText(tr("&Connect through proxy"));
    m_serverLabel->setText(tr("Proxy server &name:"));
    m_portLabel->setText(tr("Proxy server &port:"));
    // No member holds the group, so it is found by the object name set in the constructor.
    if (auto* group = findChild<QGroupBox*>(QStringLiteral("ProxyGroup"))) {
        group->setTitle(tr("Proxy"));
    }
    m_useProxy->setWhatsThis(tr("Upload the form packages through a proxy server."));
    m_server->setWhatsThis(tr("The name or address of the proxy server."));
    m_port->setWhatsThis(tr("The port of the proxy server, from 1 to 65535."));
}

// --- Colour box ---

CColorBox::CColorBox(QWidget* parent)
    : QPushButton(parent)
{
    setMinimumSize(60, 24);
    connect(this, &QPushButton::clicked, this, [this] {
        // A click opens the chooser only while m_clickable is set.
        if (m_clickable) {
            ChooseColour();
        }
    });
}

void CColorBox::SetColour(COLORREF colour)
{
    m_colour = colour;
    update();
}

void CColorBox::SetColourAndOwner(CConfigPage* owner, COLORREF colour)
{
    // The owner is marked modified when the user picks a different colour; with a null owner no
    // page is marked.
    m_owner = owner;
    SetColour(colour);
}

void CColorBox::SetChooser(Chooser chooser)
{
    ColourChooser() = std::move(chooser);
}

bool CColorBox::ChooseColour()
{
    std::optional<QColor> chosen;
    // A chooser that has been set replaces the dialog; it may return no colour to mean cancel.
    if (const Chooser& chooser = ColourChooser()) {
        chosen = chooser(ToQColor(m_colour), this);
    } else {
        const QColor colour = QColorDialog::getColor(ToQColor(m_colour), this);
        if (colour.isValid()) {
            chosen = colour;
        }
    }
    // A cancel, an invalid colour or the same RGB as before changes nothing and marks nothing;
    // picking the current red 255 again returns false.
    if (!chosen || !chosen->isValid() || ToColorRef(*chosen) == m_colour) {
        return false;
    }
    if (m_owner) {
        m_owner->SetModified();
    }
    SetColour(ToColorRef(*chosen));
    return true;
}

void CColorBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const QColor face = palette().color(QPalette::Button);
    const QRect r = rect();
    // The ring around the frame, and the focus rectangle on it.
    painter.fillRect(r, face);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r;
        focus.backgroundColor = face;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    // The push-button frame, pushed while pressed.
    QStyleOptionButton button;
    button.initFrom(this);
    // Frame at 3 pixels in and colour at 5 pixels in: a 60 by 24 box gets a 54 by 18 frame at
    // (3,3) and a 50 by 14 colour at (5,5).
    button.rect = r.adjusted(3, 3, -3, -3);
    // The focus state is cleared from the frame because focus is already drawn on the outer ring.
    button.state &= ~QStyle::State_HasFocus;
    if (isDown()) {
        button.state |= QStyle::State_Sunken;
    } else {
        button.state |= QStyle::State_Raised;
    }
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, button);
    // The colour inside; a disabled box lays a checkerboard of the face
    // colour over it.
    const QRect inside = r.adjusted(5, 5, -5, -5);
    painter.fillRect(inside, ToQColor(m_colour));
    if (!isEnabled()) {
        QImage checker(2, 2, QImage::Format_ARGB32);
        checker.fill(Qt::transparent);
        checker.setPixelColor(0, 0, face);
        checker.setPixelColor(1, 1, face);
        QBrush brush(checker);
        // The 2 by 2 checker puts the face colour on every other pixel, and the shift by parity
        // puts a face pixel on the inner area's top-left corner. With the inner area at (5,5), a
        // shift of 1 maps pixel 5 onto pattern column 0.
        brush.setTransform(QTransform::fromTranslate(inside.x() % 2, inside.y() % 2));
        painter.fillRect(inside, brush);
    }
}

// --- Colour page ---

CColorSettings::CColorSettings(CShellSettings& settings, QWidget* parent)
    : CConfigPage(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("ColourPage"));
    auto* grid = new QGridLayout(this);
    // Box i matches kColourLabels[i] and the field order that LoadColours and GetColours use.
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new CColorBox(this);
        m_boxes[i]->setObjectName(QStringLiteral("ColourBox%1").arg(i));
        m_labels[i] = new QLabel(this);
        m_labels[i]->setBuddy(m_boxes[i]);
        grid->addWidget(m_boxes[i], i, 0);
        grid->addWidget(m_labels[i], i, 1);
    }
    grid->setColumnStretch(1, 1);
    // The stretch row below the four rows keeps them at the top.
    grid->setRowStretch(4, 1);
    Retranslate();
    LoadColours();
}

void CColorSettings::LoadColours()
{
    const HighlightColours colours = m_settings.ReadColours();
    const COLORREF values[]
        = {colours.mandatoryField, colours.highlightField, colours.errorCondition, colours.borderHover};
    for (int i = 0; i < 4; ++i) {
        // SetColourAndOwner does not mark the page, so the explicit reset below leaves it
        // unmodified.
        m_boxes[i]->SetColourAndOwner(this, values[i]);
    }
    SetModified(false);
}

HighlightColours CColorSettings::GetColours() const
{
    HighlightColours colours;
    colours.mandatoryField = m_boxes[0]->GetColour();
    colours.highlightField = m_boxes[1]->GetColour();
    colours.errorCondition = m_boxes[2]->GetColour();
    colours.borderHover = m_boxes[3]->GetColour();
    return colours;
}

bool CColorSettings::OnApply()
{
    // All four colours go to WriteColours; its Put skips the ones that did not change.
    m_settings.WriteColours(GetColours());
    m_settings.Sync();
    SetModified(false);
    // Called after the save and sync, so the listener reads the new colours.
    if (onApplied) {
        onApplied();
    }
    return true;
}

void CColorSettings::Retranslate()
{
    for (int i = 0; i < 4; ++i) {
        m_labels[i]->setText(tr(kColourLabels[i]));
        m_boxes[i]->setAccessibleName(tr(kColourLabels[i]));
        m_boxes[i]->setWhatsThis(tr("Click to choose the colour."));
    }
}

// --- Sheet ---

CConfigurationDlg::CConfigurationDlg(CShellSettings& settings, IMessageSink& messages, QWidget* parent)
    : CPropSheetEx(LoadString(IDS_SETTINGS_CAPTION), parent, 0)
    , m_upload(new CConfigUpload(settings, messages))
    , m_colours(new CColorSettings(settings))
{
    setObjectName(QStringLiteral("SettingsSheet"));
    setWindowFlag(Qt::WindowContextHelpButtonHint);
    // The tab texts start empty and are set in Retranslate.
    AddPage(m_upload, QString());
    AddPage(m_colours, QString());
    connect(GetApplyButton(), &QPushButton::clicked, this, &CConfigurationDlg::Apply);
    for (CConfigPage* page : {static_cast<CConfigPage*>(m_upload), static_cast<CConfigPage*>(m_colours)}) {
        connect(page, &CConfigPage::modifiedChanged, this, &CConfigurationDlg::UpdateApplyButton);
    }
    // The pages load unmodified, so Apply starts disabled.
    UpdateApplyButton();
    Retranslate();
}

QPushButton* CConfigurationDlg::GetApplyButton() const
{
    return ApplyButton();
}

void CConfigurationDlg::UpdateApplyButton()
{
    GetApplyButton()->setEnabled(m_upload->IsModified() || m_colours->IsModified());
}

bool CConfigurationDlg::Apply()
{
    for (CConfigPage* page : {static_cast<CConfigPage*>(m_upload), static_cast<CConfigPage*>(m_colours)}) {
        // Pages are tried in order, upload first. A modified page that refuses stops the loop,
        // leaves the later pages unwritten and brings its own tab forward.
        if (page->IsModified() && !page->OnApply()) {
            Tabs()->setCurrentWidget(page);
            return false;
        }
    }
    return true;
}

void CConfigurationDlg::accept()
{
    if (Apply()) {
        // OK closes the sheet only when every modified page applied.
        QDialog::accept();
    }
}

void CConfigurationDlg::Retranslate()
{
    setWindowTitle(LoadString(IDS_SETTINGS_CAPTION));
    // Tab indices 0 and 1 follow the order of the AddPage calls.
    Tabs()->setTabText(0, tr("Upload Configurations"));
    Tabs()->setTabText(1, tr("Background Colors"));
    m_upload->Retranslate();
    m_colours->Retranslate();
}

void CConfigurationDlg::changeEvent(QEvent* event)
{
    // A language change renews all texts before the base class handles the event.
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    CPropSheetEx::changeEvent(event);
}
