/*
 * A dialog that lists a form's attachments, lets the person tick rows to export or delete, adds a
 * chosen file, and shows the form's limits on attachments. SetAttachments takes a map from path to
 * bytes that the caller keeps; the dialog reads it while open and edits it only in accept. Added
 * files wait in m_added, keyed by bare name, and m_listedNames holds every name still shown.
 * Accept uses both to drop deleted or replaced entries and insert new ones; reject discards the
 * added files. Export takes each ticked file's bytes from m_added first, else from the map, and
 * writes them into a chosen folder.
 */
#include "filler/shell/att_display_dlg.h"
#include "filler/shell/status_notice.h"

#include "filler/document/file_helpers.h"
#include "filler/model/form.h"
#include "filler/model/message_sink.h"
#include "filler/model/string_table.h"
#include "filler/model/text_helpers.h"
#include "platform/io/atomic_file.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <span>
#include <unistd.h>

namespace {

// The icon column also carries each row's tick box. The number column keeps the row's map key
// under UserRole, and the name column keeps the full, unshortened name there.
enum Column { kColumnIcon = 0, kColumnNumber = 1, kColumnName = 2, kColumnSize = 3 };

// The characters a file name may hold to be attached (the server's set).
const QString& NameCharacters()
{
    static const QString characters
        = QStringLiteral("0123456789 abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ$%'`-@{}~!#()&_^+,.=[]");
    return characters;
}

// Checks each character against the set, so an empty name passes; "a b.txt" passes and "ä.txt"
// fails.
bool HasOnlyNameCharacters(const QString& name)
{
    for (const QChar c : name) {
        if (!NameCharacters().contains(c)) {
            return false;
        }
    }
    return true;
}

// The size column: whole thousands of bytes, at least 1.
QString SizeText(qint64 size)
{
    // Truncates rather than rounds: 999 bytes gives 0 and is shown as 1, 1999 gives 1, and 2500
    // gives 2.
    const qint64 thousands = size / 1000;
    return QString::number(thousands == 0 ? 1 : thousands);
}

// The icon of a type index: the icon theme's icon of the type's file type,
// else of its family (an image, an archive, an office document), else a
// plain file. Themes name few types of their own: one without "image-png"
// still shows a PNG file as an image.
QIcon TypeIcon(int index)
{
    // A file name of each type, in type index order (0: any other type).
    static const char* const kTypeNames[] = {nullptr, "a.doc", "a.xls", "a.bmp", "a.c", "a.cpp", "a.hpp", "a.h",
        "a.pdf", "a.txt", "a.zip", "a.png", "a.tiff", "a.html", "a.pxtp", "a.jpeg", "a.rar", "a.gif", "a.ppt"};
    QIcon icon;
    // Index 0 or one past the table leaves the icon null, which falls to the plain file icon. The
    // file names need not exist, because the type is matched by extension only.
    if (index > 0 && index < int(std::size(kTypeNames))) {
        const QMimeType type
            = QMimeDatabase().mimeTypeForFile(QString::fromLatin1(kTypeNames[index]), QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) {
            icon = QIcon::fromTheme(type.genericIconName());
        }
    }
    return icon.isNull() ? QFileIconProvider().icon(QFileIconProvider::File) : icon;
}

// Creates target, which must not exist yet (never through a link), and
// fills it through the atomic writer. The reason in error on failure.
bool WriteNewFile(const QString& target, const QByteArray& bytes, bool overwrite, QString& error)
{
    // The name is turned into the local file-system encoding before the POSIX calls.
    const std::string path = QFile::encodeName(target).toStdString();
    if (!overwrite) {
        // O_EXCL fails if anything already has this name, and O_NOFOLLOW refuses a link as the
        // last part. With overwrite set, the caller has already agreed to replace the file, so
        // this step is skipped.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        ::close(fd);
    }
    std::string reason;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (!pio::WriteFileAtomically(path, std::span<const uint8_t>(data, size_t(bytes.size())), reason)) {
        // Only the empty file this call created is removed. A file the person agreed to overwrite
        // is not unlinked.
        if (!overwrite) {
            ::unlink(path.c_str());
        }
        error = QString::fromStdString(reason);
        return false;
    }
    return true;
}

} // namespace

CAttDisplayDlg::CAttDisplayDlg(IMessageSink& messages, QWidget* parent)
    : QDialog(parent)
    , m_messages(messages)
{
    setWindowTitle(tr("Display Attachments"));
    auto* layout = new QVBoxLayout(this);

    auto* attached = new QGroupBox(tr("These files are attached to the form "), this);
    auto* attachedLayout = new QHBoxLayout(attached);
    m_list = new QTreeWidget(attached);
    m_list->setColumnCount(4);
    m_list->setHeaderLabels({QString(), LoadString(IDS_ATT_COLUMN_NUMBER), LoadString(IDS_ATT_COLUMN_NAME),
        LoadString(IDS_ATT_COLUMN_SIZE)});
    // The first column (a row's tick and type) shows no title; a reader is
    // told what it is for.
    m_list->headerItem()->setData(kColumnIcon, Qt::AccessibleTextRole, tr("Select"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAccessibleName(tr("Attachments"));
    // The viewport's resize events come to eventFilter, which spreads the columns again.
    m_list->viewport()->installEventFilter(this);
    attachedLayout->addWidget(m_list, 1);
    auto* attachedButtons = new QVBoxLayout;
    auto* exportButton = new QPushButton(tr("&Export"), attached);
    auto* deleteButton = new QPushButton(tr("&Delete"), attached);
    attachedButtons->addWidget(exportButton);
    attachedButtons->addWidget(deleteButton);
    attachedButtons->addStretch();
    attachedLayout->addLayout(attachedButtons);
    layout->addWidget(attached, 1);

    auto* restrictionsLabel = new QLabel(tr("There are the following restrictions for attachments:"), this);
    m_restrictions = new QListWidget(this);
    restrictionsLabel->setBuddy(m_restrictions);
    m_restrictions->setMaximumHeight(80);
    layout->addWidget(restrictionsLabel);
    layout->addWidget(m_restrictions);

    auto* choose = new QGroupBox(tr("Choose file to add "), this);
    auto* chooseLayout = new QHBoxLayout(choose);
    m_pathEdit = new QLineEdit(choose);
    m_pathEdit->setAccessibleName(tr("File to add"));
    auto* browse = new QPushButton(tr("..."), choose);
    browse->setAccessibleName(tr("Browse"));
    m_add = new QPushButton(tr("&Add"), choose);
    chooseLayout->addWidget(m_pathEdit, 1);
    chooseLayout->addWidget(browse);
    chooseLayout->addWidget(m_add);
    layout->addWidget(choose);
    // What was attached is told here (the path box empties, the new row
    // comes without a word).
    m_notice = new CStatusNotice(this);
    layout->addWidget(m_notice);

    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(exportButton, &QPushButton::clicked, this, [this] { OnExport(); });
    connect(deleteButton, &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
    // Add is enabled only while the path box holds text other than white space.
    connect(m_pathEdit, &QLineEdit::textChanged, this, [this] { UpdateAddButton(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The pickers are kept in members that can be reassigned; OnBrowse and OnExport call them only
    // when they are set.
    chooseFile
        = [this](const QString& filter) { return QFileDialog::getOpenFileName(this, QString(), QString(), filter); };
    chooseFolder
        = [this](const QString& title) { return QFileDialog::getExistingDirectory(this, title, QDir::homePath()); };
    resize(520, 420);
    // The path box starts empty, so Add starts disabled.
    UpdateAddButton();
}

CAttDisplayDlg::~CAttDisplayDlg() = default;

// The map is not copied; m_attachments points at the caller's map until accept edits it in place.
// Rows follow order first, taking only paths present in the map and each path once, then the
// remaining keys in map order. For example, order {"f/b", "f/x", "f/b"} with map keys {"f/a",
// "f/b"} gives rows b, a. An empty entry gets no row, because InsertRow skips size 0, but its name
// still goes into m_listedNames.
void CAttDisplayDlg::SetAttachments(
    QMap<QString, QByteArray>* attachments, const CForm* form, const QString& folder, const QStringList& order)
{
    m_attachments = attachments;
    m_form = form;
    m_folder = folder;
    FillRestrictions();
    m_list->clear();
    m_listedNames.clear();
    if (m_attachments) {
        QStringList paths;
        for (const QString& path : order) {
            if (m_attachments->contains(path) && !paths.contains(path)) {
                paths.append(path);
            }
        }
        for (auto it = m_attachments->cbegin(); it != m_attachments->cend(); ++it) {
            if (!paths.contains(it.key())) {
                paths.append(it.key());
            }
        }
        for (const QString& path : paths) {
            m_listedNames.append(GetFileNameWithExtension(path));
            InsertRow(path, path, m_attachments->value(path).size());
        }
    }
    SetColumnWidths();
}

// Gives the stored keys in row order. An added row's key is m_folder + "/" + name, the same key
// accept inserts it under.
QStringList CAttDisplayDlg::Order() const
{
    QStringList paths;
    for (int row = 0; row < RowCount(); ++row) {
        paths.append(m_list->topLevelItem(row)->data(kColumnNumber, Qt::UserRole).toString());
    }
    return paths;
}

void CAttDisplayDlg::SetColumnWidths()
{
    // Tenths of the list's width: 1, 1, 6 and 2, so that no column hides
    // behind a scroll bar.
    const int w = m_list->viewport()->width() / 10;
    m_list->setColumnWidth(kColumnIcon, w);
    m_list->setColumnWidth(kColumnNumber, w);
    m_list->setColumnWidth(kColumnName, 6 * w);
    m_list->setColumnWidth(kColumnSize, 2 * w);
}

bool CAttDisplayDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        SetColumnWidths();
    }
    // The event is always passed on, so the list still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// A limit of -1 means the form sets none. The all-types line appears when there is no form, or
// when the form allows and denies no extensions.
void CAttDisplayDlg::FillRestrictions()
{
    m_restrictions->clear();
    if (!m_form) {
        m_restrictions->addItem(LoadString(IDS_ATT_ALL_TYPES));
        return;
    }
    if (const int number = m_form->GetAttachmentMaxNumber(); number != -1) {
        m_restrictions->addItem(FormatString(IDS_ATT_MAX_NUMBER, {QString::number(number)}));
    }
    if (const int size = m_form->GetAttachmentMaxSize(); size != -1) {
        m_restrictions->addItem(FormatString(IDS_ATT_MAX_SIZE, {QString::number(size)}));
    }
    const QString allowed = m_form->GetAttachmentExtensionsAllowed();
    if (!allowed.isEmpty()) {
        m_restrictions->addItem(FormatString(IDS_ATT_ALLOWED_TYPES, {allowed}));
    }
    const QString denied = m_form->GetAttachmentExtensionsDenied();
    if (!denied.isEmpty()) {
        m_restrictions->addItem(FormatString(IDS_ATT_DENIED_TYPES, {denied}));
    } else if (allowed.isEmpty()) {
        m_restrictions->addItem(LoadString(IDS_ATT_ALL_TYPES));
    }
}

// Returns an index into TypeIcon's table, or 0 for any other extension. The extension is compared
// with its dot and without regard to case, so "a.TXT" gives 9, and ".htm" and ".html" share 13.
int CAttDisplayDlg::GetTypeIcon(const QString& path)
{
    static const std::pair<const char*, int> kTypes[] = {{".doc", 1}, {".xls", 2}, {".bmp", 3}, {".c", 4}, {".cpp", 5},
        {".hpp", 6}, {".h", 7}, {".pdf", 8}, {".txt", 9}, {".zip", 10}, {".png", 11}, {".tiff", 12}, {".html", 13},
        {".htm", 13}, {".pxtp", 14}, {".jpeg", 15}, {".rar", 16}, {".gif", 17}, {".ppt", 18}};
    const QString extension = GetFileExtension(path);
    for (const auto& [text, index] : kTypes) {
        if (extension.compare(QLatin1String(text), Qt::CaseInsensitive) == 0) {
            return index;
        }
    }
    return 0;
}

void CAttDisplayDlg::InsertRow(const QString& path, const QString& key, qint64 size)
{
    // An empty file never gets a row, so RowCount can be smaller than the number of listed names.
    if (size == 0) {
        return;
    }
    auto* item = new QTreeWidgetItem;
    item->setData(kColumnNumber, Qt::UserRole, key);
    item->setIcon(kColumnIcon, TypeIcon(GetTypeIcon(path)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(kColumnIcon, Qt::Unchecked);
    // The number is the row count at insertion plus one. OnDelete numbers the rows again after it
    // removes any.
    item->setText(kColumnNumber, QString::number(m_list->topLevelItemCount() + 1));
    // Shown with what would hide or turn its text escaped, and as much of
    // it as a message carries; the name itself stays with the row.
    const QString name = GetFileNameWithExtension(path);
    // The shortened, printable text is for display only. Delete and export read the full name from
    // UserRole.
    const QString shown = CutForMessage(PrintableName(name));
    item->setText(kColumnName, shown);
    item->setData(kColumnName, Qt::UserRole, name);
    // The tick's cell is named by the file it ticks.
    item->setData(kColumnIcon, Qt::AccessibleTextRole, shown);
    item->setText(kColumnSize, SizeText(size));
    m_list->addTopLevelItem(item);
}

QString CAttDisplayDlg::FindListedName(const QString& name) const
{
    // Compares only the file-name part of each listed entry, ignoring case. It returns the entry
    // as stored, or an empty string when nothing matches.
    for (const QString& listed : m_listedNames) {
        if (GetFileNameWithExtension(listed).compare(name, Qt::CaseInsensitive) == 0) {
            return listed;
        }
    }
    return {};
}

int CAttDisplayDlg::RowCount() const
{
    return m_list->topLevelItemCount();
}

QIcon CAttDisplayDlg::RowIcon(int row) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->icon(kColumnIcon) : QIcon();
}

QString CAttDisplayDlg::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item ? item->text(column) : QString();
}

void CAttDisplayDlg::SetRowChecked(int row, bool checked)
{
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) {
        item->setCheckState(kColumnIcon, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void CAttDisplayDlg::UpdateAddButton()
{
    m_add->setEnabled(!m_pathEdit->text().trimmed().isEmpty());
}

// Checks run in this order: name characters, allowed extension, opening the file as a regular
// file, the form's size limit, the size ceiling, then reading the whole file. The first failure
// shows its message and returns false without adding anything.
bool CAttDisplayDlg::AddFile(const QString& path)
{
    const QString name = GetFileNameWithExtension(path);
    const QString extension = GetFileExtension(path).remove(u'.');
    if (!HasOnlyNameCharacters(name)) {
        m_messages.Show(IDS_ATT_BAD_NAME_CHARACTERS, {}, MessageIcon::Error);
        return false;
    }
    if (m_form && !m_form->IsAttachmentExtensionAllowed(extension)) {
        m_messages.Show(IDS_ATT_NOT_VALID, {PrintableName(path)}, MessageIcon::Error);
        return false;
    }
    // Only a regular file: a named pipe nobody writes would hold the window.
    QString reason;
    struct stat status { };
    const int fd = OpenFileToRead(path, reason, &status);
    if (fd < 0) {
        m_messages.Show(IDS_FILE_CANNOT_BE_OPENED, {PrintableName(path), reason}, MessageIcon::None);
        return false;
    }
    ::close(fd);
    const qint64 size = status.st_size;
    const int maxSize = m_form ? m_form->GetAttachmentMaxSize() : -1;
    // -1 (not given) is no limit; so is any other negative number.
    if (maxSize >= 0 && size / 1000 >= qint64(maxSize)) {
        m_messages.Show(IDS_ATT_TOO_BIG, {QString::number(maxSize)}, MessageIcon::Error);
        return false;
    }
    // The ceiling is in bytes and is shown in mebibytes.
    if (size > m_sizeCeiling) {
        m_messages.Show(
            IDS_ATT_CEILING, {PrintableName(path), QString::number(m_sizeCeiling / (1024 * 1024))}, MessageIcon::Error);
        return false;
    }
    QByteArray bytes;
    // The ceiling is passed to the read as well, since the file may have changed after the stat.
    if (!ReadWholeFile(path, bytes, m_sizeCeiling, &reason)) {
        m_messages.Show(IDS_FILE_CANNOT_BE_OPENED, {PrintableName(path), reason}, MessageIcon::None);
        return false;
    }
    // The key matches the one accept stores the file under. An empty read adds no row, but the
    // name is still stored and listed, so the same name is later refused as already attached.
    InsertRow(path, m_folder + u'/' + name, bytes.size());
    m_added.insert(name, bytes);
    // Prepended, so the newest added name comes first.
    m_listedNames.prepend(name);
    return true;
}

void CAttDisplayDlg::OnAdd()
{
    m_path = m_pathEdit->text().trimmed();
    // The count limit compares against rows, so empty entries without a row do not count toward
    // it.
    const int maxNumber = m_form ? m_form->GetAttachmentMaxNumber() : -1;
    if (maxNumber != -1 && RowCount() >= maxNumber) {
        m_messages.Show(IDS_ATT_TOO_MANY, {QString::number(maxNumber)}, MessageIcon::Error);
    } else if (!FindListedName(GetFileNameWithExtension(m_path)).isEmpty()) {
        m_messages.Show(IDS_ATT_ALREADY_ATTACHED, {}, MessageIcon::Error);
    } else if (AddFile(m_path)) {
        m_changed = true;
        const QString told = tr("Attached: %1").arg(PrintableName(GetFileNameWithExtension(m_path)));
        m_notice->Tell(told);
        if (speak) {
            speak(told);
        }
    }
    // The path box is emptied whatever the outcome, and Add is disabled again.
    m_path.clear();
    m_pathEdit->clear();
    UpdateAddButton();
}

// If the form allows "pdf, doc", the filter becomes "*.pdf *.doc (*.pdf *.doc)". Otherwise it is
// the first '|'-separated section of the all-files string.
void CAttDisplayDlg::OnBrowse()
{
    QString filter;
    const QString allowed = m_form ? m_form->GetAttachmentExtensionsAllowed() : QString();
    if (!allowed.isEmpty()) {
        QStringList patterns;
        for (const QString& piece : allowed.split(u',')) {
            patterns.append(QStringLiteral("*.") + piece.trimmed());
        }
        filter = patterns.join(u' ') + QStringLiteral(" (") + patterns.join(u' ') + u')';
    } else {
        filter = LoadString(IDS_ATT_ALL_FILES_FILTER).section(u'|', 0, 0);
    }
    // An empty result, such as from a cancelled picker, leaves the path box as it was.
    const QString path = chooseFile ? chooseFile(filter) : QString();
    if (!path.isEmpty()) {
        m_pathEdit->setText(path);
        UpdateAddButton();
    }
}

void CAttDisplayDlg::OnDelete()
{
    // Walks from the last row up and asks once for each ticked row. A row answered No is skipped,
    // and the walk ends when it passes row 0 without deleting.
    for (int row = RowCount() - 1; row >= 0;) {
        QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(kColumnIcon) != Qt::Checked) {
            --row;
            continue;
        }
        const QString name = item->data(kColumnName, Qt::UserRole).toString();
        if (m_messages.AskBeforeLoss(IDS_ATT_ASK_DELETE, {PrintableName(name)}) != MessageAnswer::Yes) {
            --row;
            continue;
        }
        // Taking the name out of m_listedNames is what makes accept erase the map entry. removeOne
        // drops only the first exact match.
        m_listedNames.removeOne(name);
        m_added.remove(name);
        delete item;
        m_changed = true;
        // Afresh from the new last row: a row answered No is asked again.
        row = RowCount() - 1;
    }
    for (int row = 0; row < RowCount(); ++row) {
        m_list->topLevelItem(row)->setText(kColumnNumber, QString::number(row + 1));
    }
}

// Returns bare file names, not map keys; ExportTo rebuilds the keys from m_folder.
QStringList CAttDisplayDlg::CheckedNames() const
{
    QStringList names;
    for (int row = 0; row < RowCount(); ++row) {
        const QTreeWidgetItem* item = m_list->topLevelItem(row);
        if (item->checkState(kColumnIcon) == Qt::Checked) {
            names.append(item->data(kColumnName, Qt::UserRole).toString());
        }
    }
    return names;
}

void CAttDisplayDlg::OnExport()
{
    const QStringList names = CheckedNames();
    // With nothing ticked, no folder is asked for.
    if (names.isEmpty()) {
        return;
    }
    const QString folder = chooseFolder ? chooseFolder(LoadString(IDS_ATT_SELECT_FOLDER)) : QString();
    if (!folder.isEmpty()) {
        ExportTo(names, folder);
    }
}

// Keeps only what follows the last '/' or '\\': "../x/y.txt" gives "y.txt", while "dir/.." or a
// name ending in a separator gives an empty result, which ExportTo refuses. A name holding any
// control character is refused as well. Anything else goes through FileNameThatFits.
QString CAttDisplayDlg::SafeExportName(const QString& name)
{
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString last = name.mid(cut + 1);
    if (last.isEmpty() || last == u"." || last == u"..") {
        return {};
    }
    for (const QChar c : last) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control) {
            return {};
        }
    }
    return FileNameThatFits(last);
}

bool CAttDisplayDlg::ExportTo(const QStringList& names, const QString& folder)
{
    // canonicalFilePath resolves links and is empty when the folder does not exist, and then every
    // name is refused.
    const QString base = QFileInfo(folder).canonicalFilePath();
    QStringList failed;
    // The last file the person kept as it was, answering No to overwriting it.
    QString kept;
    for (const QString& name : names) {
        const QString source = m_folder + u'/' + name;
        const QString safe = SafeExportName(name);
        const QString target = base.isEmpty() || safe.isEmpty() ? QString() : QDir(base).filePath(safe);
        // The target must lie directly in the canonical folder; anything else is reported as a bad
        // name and counted as failed.
        if (target.isEmpty() || QFileInfo(target).absolutePath() != base) {
            m_messages.Show(IDS_ATT_BAD_EXPORT_NAME, {PrintableName(name)}, MessageIcon::Error);
            failed.append(name);
            continue;
        }
        // exists() follows links, so isSymLink also catches a link whose target is missing.
        const bool exists = QFileInfo(target).exists() || QFileInfo(target).isSymLink();
        if (exists && m_messages.AskBeforeLoss(IDS_ATT_ASK_OVERWRITE, {PrintableName(target)}) != MessageAnswer::Yes) {
            kept = target;
            continue;
        }
        // A file added in this session takes precedence over the map entry, because accept would
        // replace that entry with it.
        const QByteArray* bytes = nullptr;
        if (auto added = m_added.constFind(name); added != m_added.cend()) {
            bytes = &added.value();
        } else if (m_attachments) {
            if (auto attached = m_attachments->constFind(source); attached != m_attachments->cend()) {
                bytes = &attached.value();
            }
        }
        QString reason;
        // exists is passed as overwrite, so a target that was absent is created exclusively and
        // never through a link.
        if (!bytes || !WriteNewFile(target, *bytes, exists, reason)) {
            m_messages.Show(IDS_ATT_COPY_FAILED,
                {PrintableName(source),
                    reason.isEmpty() ? PrintableName(target) : PrintableName(target) + QStringLiteral(": ") + reason});
            failed.append(name);
        }
    }
    // One failed file makes the whole export fail, whatever came after it.
    if (failed.isEmpty()) {
        // A file the person kept was not exported: the export is told as
        // cancelled there, with the file left as it was, not as completed.
        if (kept.isEmpty()) {
            m_messages.Show(IDS_ATT_DOWNLOAD_DONE, {}, MessageIcon::Information);
        } else {
            const QString told = CStatusNotice::ExportCancelledText(PrintableName(kept));
            m_notice->Tell(told);
            if (speak) {
                speak(told);
            }
        }
        return true;
    }
    QStringList shown;
    for (const QString& name : failed) {
        shown.append(PrintableName(name));
    }
    m_messages.Show(IDS_ATT_DOWNLOAD_FAILED, {shown.join(u'\n')}, MessageIcon::Error);
    return false;
}

// Erases every map entry whose file name was added again in this session (it is replaced) or is no
// longer listed (it was deleted). Then it inserts each non-empty added file under m_folder + "/" +
// name. The name checks are exact and case-sensitive.
void CAttDisplayDlg::accept()
{
    if (m_attachments) {
        for (auto it = m_attachments->begin(); it != m_attachments->end();) {
            const QString name = GetFileNameWithExtension(it.key());
            if (m_added.contains(name) || !m_listedNames.contains(name)) {
                it = m_attachments->erase(it); // replaced, or deleted by the user
            } else {
                ++it;
            }
        }
        for (auto it = m_added.cbegin(); it != m_added.cend(); ++it) {
            if (!it.value().isEmpty()) {
                m_attachments->insert(m_folder + u'/' + it.key(), it.value());
            }
        }
    }
    // Cleared so that a later accept or export does not reuse this session's files.
    m_added.clear();
    QDialog::accept();
}

void CAttDisplayDlg::reject()
{
    // The caller's map is left untouched. Only the files added in this session are dropped.
    m_added.clear();
    QDialog::reject();
}
