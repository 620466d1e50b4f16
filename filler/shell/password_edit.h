// The line edit of the program's password dialog.
//
// A reader learns of a password field what a password field of the desktop
// tells: how many characters it holds, never which. Its text is told as
// masking characters, and the changes of its text reach the accessibility
// bus as masking characters of the same count (the line edit itself would
// send each typed character as it is).
#pragma once

#include <QLineEdit>

class CPasswordEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit CPasswordEdit(QWidget* parent = nullptr);

    // The character a reader is given for each character of the password.
    static constexpr char16_t kMaskCharacter = u'\u25CF';
};

// Puts in place what masks the password edits' texts for readers; the
// program calls it as it starts, before any other handler of accessibility
// events, and each password edit makes sure of it.
void InstallPasswordEditAccessibility();
// Whether it is in place in this process.
bool PasswordEditAccessibilityInstalled();
