#include "filler/shell/att_display_dlg.h"

#include "filler/model/form.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/string_table.h"
#include "filler/shell/status_notice.h"
#include "platform/xml/dom.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

class AttDisplayDlg : public ::testing::Test {
protected:
    // A form whose info carries the given attachment parameters.
    std::unique_ptr<CForm> Form(const QString& params)
    {
        auto form = std::make_unique<CForm>(&m_host);
        const std::string xml = "<form><info>" + params.toStdString() + "</info></form>";
        form->Load(
            CSchemaObject::kLoadAll, pxml::Document::LoadXml(xml).DocumentElement(), CSchemaObject::kLoadModeForm);
        return form;
    }

    // A file of `size` bytes in the temporary folder.
    QString MakeFile(const QString& name, qint64 size, char fill = 'x')
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, fill));
        return path;
    }

    int LastMessage() const { return m_sink.m_messages.empty() ? 0 : m_sink.m_messages.back().stringId; }

    CRecordingMessageSink m_sink;
    CFakeModelHost m_host {m_sink};
    QTemporaryDir m_files;
    const QString m_folder = QStringLiteral("/work/form/Attachments_001");
};

TEST_F(AttDisplayDlg, AddFileChecksEveryRule)
{
    const struct {
        const char* params;
        const char* name; // of a new file
        qint64 size;
        bool added;
        int message; // 0: none
    } cases[] = {
        {"", "Scan (2).pdf", 10, true, 0},
        {"", "\xc3\x84rger.pdf", 10, false, IDS_ATT_BAD_NAME_CHARACTERS},
        {"", "tab\there.pdf", 10, false, IDS_ATT_BAD_NAME_CHARACTERS},
        {"<param name='attExtAllowed'>pdf , JPG</param>", "photo.jpg", 10, true, 0},
        {"<param name='attExtAllowed'>pdf , JPG</param>", "photo.gif", 10, false, IDS_ATT_NOT_VALID},
        // The deny list denies each of its entries, blanks around commas or not.
        {"<param name='attExtDenied'>exe, bat</param>", "run.bat", 10, false, IDS_ATT_NOT_VALID},
        {"<param name='attExtDenied'>exe, bat</param>", "run.EXE", 10, false, IDS_ATT_NOT_VALID},
        {"<param name='attExtDenied'>exe, bat</param>", "notes.txt", 10, true, 0},
        {"<param name='attExtDenied'>gz</param>", "archive.tar.gz", 10, false, IDS_ATT_NOT_VALID},
        {"<param name='attMaxSize'>1</param>", "small.txt", 999, true, 0},
        {"<param name='attMaxSize'>1</param>", "large.txt", 1000, false, IDS_ATT_TOO_BIG},
        {"", "empty.txt", 0, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto form = Form(QString::fromUtf8(c.params));
        QMap<QString, QByteArray> map;
        CAttDisplayDlg dlg(m_sink);
        dlg.SetAttachments(&map, form.get(), m_folder);
        m_sink.m_messages.clear();
        const QString path = MakeFile(QString::fromUtf8(c.name), c.size);
        EXPECT_EQ(dlg.AddFile(path), c.added);
        EXPECT_EQ(LastMessage(), c.message);
        // An empty file is listed but gets no row.
        EXPECT_EQ(dlg.RowCount(), c.added && c.size > 0 ? 1 : 0);
        EXPECT_EQ(dlg.ListedNames().contains(QString::fromUtf8(c.name)), c.added);
    }
}

// The attachments are numbered in the record's order, not by name; files
// added come after them in the order they were added, and OK leaves that
// order for the record to keep.
TEST_F(AttDisplayDlg, AttachmentsAreNumberedInTheRecordsOrder)
{
    const auto form = Form({});
    const QString zeta = m_folder + QStringLiteral("/zeta.txt");
    const QString alpha = m_folder + QStringLiteral("/alpha.txt");
    QMap<QString, QByteArray> map {{zeta, "z"}, {alpha, "a"}};
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder, {zeta, alpha});
    ASSERT_EQ(dlg.RowCount(), 2);
    EXPECT_EQ(dlg.RowText(0, 2), QStringLiteral("zeta.txt"));
    EXPECT_EQ(dlg.RowText(1, 2), QStringLiteral("alpha.txt"));
    ASSERT_TRUE(dlg.AddFile(MakeFile(QStringLiteral("receipt.txt"), 10)));
    ASSERT_TRUE(dlg.AddFile(MakeFile(QStringLiteral("blob.bin"), 10)));
    dlg.accept();
    EXPECT_EQ(dlg.Order(),
        QStringList({zeta, alpha, m_folder + QStringLiteral("/receipt.txt"), m_folder + QStringLiteral("/blob.bin")}));
    EXPECT_EQ(map.size(), 4);
}

TEST_F(AttDisplayDlg, AFileThatCannotBeReadOrIsOverTheCeilingIsRefused)
{
    const auto form = Form({});
    QMap<QString, QByteArray> map;
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    EXPECT_FALSE(dlg.AddFile(m_files.filePath(QStringLiteral("missing.pdf"))));
    EXPECT_EQ(LastMessage(), IDS_FILE_CANNOT_BE_OPENED);
    // No form limit (-1) still leaves the ceiling.
    dlg.SetSizeCeiling(100);
    EXPECT_FALSE(dlg.AddFile(MakeFile(QStringLiteral("big.pdf"), 101)));
    EXPECT_EQ(LastMessage(), IDS_ATT_CEILING);
    EXPECT_TRUE(dlg.AddFile(MakeFile(QStringLiteral("fits.pdf"), 100)));
    EXPECT_EQ(dlg.RowCount(), 1);
}

// A named pipe nobody writes is refused at once with its reason in the
// person's language, not waited on.
TEST_F(AttDisplayDlg, APipeIsRefusedWithoutWaiting)
{
    const auto form = Form({});
    QMap<QString, QByteArray> map;
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    const QString pipe = m_files.filePath(QStringLiteral("pipe.pdf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(dlg.AddFile(pipe));
    ASSERT_EQ(LastMessage(), IDS_FILE_CANNOT_BE_OPENED);
    EXPECT_EQ(m_sink.m_messages.back().arguments.value(1), LoadString(IDS_SYSTEM_NOT_A_REGULAR_FILE));
    EXPECT_EQ(dlg.RowCount(), 0);
}

// A member named with a direction override is listed escaped, so that
// "invoice" U+202E "fdp.exe" does not read as "invoiceexe.pdf"; the row
// still stands for the member itself.
TEST_F(AttDisplayDlg, NamesAreListedWithInvisibleCharactersEscaped)
{
    const auto form = Form({});
    const QString name = QStringLiteral("invoice\u202efdp.exe");
    QMap<QString, QByteArray> map {{m_folder + u'/' + name, QByteArray("MZ")}};
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    ASSERT_EQ(dlg.RowCount(), 1);
    EXPECT_EQ(dlg.RowText(0, 2), QStringLiteral("invoice\\u202efdp.exe"));
    dlg.SetRowChecked(0, true);
    m_sink.m_answers.push_back(MessageAnswer::Yes);
    dlg.OnDelete();
    EXPECT_EQ(dlg.RowCount(), 0);
    dlg.accept();
    EXPECT_TRUE(map.isEmpty());
}

TEST_F(AttDisplayDlg, AddButtonRefusesOverTheNumberLimitAndDuplicatesInAnyCase)
{
    const auto form = Form(QStringLiteral("<param name='attMaxNumber'>2</param>"));
    QMap<QString, QByteArray> map {{m_folder + QStringLiteral("/Report.PDF"), QByteArray(1500, 'r')},
        {m_folder + QStringLiteral("/empty.txt"), QByteArray()}};
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    ASSERT_EQ(dlg.RowCount(), 1); // the empty attachment has no row
    EXPECT_EQ(dlg.RowText(0, 1), QStringLiteral("1"));
    EXPECT_EQ(dlg.RowText(0, 2), QStringLiteral("Report.PDF"));
    EXPECT_EQ(dlg.RowText(0, 3), QStringLiteral("1")); // 1500 bytes
    EXPECT_EQ(dlg.Restrictions()->count(), 2);
    EXPECT_EQ(dlg.Restrictions()->item(0)->text(), QStringLiteral("No more than 2 attachments are allowed."));

    const auto add = [&](const QString& path) {
        m_sink.m_messages.clear();
        dlg.PathEdit()->setText(path);
        EXPECT_TRUE(dlg.AddButton()->isEnabled());
        dlg.OnAdd();
        EXPECT_TRUE(dlg.PathEdit()->text().isEmpty());
        EXPECT_FALSE(dlg.AddButton()->isEnabled());
        return LastMessage();
    };
    EXPECT_EQ(add(MakeFile(QStringLiteral("report.pdf"), 10)), IDS_ATT_ALREADY_ATTACHED);
    EXPECT_EQ(add(MakeFile(QStringLiteral("EMPTY.TXT"), 10)), IDS_ATT_ALREADY_ATTACHED);
    EXPECT_FALSE(dlg.IsChanged());
    EXPECT_EQ(add(MakeFile(QStringLiteral("second.png"), 2000)), 0);
    EXPECT_TRUE(dlg.IsChanged());
    EXPECT_EQ(dlg.RowCount(), 2);
    EXPECT_EQ(dlg.RowText(1, 3), QStringLiteral("2"));
    // Two rows: refused before the file is even looked at.
    EXPECT_EQ(add(m_files.filePath(QStringLiteral("missing.pdf"))), IDS_ATT_TOO_MANY);
}

// A file added is told (a notice readers present and speech); the rows'
// first column and its cells have names a reader can say.
TEST_F(AttDisplayDlg, AnAddedFileIsToldAndTheTickColumnIsNamed)
{
    const auto form = Form(QString());
    QMap<QString, QByteArray> map {{m_folder + QStringLiteral("/Report.PDF"), QByteArray(1500, 'r')}};
    CAttDisplayDlg dlg(m_sink);
    QStringList spoken;
    dlg.speak = [&spoken](const QString& text) { spoken.append(text); };
    dlg.SetAttachments(&map, form.get(), m_folder);
    dlg.show();
    EXPECT_FALSE(dlg.Notice()->isVisible());
    dlg.PathEdit()->setText(MakeFile(QStringLiteral("photo.png"), 2000));
    dlg.OnAdd();
    ASSERT_EQ(dlg.RowCount(), 2);
    EXPECT_TRUE(dlg.Notice()->isVisible());
    EXPECT_EQ(dlg.Notice()->text(), QStringLiteral("Attached: photo.png"));
    EXPECT_EQ(spoken, QStringList({QStringLiteral("Attached: photo.png")}));
    // A refused file tells nothing of the kind.
    spoken.clear();
    dlg.PathEdit()->setText(MakeFile(QStringLiteral("PHOTO.png"), 10));
    dlg.OnAdd();
    EXPECT_TRUE(spoken.isEmpty());

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(dlg.List());
    ASSERT_NE(list, nullptr);
    QAccessibleTableInterface* table = list->tableInterface();
    ASSERT_NE(table, nullptr);
    QAccessibleInterface* header = list->child(0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Select"));
    QAccessibleInterface* tick = table->cellAt(0, 0);
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->text(QAccessible::Name), QStringLiteral("Report.PDF"));
    EXPECT_EQ(table->cellAt(1, 0)->text(QAccessible::Name), QStringLiteral("photo.png"));
}

TEST_F(AttDisplayDlg, WithoutOptionsEveryTypeIsAllowed)
{
    const auto form = Form({});
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(nullptr, form.get(), m_folder);
    ASSERT_EQ(dlg.Restrictions()->count(), 1);
    EXPECT_EQ(dlg.Restrictions()->item(0)->text(), QStringLiteral("All types of files can be added as attachment."));
}

TEST_F(AttDisplayDlg, OkAppliesAddsAndDeletesAndCancelChangesNothing)
{
    const auto form = Form({});
    const QString a = m_folder + QStringLiteral("/a.pdf");
    const QString b = m_folder + QStringLiteral("/b.txt");
    const QString empty = m_folder + QStringLiteral("/none.txt");
    const QMap<QString, QByteArray> before {{a, "old a"}, {b, "old b"}, {empty, QByteArray()}};

    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        QMap<QString, QByteArray> map = before;
        CAttDisplayDlg dlg(m_sink);
        dlg.SetAttachments(&map, form.get(), m_folder);
        ASSERT_EQ(dlg.RowCount(), 2);
        // Delete both rows ("b.txt" first answered No, asked again after
        // "a.pdf" went), then add a new "a.pdf" and a "c.gif".
        dlg.SetRowChecked(0, true);
        dlg.SetRowChecked(1, true);
        m_sink.m_answers = {MessageAnswer::No, MessageAnswer::Yes, MessageAnswer::Yes};
        dlg.OnDelete();
        EXPECT_EQ(dlg.RowCount(), 0);
        EXPECT_EQ(map, before); // nothing changes before OK
        EXPECT_TRUE(dlg.AddFile(MakeFile(QStringLiteral("a.pdf"), 3, 'n')));
        EXPECT_TRUE(dlg.AddFile(MakeFile(QStringLiteral("c.gif"), 2, 'c')));
        EXPECT_EQ(dlg.RowText(1, 1), QStringLiteral("2"));
        EXPECT_EQ(map, before);
        if (ok) {
            dlg.accept();
            // One entry per name; the empty attachment stays.
            const QMap<QString, QByteArray> after {
                {a, "nnn"}, {m_folder + QStringLiteral("/c.gif"), "cc"}, {empty, QByteArray()}};
            EXPECT_EQ(map, after);
            EXPECT_TRUE(dlg.IsChanged());
        } else {
            dlg.reject();
            EXPECT_EQ(map, before);
        }
    }
}

TEST_F(AttDisplayDlg, ExportWritesOnlyInsideTheFolderAndReportsAnyFailure)
{
    const auto form = Form({});
    QTemporaryDir outer;
    const QString target = QDir(outer.path()).filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(target));
    QMap<QString, QByteArray> map {
        {m_folder + QStringLiteral("/../x"), "up"},
        {m_folder + QStringLiteral("/a/b"), "ab"},
        {m_folder + QStringLiteral("/C:\\x2"), "cx"},
        {m_folder + QStringLiteral("/bad") + QChar(0) + QStringLiteral(".txt"), "nul"},
        {m_folder + QStringLiteral("/.."), "dots"},
        {m_folder + u'/' + QString(3000, u'n') + QStringLiteral(".txt"), "long"},
    };
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    const QStringList names {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral("C:\\x2"),
        QStringLiteral("bad") + QChar(0) + QStringLiteral(".txt"), QStringLiteral(".."),
        QString(3000, u'n') + QStringLiteral(".txt")};
    EXPECT_FALSE(dlg.ExportTo(names, target));
    EXPECT_EQ(LastMessage(), IDS_ATT_DOWNLOAD_FAILED);
    // Only the last components, all inside the folder, a name past what a
    // folder entry holds cut with its extension kept; the refused names
    // wrote nothing anywhere.
    QStringList written = QDir(target).entryList(QDir::Files | QDir::Hidden);
    written.sort();
    EXPECT_EQ(written,
        (QStringList {QStringLiteral("b"), QString(49, u'n') + QStringLiteral("....txt"), QStringLiteral("x"),
            QStringLiteral("x2")}));
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile x(QDir(target).filePath(QStringLiteral("x")));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.readAll(), QByteArray("up"));
}

TEST_F(AttDisplayDlg, ExportFailsWhenAnEarlierFileFailed)
{
    const auto form = Form({});
    QTemporaryDir target;
    QMap<QString, QByteArray> map {
        {m_folder + QStringLiteral("/first.txt"), "1"}, {m_folder + QStringLiteral("/second.txt"), "2"}};
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    // "first.txt" cannot be written: a folder of that name is in the way
    // and overwriting is confirmed.
    ASSERT_TRUE(QDir(target.path()).mkdir(QStringLiteral("first.txt")));
    m_sink.m_answers = {MessageAnswer::Yes};
    dlg.SetRowChecked(0, true);
    dlg.SetRowChecked(1, true);
    dlg.chooseFolder = [&](const QString&) { return target.path(); };
    dlg.OnExport();
    EXPECT_TRUE(m_sink.Saw(IDS_ATT_COPY_FAILED));
    EXPECT_FALSE(m_sink.Saw(IDS_ATT_DOWNLOAD_DONE));
    ASSERT_EQ(LastMessage(), IDS_ATT_DOWNLOAD_FAILED);
    EXPECT_EQ(m_sink.m_messages.back().arguments, QStringList {QStringLiteral("first.txt")});
    EXPECT_TRUE(QFileInfo::exists(QDir(target.path()).filePath(QStringLiteral("second.txt"))));

    // An existing file is kept unless the user agrees to overwrite it.
    m_sink.m_messages.clear();
    m_sink.m_answers = {MessageAnswer::No};
    EXPECT_TRUE(dlg.ExportTo({QStringLiteral("second.txt")}, target.path()));
    EXPECT_TRUE(m_sink.Saw(IDS_ATT_ASK_OVERWRITE));
    EXPECT_FALSE(m_sink.Saw(IDS_ATT_DOWNLOAD_DONE));
}

// No to overwriting a file that is there keeps it as it was, and the
// export is told as cancelled for it, never as completed: nothing was
// written. Yes writes it, and the export is completed.
TEST_F(AttDisplayDlg, AnExportTheUserDeclinesToOverwriteIsToldAsCancelled)
{
    const auto form = Form({});
    QTemporaryDir target;
    QMap<QString, QByteArray> map {{m_folder + QStringLiteral("/report.txt"), "attached"}};
    const QString there = QDir(target.path()).filePath(QStringLiteral("report.txt"));
    {
        QFile file(there);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the person's own");
    }
    const auto readThere = [&there] {
        QFile file(there);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    CAttDisplayDlg dlg(m_sink);
    dlg.SetAttachments(&map, form.get(), m_folder);
    QStringList spoken;
    dlg.speak = [&spoken](const QString& text) { spoken.append(text); };
    dlg.show();

    m_sink.m_answers = {MessageAnswer::No};
    EXPECT_TRUE(dlg.ExportTo({QStringLiteral("report.txt")}, target.path()));
    EXPECT_TRUE(m_sink.Saw(IDS_ATT_ASK_OVERWRITE));
    EXPECT_FALSE(m_sink.Saw(IDS_ATT_DOWNLOAD_DONE));
    EXPECT_EQ(readThere(), QByteArray("the person's own"));
    const QString cancelled = CStatusNotice::ExportCancelledText(there);
    EXPECT_EQ(dlg.Notice()->text(), cancelled);
    EXPECT_TRUE(dlg.Notice()->isVisible());
    EXPECT_EQ(spoken, QStringList {cancelled});

    m_sink.m_messages.clear();
    m_sink.m_answers = {MessageAnswer::Yes};
    EXPECT_TRUE(dlg.ExportTo({QStringLiteral("report.txt")}, target.path()));
    EXPECT_EQ(LastMessage(), IDS_ATT_DOWNLOAD_DONE);
    EXPECT_EQ(readThere(), QByteArray("attached"));
}

TEST_F(AttDisplayDlg, TypeIconsFollowTheExtension)
{
    const std::pair<const char*, int> cases[] = {{"a.PDF", 8}, {"a.htm", 13}, {"a.html", 13}, {"a.jpg", 0},
        {"a.tif", 0}, {"a.pxtp", 14}, {"noextension", 0}, {"a.c", 4}, {"a.cpp", 5}};
    for (const auto& [name, index] : cases) {
        EXPECT_EQ(CAttDisplayDlg::GetTypeIcon(QString::fromUtf8(name)), index) << name;
    }
}

// The rows' icons come from the icon theme the program chooses where the
// desktop names none; it has few icons of single file types, so a type is
// shown by its family: a picture as an image, a text as a text.
TEST_F(AttDisplayDlg, RowIconsShowTheFileFamily)
{
    const QString themeBefore = QIcon::themeName();
    const QStringList pathsBefore = QIcon::themeSearchPaths();
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeName(themeBefore);
        QIcon::setThemeSearchPaths(pathsBefore);
    });
    // The desktop's icon folders (the offscreen platform knows none).
    QIcon::setThemeSearchPaths(pathsBefore
        + QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory));
    bool found = false;
    for (const QString& folder : QIcon::themeSearchPaths()) {
        found = found || QFileInfo::exists(folder + QStringLiteral("/Adwaita/index.theme"));
    }
    if (!found) {
        GTEST_SKIP() << "the Adwaita icon theme is not installed";
    }
    QIcon::setThemeName(QStringLiteral("Adwaita"));
    const auto form = Form({});
    const struct {
        const char* name;
        const char* family; // the start of the theme icon's name
    } cases[] = {{"scan.png", "image-"}, {"scan.GIF", "image-"}, {"scan.jpeg", "image-"}, {"scan.tiff", "image-"},
        {"notes.txt", "text-"}, {"page.html", "text-html"}, {"bundle.zip", "package-"}, {"letter.doc", "x-office-"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QMap<QString, QByteArray> map {{m_folder + u'/' + QString::fromUtf8(c.name), "x"}};
        CAttDisplayDlg dlg(m_sink);
        dlg.SetAttachments(&map, form.get(), m_folder);
        ASSERT_EQ(dlg.RowCount(), 1);
        EXPECT_TRUE(dlg.RowIcon(0).name().startsWith(QLatin1String(c.family))) << dlg.RowIcon(0).name().toStdString();
    }
}

} // namespace
