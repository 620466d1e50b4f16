// The job settings dialog: one tab per visible page of the form, where the
// user checks and changes what a print job will do with that page before it
// runs. OK writes every tab back into the job's entries (a scale that is
// not a plain number between -75 and 400 keeps the dialog open); Cancel
// leaves the entries as they were.
//
// A tab whose "Append next page duplex" is checked prints the next visible
// page on the back of the same sheet: that page then takes this page's
// printer and tray and cannot start a pair of its own. The last tab never
// offers duplex.
#pragma once

#include "filler/view/print_job_run.h"

#include <QDialog>
#include <QWidget>

#include <vector>

class CPrintJob;
class CPrintPage;
class CPXTView;
class IMessageSink;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

class CPrintJobDlg;

class CPrintJobTab final : public QWidget {
    Q_OBJECT
public:
    CPrintJobTab(CPrintJobDlg& sheet, CPrintPage& entry, IJobPrinters& printers, IMessageSink& messages);

    CPrintPage& Entry() { return m_entry; }
    // Fills the controls from the entry.
    void Load();
    // Validates the scale and writes the controls back; false when the
    // scale was refused.
    bool OnApply();
    // The scale field's text checked; tells the user what is wrong.
    bool ValidateScale();
    void UpdateControlStates();
    void LockToPreviousPage();
    void ApplyDuplexToNextPage();

    QComboBox* PrinterList() const { return m_printer; }
    QComboBox* TrayList() const { return m_tray; }
    QLineEdit* CopiesEdit() const { return m_copies; }
    QLineEdit* ScaleEdit() const { return m_scale; }
    QCheckBox* FitCheck() const { return m_fit; }
    QCheckBox* OverlayCheck() const { return m_overlay; }
    QCheckBox* DuplexCheck() const { return m_duplex; }
    QRadioButton* VerticalRadio() const { return m_vertical; }
    QRadioButton* HorizontalRadio() const { return m_horizontal; }

private:
    // Refills the tray list for the selected printer and selects `tray`
    // (a tray text as a job gives it) or the first entry.
    void FillTrays(const QString& tray);
    QString DuplexText() const;
    // Takes the previous tab's printer and tray and locks them.
    void TakeFrom(CPrintJobTab& previous);
    // Back to its own printer and tray, duplex as it was remembered.
    void Release();

    CPrintJobDlg& m_sheet;
    CPrintPage& m_entry;
    IJobPrinters& m_printers;
    IMessageSink& m_messages;
    QList<std::pair<QString, QString>> m_trays;
    QString m_rememberedDuplex;
    int m_rememberedPrinter = -1;
    int m_rememberedTray = -1;

    QComboBox* m_printer;
    QComboBox* m_tray;
    QLineEdit* m_copies;
    QLabel* m_pageNumber;
    QLineEdit* m_marginLeft;
    QLineEdit* m_marginTop;
    QLineEdit* m_scale;
    QCheckBox* m_fit;
    QCheckBox* m_overlay;
    QCheckBox* m_confirmation;
    QCheckBox* m_duplex;
    QRadioButton* m_vertical;
    QRadioButton* m_horizontal;
};

class CPrintJobDlg final : public QDialog {
    Q_OBJECT
public:
    // view may be null (the tabs then show no page).
    CPrintJobDlg(CPrintJob& job, const CForm& form, IJobPrinters& printers, IMessageSink& messages,
        CPXTView* view = nullptr, QWidget* parent = nullptr);
    ~CPrintJobDlg() override;

    // The tabs of the visible pages, in page order.
    const std::vector<CPrintJobTab*>& Tabs() const { return m_tabs; }
    CPrintJobTab* Previous(const CPrintJobTab* tab) const;
    CPrintJobTab* Next(const CPrintJobTab* tab) const;
    bool IsLast(const CPrintJobTab* tab) const { return !m_tabs.empty() && m_tabs.back() == tab; }
    QTabWidget* TabWidget() const { return m_tabWidget; }

    void accept() override;

private:
    void OnTabShown(int index);

    CPrintJob& m_job;
    const CForm& m_form;
    CPXTView* m_view;
    QTabWidget* m_tabWidget;
    std::vector<CPrintJobTab*> m_tabs;
};
