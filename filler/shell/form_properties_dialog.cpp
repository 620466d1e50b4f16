#include "filler/shell/form_properties_dialog.h"

#include "filler/model/form.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

} // namespace

CFormPropertiesDlg::CFormPropertiesDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FormPropertiesDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    for (int i = 0; i < kFieldCount; ++i) {
        m_values[i] = new QLabel(this);
        m_values[i]->setObjectName(QStringLiteral("Field%1").arg(i));
        m_values[i]->setWordWrap(i == kDescription);
        m_values[i]->setTextFormat(Qt::PlainText);
        m_values[i]->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        m_values[i]->setMinimumWidth(300);
        m_labels[i] = new QLabel(this);
        m_labels[i]->setBuddy(m_values[i]);
        fields->addRow(m_labels[i], m_values[i]);
    }
    layout->addLayout(fields);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Retranslate();
}

void CFormPropertiesDlg::SetForm(const CForm* form)
{
    for (QLabel* value : m_values) {
        value->clear();
    }
    if (!form) {
        return;
    }
    m_values[kFormId]->setText(form->GetNameText());
    m_values[kTitle]->setText(form->GetTitle());
    m_values[kAuthor]->setText(form->GetAuthor());
    m_values[kVersion]->setText(form->GetVersion());
    m_values[kDescription]->setText(form->GetDescription());
    m_values[kKeywords]->setText(form->GetKeywords().join(QStringLiteral(", ")));
}

QString CFormPropertiesDlg::GetFieldText(Field field) const
{
    return m_values[field]->text();
}

void CFormPropertiesDlg::Retranslate()
{
    setWindowTitle(tr("Form Properties"));
    for (int i = 0; i < kFieldCount; ++i) {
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
