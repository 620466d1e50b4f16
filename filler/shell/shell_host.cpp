#include "filler/shell/shell_host.h"

#include "filler/document/encryptor.h"
#include "filler/shell/main_frame.h"
#include "filler/shell/settings.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QStatusBar>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcScript, "tessilo.script", QtWarningMsg)

// How long a script problem stays in the status bar.
constexpr int kScriptProblemShownMs = 15000;

} // namespace

MessageAnswer CMessageBoxSink::ShowMessage(const UserMessage& message)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(ProductTitle());
    box.setText(message.text);
    switch (message.icon) {
    case MessageIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MessageIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MessageIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MessageIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case MessageIcon::None:
        break;
    }
    switch (message.buttons) {
    case MessageButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case MessageButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MessageButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MessageButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Yes:
        return MessageAnswer::Yes;
    case QMessageBox::No:
        return MessageAnswer::No;
    case QMessageBox::Cancel:
        return MessageAnswer::Cancel;
    default:
        // Closing a box without Cancel answers with its first button.
        return message.buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    }
}

CShellHost::CShellHost(CShellSettings& settings, IMessageSink& sink)
    : m_settings(settings)
    , m_sink(sink)
{
}

int CShellHost::GetScreenDpiX() const
{
    return m_frame ? m_frame->GetScreenDpiX() : 96;
}

QDateTime CShellHost::CurrentDateTime() const
{
    return QDateTime::currentDateTime();
}

void CShellHost::SetWaitCursor(bool wait)
{
    if (wait) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++m_waitCursors;
    } else if (m_waitCursors > 0) {
        QApplication::restoreOverrideCursor();
        --m_waitCursors;
    }
}

std::optional<QString> CShellHost::AskPassword(const PasswordDialogOptions& options)
{
    CEncryptionPassword rules(*this, options);
    QDialog dialog(m_frame);
    dialog.setWindowTitle(ProductTitle());
    auto* layout = new QVBoxLayout(&dialog);
    auto* prompt = new QLabel(rules.PromptText(), &dialog);
    auto* edit = new QLineEdit(&dialog);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(CEncryptionPassword::kMaxLength);
    prompt->setBuddy(edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // OK closes the dialog only for a text the rules accept; they say why
    // they refuse one.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (rules.TryAccept(edit->text())) {
            dialog.accept();
        }
    });
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return rules.Password();
}

QVariant CShellHost::ReadSetting(const QString& key, const QVariant& defaultValue)
{
    return m_settings.Value(key, defaultValue);
}

QString CShellHost::SchemaFolder()
{
    return DataFolder() + QStringLiteral("/schemas");
}

void CShellHost::SetServerForm(int flag)
{
    if (m_frame) {
        m_frame->SetServerForm(flag);
    }
}

void CShellHost::ReportScriptProblem(const ScriptProblem& problem)
{
    const QString text = DescribeScriptProblem(problem);
    qCWarning(lcScript).noquote() << text;
    if (m_frame) {
        m_frame->statusBar()->showMessage(text, kScriptProblemShownMs);
    }
}
