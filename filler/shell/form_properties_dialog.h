// The read-only Form Properties dialog: the open form's id and the title,
// author, version, description and keywords of its info, with a single
// Close button.
#pragma once

#include <QDialog>

class CForm;
class QLabel;

class CFormPropertiesDlg : public QDialog {
    Q_OBJECT

public:
    // The fields in the order the dialog shows them.
    enum Field { kFormId, kTitle, kAuthor, kVersion, kDescription, kKeywords, kFieldCount };

    explicit CFormPropertiesDlg(QWidget* parent = nullptr);

    // Shows the form's data; without a form every field is empty. The form
    // is not kept.
    void SetForm(const CForm* form);
    QString GetFieldText(Field field) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void Retranslate();

    QLabel* m_labels[kFieldCount] = {};
    QLabel* m_values[kFieldCount] = {};
};
