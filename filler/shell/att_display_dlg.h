// The "Display Attachments" dialog: the attachments of the current data
// instance, with the form's restrictions, adding, deleting and exporting.
//
// The dialog edits a map of attachment path -> bytes that the caller hands
// over; nothing changes there (nor on disk, but for an export) until OK.
// Keys are the attachment folder, "/" and the file name. Adds and deletes
// are held in the listed names, the rows and the added files; OK applies
// them to the map, Cancel drops them.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QIcon>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class CForm;
class CStatusNotice;
class IMessageSink;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

class CAttDisplayDlg : public QDialog {
    Q_OBJECT
public:
    // The largest file that is ever read in, whatever the form allows.
    static constexpr qint64 kDefaultSizeCeiling = qint64(256) * 1024 * 1024;

    explicit CAttDisplayDlg(IMessageSink& messages, QWidget* parent = nullptr);
    ~CAttDisplayDlg() override;

    // The attachment map (not owned; changed only by OK), the form whose
    // rules apply and the attachment folder. Before the dialog is shown.
    // The attachments are numbered in the order of `order` (their paths),
    // any the order leaves out after them by path.
    void SetAttachments(QMap<QString, QByteArray>* attachments, const CForm* form, const QString& folder,
        const QStringList& order = {});
    // The paths of the listed attachments in the order they are numbered,
    // the files added last (what the map holds after OK).
    QStringList Order() const;
    void SetSizeCeiling(qint64 bytes) { m_sizeCeiling = bytes; }
    // Whether a file was added or deleted (read after OK).
    bool IsChanged() const { return m_changed; }

    // The file dialogs, replaceable for tests: a file to add (empty when
    // cancelled) and an export folder (empty when cancelled).
    std::function<QString(const QString& filter)> chooseFile;
    std::function<QString(const QString& title)> chooseFolder;
    // Speaks what the dialog tells the person (a file attached), in the
    // person's language; none: the notice alone tells it.
    std::function<void(const QString& text)> speak;

    // The type icon index of a path (its extension, any case).
    static int GetTypeIcon(const QString& path);
    // The name an attachment is exported under: its last component (split
    // at "/" and "\"), cut to what a folder entry holds (FileNameThatFits);
    // empty for a name that cannot be a file name here.
    static QString SafeExportName(const QString& name);

    // Checks the file and adds it; true when it was added.
    bool AddFile(const QString& path);
    // The "Add" button over the path box's text.
    void OnAdd();
    // Deletes the ticked rows, each after a question.
    void OnDelete();
    // Exports the ticked rows to a folder chosen by the user.
    void OnExport();
    // Exports the given names into the folder; true when every file that
    // was attempted was written.
    bool ExportTo(const QStringList& names, const QString& folder);
    void OnBrowse();

    // The shown rows, and ticking one.
    int RowCount() const;
    QString RowText(int row, int column) const;
    QIcon RowIcon(int row) const;
    void SetRowChecked(int row, bool checked);
    const QStringList& ListedNames() const { return m_listedNames; }
    QListWidget* Restrictions() const { return m_restrictions; }
    QLineEdit* PathEdit() const { return m_pathEdit; }
    QPushButton* AddButton() const { return m_add; }
    // The notice under the path box that tells what was attached.
    CStatusNotice* Notice() const { return m_notice; }
    QTreeWidget* List() const { return m_list; }

    void accept() override;
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillRestrictions();
    void SetColumnWidths();
    // A row for the attachment kept at `key` (once it is kept, for a file
    // added), read from `path`.
    void InsertRow(const QString& path, const QString& key, qint64 size);
    QString FindListedName(const QString& name) const;
    void UpdateAddButton();
    QStringList CheckedNames() const;

    IMessageSink& m_messages;
    QListWidget* m_restrictions = nullptr;
    QTreeWidget* m_list = nullptr;
    QLineEdit* m_pathEdit = nullptr;
    QPushButton* m_add = nullptr;
    CStatusNotice* m_notice = nullptr;
    QString m_path;
    bool m_changed = false;
    QMap<QString, QByteArray>* m_attachments = nullptr;
    // Files added in this run, by file name; a null array for an empty file.
    QMap<QString, QByteArray> m_added;
    QStringList m_listedNames;
    QString m_folder;
    const CForm* m_form = nullptr;
    qint64 m_sizeCeiling = kDefaultSizeCeiling;
};
