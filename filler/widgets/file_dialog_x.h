// The program's save dialog for packages and exported data: Qt's own file
// dialog (not the desktop's, so that it can carry a control of ours) with one
// check box, "Enable &password", below its standard controls. The owner reads
// the password flag after the dialog was confirmed: a ticked box asks for the
// package to be saved encrypted with a password of the user's.
#pragma once

#include <QFileDialog>

class QCheckBox;

// A file dialog's filter as the string table writes it,
// "text|pattern|text|pattern||", as Qt writes it: "text (pattern);;text
// (pattern)". A text that names its pattern already ("PNG File(*.png)")
// keeps it.
QString QtFileFilter(const QString& filter);

class CFileDialogX : public QFileDialog {
    Q_OBJECT
public:
    // save: a save dialog that asks before it overwrites; else an open
    // dialog. filters are Qt's name filters ("Packages (*.pxtp)").
    CFileDialogX(bool save, const QString& defaultExtension, const QString& fileName, const QStringList& filters,
        QWidget* parent = nullptr);

    // Runs the dialog; true when the user confirmed a file.
    bool DoModal();

    // The state of the check box at its last change; false in a new dialog
    // unless the owner set it first.
    bool m_password = false;
    void SetPassword(bool on);

    QCheckBox* PasswordBox() const { return m_passwordBox; }

protected:
    // F1 shows the help text of the control that has the focus as a pop-up;
    // on a control without one it shows nothing.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCheckBox* m_passwordBox = nullptr;
};
