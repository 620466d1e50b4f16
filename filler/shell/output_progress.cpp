#include "filler/shell/output_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

COutputProgressDialog::COutputProgressDialog(const QString& text, QWidget* owner)
    : m_dialog(std::make_unique<QProgressDialog>(owner))
{
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setWindowTitle(QCoreApplication::applicationName());
    // A busy bar: it turns while the event loop runs between the pages,
    // without the nested event processing a modal dialog's setValue does.
    m_dialog->setRange(0, 0);
    m_dialog->setMinimumDuration(0);
    m_dialog->setAutoReset(false);
    m_dialog->setAutoClose(false);
    m_dialog->setLabelText(text);
    QObject::connect(m_dialog.get(), &QProgressDialog::canceled, m_dialog.get(), [this] { m_cancelled = true; });
    QObject::connect(m_dialog.get(), &QDialog::rejected, m_dialog.get(), [this] { m_cancelled = true; });
    m_dialog->show();
}

COutputProgressDialog::~COutputProgressDialog() = default;

void COutputProgressDialog::SetText(const QString& text)
{
    m_dialog->setLabelText(text);
}

bool COutputProgressDialog::WasCancelled()
{
    return m_cancelled || m_dialog->wasCanceled();
}
