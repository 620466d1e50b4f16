/*
 * Builds the read-only dialog that lists a form's id and info as selectable labels in a form
 * layout inside a scroll area, and fills them from a CForm on request. The constructor makes the
 * widgets, Retranslate gives the title and labels their texts and runs again on each language
 * change, and SetForm replaces all values each time it is called. CFieldsArea sizes the scroll
 * area so that the dialog stays within a small screen.
 */
#include "filler/shell/form_properties_dialog.h"

#include "filler/model/form.h"
#include "filler/model/string_table.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// clang-format off
const char* const kFieldLabels[] = {
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Form id:"),
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Title:"),
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Author:"),
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Version:"),
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Description:"),
    QT_TRANSLATE_NOOP("CFormPropertiesDlg", "&Keywords:"),
};
// clang-format on

// The fields' area: as tall as the fields, but no taller than two thirds
// of the screen's room, so that the dialog with its button fits a small
// screen (768 pixels and less); the rest scrolls.
class CFieldsArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        // The frame is counted on both sides, and room for a vertical scroll bar is always
        // reserved, so a bar that appears does not squeeze the fields.
        const int frame = 2 * frameWidth();
        const int barWidth = verticalScrollBar()->sizeHint().width();
        QSize hint(frame + barWidth, frame);
        if (const QWidget* fields = widget()) {
            const QSize wanted = fields->sizeHint();
            // Wrapping labels make the page's height depend on its width, so heightForWidth gives
            // the height at the wanted width rather than the unwrapped one.
            hint += QSize(
                wanted.width(), fields->hasHeightForWidth() ? fields->heightForWidth(wanted.width()) : wanted.height());
        }
        if (const QScreen* where = screen()) {
            // For example, with 600 pixels of available height the cap is 400, so fields that want
            // 900 pixels get a 400-pixel area and scroll.
            hint.setHeight(std::min(hint.height(), where->availableGeometry().height() * 2 / 3));
        }
        return hint;
    }
};

} // namespace

CFormPropertiesDlg::CFormPropertiesDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPropertiesDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* area = new CFieldsArea(this);
    area->setObjectName(QStringLiteral("Fields"));
    area->setFrameShape(QFrame::NoFrame);
    // A resizable widget makes the page follow the area's width, which is the width the wrapping
    // labels wrap to.
    area->setWidgetResizable(true);
    auto* page = new QWidget(area);
    auto* fields = new QFormLayout(page);
    fields->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kFieldCount; ++i) {
        m_values[i] = new QLabel(page);
        m_values[i]->setObjectName(QStringLiteral("Field%1").arg(i));
        // Long texts (a description, many keywords) wrap within the
        // dialog's width.
        m_values[i]->setWordWrap(i == kDescription || i == kKeywords);
        // Plain text keeps any markup in a form's text from being rendered.
        m_values[i]->setTextFormat(Qt::PlainText);
        m_values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_values[i]->setMinimumWidth(300);
        m_labels[i] = new QLabel(page);
        // The buddy lets the label's & mnemonic move focus to its value.
        m_labels[i]->setBuddy(m_values[i]);
        fields->addRow(m_labels[i], m_values[i]);
    }
    area->setWidget(page);
    layout->addWidget(area);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The labels and title stay empty until here, where Retranslate sets them.
    Retranslate();
}

void CFormPropertiesDlg::SetForm(const CForm* form)
{
    // Clearing first leaves every field empty when form is null.
    for (QLabel* value : m_values) {
        value->clear();
    }
    if (!form) {
        return;
    }
    // Each field shows what a message carries of the form's text.
    const std::pair<Field, QString> fields[] = {{kFormId, form->GetNameText()}, {kTitle, form->GetTitle()},
        {kAuthor, form->GetAuthor()}, {kVersion, form->GetVersion()}, {kDescription, form->GetDescription()},
        {kKeywords, form->GetKeywords().join(QStringLiteral(", "))}};
    for (const auto& [field, text] : fields) {
        // The Field values index m_values directly, so each text lands in the row the constructor
        // made for that index.
        m_values[field]->setText(CutForMessage(text));
    }
}

QString CFormPropertiesDlg::GetFieldText(Field field) const
{
    return m_values[field]->text();
}

void CFormPropertiesDlg::Retranslate()
{
    setWindowTitle(tr("Form Properties"));
    for (int i = 0; i < kFieldCount; ++i) {
        // kFieldLabels is indexed by Field, so its order must follow the enum; its
        // QT_TRANSLATE_NOOP context matches the class's tr context.
        m_labels[i]->setText(tr(kFieldLabels[i]));
    }
}

void CFormPropertiesDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        Retranslate();
    }
    QDialog::changeEvent(event);
}
