/*
 * Builds the program's Qt file dialog with one extra check box, and converts string-table filters
 * into Qt's filter form. The constructor sets up the dialog, adds the box as a new full-width row
 * of the dialog's grid, and keeps m_password in step with the box through its toggled signal.
 * SetPassword sets the box and the flag together. DoModal runs the dialog and reports success only
 * when a file was selected. keyPressEvent turns a bare F1 into a What's This pop-up for the
 * focused control.
 */
#include "filler/widgets/file_dialog_x.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QWhatsThis>

// Reads the parts as text and pattern pairs, drops an odd last part, and stops at the first pair
// with both halves empty. Example: "Images|*.png;*.jpg||" splits into Images, *.png;*.jpg, "", ""
// and gives "Images (*.png *.jpg)". An empty input splits into a single part, so no pair is read
// and the result is empty.
QString QtFileFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& text = parts.at(i);
        const QString& patterns = parts.at(i + 1);
        if (text.isEmpty() && patterns.isEmpty()) {
            break;
        }
        // Qt separates patterns with spaces, the string table with semicolons.
        const QString qtPatterns = QString(patterns).replace(u';', u' ');
        // A text that already contains "(" is kept as it stands, so its pattern is not written
        // twice.
        filters.append(text.contains(u'(') ? text : QStringLiteral("%1 (%2)").arg(text, qtPatterns));
    }
    return filters.join(QStringLiteral(";;"));
}

CFileDialogX::CFileDialogX(
    bool save, const QString& defaultExtension, const QString& fileName, const QStringList& filters, QWidget* parent)
    : QFileDialog(parent)
{
    // The box is placed through layout() below, which relies on Qt's widget-based dialog rather
    // than the desktop's.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    setDefaultSuffix(defaultExtension);
    setNameFilters(filters);
    if (!fileName.isEmpty()) {
        selectFile(fileName);
    }
    m_passwordBox = new QCheckBox(tr("Enable &password"), this);
    m_passwordBox->setObjectName(QStringLiteral("EnablePassword"));
    const QString help = tr("Protects the saved file with a password: you are asked for it after you confirm the "
                            "file name, and the file opens only with it.");
    m_passwordBox->setWhatsThis(help);
    m_passwordBox->setToolTip(help);
    // With a grid layout, the box takes a new last row spanning every column. With any other
    // layout it is created but not placed.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        grid->addWidget(m_passwordBox, grid->rowCount(), 0, 1, grid->columnCount());
    }
    // setChecked from code emits toggled as well, so the flag follows every change of state.
    connect(m_passwordBox, &QCheckBox::toggled, this, [this](bool on) { m_password = on; });
}

void CFileDialogX::SetPassword(bool on)
{
    m_passwordBox->setChecked(on);
    // Set directly too, because toggled is not emitted when the box already had that state.
    m_password = on;
}

bool CFileDialogX::DoModal()
{
    // A dialog confirmed with no selected file counts as not confirmed.
    return exec() == QDialog::Accepted && !selectedFiles().isEmpty();
}

void CFileDialogX::keyPressEvent(QKeyEvent* event)
{
    // F1 with any modifier goes on to QFileDialog.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        QWidget* focus = focusWidget();
        if (focus && !focus->whatsThis().isEmpty()) {
            // The pop-up appears at the centre of the focused control, in screen coordinates.
            QWhatsThis::showText(focus->mapToGlobal(focus->rect().center()), focus->whatsThis(), focus);
        }
        // The request counts as answered either way.
        event->accept();
        return;
    }
    QFileDialog::keyPressEvent(event);
}
