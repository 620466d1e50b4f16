// The print dialog: the system's print dialog (printer, page range, copies,
// collation) with a tab of the program's own choices: which instances are
// printed ("Print instance wise": all, the current one, or one by number)
// and whether pages are shrunk to the printable area.
//
// OK with "Print instance" and a number outside 1 to the instance count is
// refused with a message (string 51621) and the dialog stays open; leaving
// the number box with such a number tells the same. Copies and collation are
// taken from the printer after OK and the printer's own copy count is set
// back to 1, because the print path prints the copies itself.
#pragma once

#include "filler/view/pxt_view_print.h"

#include <QPrintDialog>

class IMessageSink;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CPrintDialogX : public QPrintDialog {
    Q_OBJECT
public:
    // Control ids of the option tab, as object names ("1028" ...).
    enum Control { kPrintAll = 1028, kPrintCurrent = 1029, kPrintInstance = 1030, kInstanceNumber = 1031, kFit = 1085 };

    CPrintDialogX(QPrinter* printer, IMessageSink& messages, QWidget* parent = nullptr);

    // Before the dialog is shown: the instance count (the number's upper
    // limit), the preset of fitting, the pages.
    void SetInstanceCount(int count) { m_instanceCount = count < 1 ? 1 : count; }
    void SetFitToPage(bool fit);
    void SetPageCount(int count);

    int GetInstanceNumber() const { return m_chosenInstance; }
    int GetInstanceRange() const { return m_instanceRange; }
    bool GetFitToPage() const { return m_fitToPage; }
    // The user's choices after OK.
    PrintChoices Choices() const;

    QWidget* OptionTab() const { return m_tab; }

public slots:
    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the number box; false, after the message, when the number is
    // outside 1 to the instance count.
    bool TakeInstanceNumber();
    void SetInstanceRange(int range);

    IMessageSink& m_messages;
    QWidget* m_tab = nullptr;
    QButtonGroup* m_instances = nullptr;
    QLineEdit* m_number = nullptr;
    QCheckBox* m_fit = nullptr;

    bool m_fitToPage = false;
    int m_copies = 1;
    bool m_collate = true;
    int m_instanceRange = PrintChoices::kCurrentInstance;
    int m_instanceCount = 1;
    int m_chosenInstance = 1;
    bool m_cancelled = false;
    int m_pageCount = 1;
};
