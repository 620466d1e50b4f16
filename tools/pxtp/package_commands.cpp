#include "tools/pxtp/package_commands.h"

#include "tools/pxtp/layout_check.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_crypt.h"
#include "filler/document/package_reader.h"
#include "filler/document/package_writer.h"
#include "filler/document/settings_table.h"
#include "filler/document/xml_interface.h"
#include "platform/clock/work_clock.h"
#include "platform/io/staged_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString StateText(int state)
{
    return state == 2 ? QStringLiteral("encrypted with the built-in key and a user password")
                      : QStringLiteral("encrypted with the built-in key");
}

// True when the path, with every link among its existing folders resolved,
// still lies inside the folder.
bool StaysInside(const QString& folder, const QString& path)
{
    QString existing = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(existing) && existing != QFileInfo(existing).absolutePath()) {
        existing = QFileInfo(existing).absolutePath();
    }
    const QString base = QFileInfo(folder).canonicalFilePath();
    if (base.isEmpty()) {
        // The target folder does not exist yet: everything in it will be new.
        return true;
    }
    const QString resolved = QFileInfo(existing).canonicalFilePath();
    return resolved == base || resolved.startsWith(base + u'/');
}

// Opens the package as the program does; a message on standard error when
// it cannot be opened.
bool OpenOrFail(CConsoleHost& host, CXMLInterface& xml, const QString& package, const PackageOpenOptions& options,
    CPackageContents& contents, QTextStream& err)
{
    QString detail;
    const PackageOpenResult result = OpenPackage(package, host, xml, options, contents, &detail);
    if (result == PackageOpenResult::Ok) {
        return true;
    }
    if (result == PackageOpenResult::Ambiguous) {
        // The program's own message.
        err << "pxtp: "
            << FormatString(IDS_PACKAGE_SAME_NAMED_MEMBERS, SameNamedArguments(package, *contents.sameNamed))
            << Qt::endl;
        return false;
    }
    err << "pxtp: " << package << ": " << PackageOpenResultText(result);
    if (result == PackageOpenResult::PasswordMissing) {
        err << " Give it with --password.";
    }
    if (!detail.isEmpty()) {
        err << " (" << detail << ")";
    }
    err << Qt::endl;
    return false;
}

// The messages of one stage ("read" or "load").
std::vector<const PackageMemberError*> ErrorsOf(const CPackageContents& contents, const QString& what)
{
    std::vector<const PackageMemberError*> errors;
    for (const PackageMemberError& error : contents.errors) {
        if (error.what == what) {
            errors.push_back(&error);
        }
    }
    return errors;
}

QString ErrorOf(const CPackageContents& contents, const PackageMemberData& member)
{
    for (const PackageMemberError& error : contents.errors) {
        if (error.member == member.name && error.what == QLatin1String("read")) {
            return error.message;
        }
    }
    return {};
}

// verify's own texts, in the person's language where the program has it
// (the tags ok, FAIL, warn and note stay as they are: scripts read them).
QString VerifyText(const char* text)
{
    return QCoreApplication::translate("pxtp", text);
}

// "%n page" or "%n pages", the count in place of %n.
QString Plural(qsizetype count, const char* one, const char* many)
{
    return VerifyText(count == 1 ? one : many).replace(QStringLiteral("%n"), QString::number(count));
}

// One line a member, as the archive's directory gives it: name, sizes,
// method and CRC, and why it could not be read where it was.
void WriteMembers(const CPackageContents& contents, QTextStream& out)
{
    for (const PackageMemberData& member : contents.members) {
        if (member.role == PackageRole::Folder) {
            out << "  " << PrintableMemberName(member.name) << " (folder)\n";
            continue;
        }
        out << "  " << PrintableMemberName(member.name) << "  " << member.size << " bytes (" << member.compressedSize
            << " stored, "
            << (member.method == 8          ? "deflated"
                       : member.method == 0 ? "stored"
                                            : "method " + QString::number(member.method))
            << ", crc " << QString::number(member.crc, 16).rightJustified(8, u'0') << ")";
        if (const QString error = ErrorOf(contents, member); !error.isEmpty()) {
            out << "  ERROR: " << error;
        }
        out << "\n";
    }
}

// What the form names that is not there, by member and line, one failure
// each; how many.
int WriteFormFindings(const CPackageContents& contents, QTextStream& err)
{
    int failures = 0;
    for (const FormCheckFinding& finding : contents.formFindings) {
        if (!finding.warning) {
            err << "FAIL  " << PrintableMemberName(finding.Text()) << Qt::endl;
            ++failures;
        }
    }
    return failures;
}

// What the package holds that the program passes over or draws otherwise
// than written (the package still opens whole), one warning each; how many.
int WriteFormWarnings(const CPackageContents& contents, QTextStream& err)
{
    int warnings = 0;
    for (const FormCheckFinding& finding : contents.formFindings) {
        if (finding.warning) {
            err << "warn  " << PrintableMemberName(finding.Text()) << Qt::endl;
            ++warnings;
        }
    }
    return warnings;
}

} // namespace

int CommandList(CConsoleHost& host, const QString& package, QTextStream& out, QTextStream& err)
{
    CXMLInterface xml(host);
    CPackageContents contents;
    // The directory is all a list shows: no member is read.
    PackageOpenOptions options;
    options.loadDocuments = false;
    options.inflateAll = false;
    if (!OpenOrFail(host, xml, package, options, contents, err)) {
        return 1;
    }
    WriteMembers(contents, out);
    return 0;
}

int CommandInfo(CConsoleHost& host, const QString& package, bool json, QTextStream& out, QTextStream& err)
{
    CXMLInterface xml(host);
    CPackageContents contents;
    // What info shows needs the documents only, as the program's open does;
    // the other members stay in the package unread.
    PackageOpenOptions options;
    options.inflateAll = false;
    if (!OpenOrFail(host, xml, package, options, contents, err)) {
        return 1;
    }
    const PackageFormSummary form = DescribePackageForm(contents);
    const bool found = contents.form != nullptr;
    QStringList problems;
    for (const PackageMemberError* error : ErrorsOf(contents, QStringLiteral("load"))) {
        problems.append(error->message);
    }
    // Members that cannot be read make the package a damaged one: the
    // description is still printed, and the exit status says so.
    const auto damaged = ErrorsOf(contents, QStringLiteral("read"));
    for (const PackageMemberError* error : damaged) {
        err << "pxtp: " << package << ": the member " << PrintableMemberName(error->member)
            << " is damaged: " << error->message << Qt::endl;
    }
    const int status = damaged.empty() ? 0 : 1;
    if (json) {
        QJsonObject root;
        root[QStringLiteral("package")] = package;
        root[QStringLiteral("state")] = contents.state;
        root[QStringLiteral("protected")] = contents.state == pxtcrypt::kStateUserKey;
        QJsonArray members;
        for (const PackageMemberData& member : contents.members) {
            QJsonObject m;
            m[QStringLiteral("name")] = member.name;
            m[QStringLiteral("folder")] = member.role == PackageRole::Folder;
            m[QStringLiteral("size")] = qint64(member.size);
            m[QStringLiteral("compressedSize")] = qint64(member.compressedSize);
            m[QStringLiteral("method")] = member.method;
            m[QStringLiteral("crc")] = QString::number(member.crc, 16).rightJustified(8, u'0');
            if (const QString error = ErrorOf(contents, member); !error.isEmpty()) {
                m[QStringLiteral("error")] = error;
            }
            members.append(m);
        }
        root[QStringLiteral("members")] = members;
        root[QStringLiteral("loads")] = contents.documentsLoaded;
        if (!problems.isEmpty()) {
            root[QStringLiteral("problem")] = problems.join(QStringLiteral("; "));
        }
        if (found) {
            QJsonObject f;
            f[QStringLiteral("namespace")] = contents.formNamespace;
            f[QStringLiteral("schema")] = form.schema;
            f[QStringLiteral("mode")] = contents.mode;
            f[QStringLiteral("id")] = form.id;
            f[QStringLiteral("title")] = form.title;
            f[QStringLiteral("version")] = form.version;
            QJsonArray pages;
            for (const auto& page : form.pages) {
                pages.append(QJsonObject {{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
            }
            f[QStringLiteral("pages")] = pages;
            QJsonArray datasets;
            for (const auto& dataset : form.datasets) {
                datasets.append(QJsonObject {{QStringLiteral("id"), dataset.id}, {QStringLiteral("kind"), dataset.kind},
                    {QStringLiteral("usage"), dataset.usage},
                    {QStringLiteral("elements"), QJsonArray::fromStringList(dataset.elements)}});
            }
            f[QStringLiteral("datasets")] = datasets;
            root[QStringLiteral("form")] = f;
        }
        QJsonArray instances;
        for (const auto& instance : form.instances) {
            QJsonObject values;
            for (const auto& [name, value] : instance.values) {
                values[name] = value;
            }
            instances.append(QJsonObject {{QStringLiteral("key"), instance.key}, {QStringLiteral("values"), values}});
        }
        root[QStringLiteral("instances")] = instances;
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
        return status;
    }

    out << "Package:   " << package << " (" << contents.fileSize << " bytes)\n";
    out << "Header:    state " << contents.state << ", " << StateText(contents.state) << "\n";
    out << "Members:   " << contents.members.size() << "\n";
    WriteMembers(contents, out);
    if (!found) {
        out << "Form:      does not load: " << problems.join(QStringLiteral("; ")) << "\n";
        return status;
    }
    out << "Form:      " << (form.title.isEmpty() ? QStringLiteral("(no title)") : form.title);
    if (!form.version.isEmpty()) {
        out << ", version " << form.version;
    }
    out << "\n";
    out << "Schema:    "
        << (form.schema.isEmpty() ? QStringLiteral("unknown namespace ") + contents.formNamespace : form.schema)
        << (contents.InServerFormLayout() ? " (form server)" : "") << "\n";
    out << "Pages:     " << form.pages.size();
    if (!contents.layoutMember.isEmpty()) {
        out << " (from " << contents.layoutMember << ")";
    }
    out << "\n";
    for (const auto& page : form.pages) {
        out << "  " << page.id << (page.title.isEmpty() ? QString() : ": " + page.title) << "\n";
    }
    out << "Datasets:  " << form.datasets.size() << "\n";
    for (const auto& dataset : form.datasets) {
        out << "  " << dataset.id << " (" << dataset.kind << (dataset.usage.isEmpty() ? "" : ", " + dataset.usage)
            << "): " << dataset.elements.join(QStringLiteral(", ")) << "\n";
    }
    for (const QString& problem : problems) {
        out << "Problem:   " << problem << "\n";
    }
    out << "Instances: " << form.instances.size() << "\n";
    int number = 0;
    for (const auto& instance : form.instances) {
        out << "  " << ++number << (instance.key.isEmpty() ? QString() : " [" + instance.key + "]") << "\n";
        for (const auto& [name, value] : instance.values) {
            // The lines of a value after its first stand below it.
            QString lines = value;
            lines.replace(u'\n', QStringLiteral("\n      "));
            out << "    " << name << " = " << lines << "\n";
        }
    }
    return status;
}

namespace {

// Writes all of `bytes` to the descriptor; false with the reason.
bool WriteAll(int fd, const char* bytes, std::uint32_t count, QString& error)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
            return false;
        }
        bytes += n;
        count -= std::uint32_t(n);
    }
    return true;
}

// The members written into the staged folder, each as it is inflated; false
// when any could not be, each failure told.
bool WriteMembersInto(pio::StagedFolder& staged, const CPackageContents& contents, const QString& root,
    const QStringList& targets, QTextStream& err)
{
    // Every name is noted in the staging folder's journal at once, before
    // any is made, so that a run killed at any moment leaves nothing the
    // next run cannot clean away.
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::vector<std::string> relatives;
    for (size_t i = 0; i < contents.members.size(); ++i) {
        const PackageMemberData& member = contents.members[i];
        relatives.push_back(QFile::encodeName(QDir(root).relativeFilePath(targets[qsizetype(i)])).toStdString());
        if (member.role == PackageRole::Folder) {
            folders.push_back(relatives.back());
        } else if (member.read) {
            files.push_back(relatives.back());
        }
    }
    if (std::string reason; !staged.Announce(files, folders, reason)) {
        err << "pxtp: " << QString::fromLocal8Bit(reason.c_str()) << Qt::endl;
        return false;
    }
    bool complete = true;
    for (size_t i = 0; i < contents.members.size(); ++i) {
        const PackageMemberData& member = contents.members[i];
        const std::string& relative = relatives[i];
        std::string reason;
        if (member.role == PackageRole::Folder) {
            if (!staged.MakeFolder(relative, reason)) {
                err << "pxtp: cannot create the folder " << PrintableMemberName(targets[qsizetype(i)]) << ": "
                    << QString::fromLocal8Bit(reason.c_str()) << Qt::endl;
                complete = false;
            }
            continue;
        }
        if (!member.read) {
            err << "pxtp: " << PrintableMemberName(member.name) << ": " << ErrorOf(contents, member) << Qt::endl;
            complete = false;
            continue;
        }
        const int fd = staged.CreateFile(relative, reason);
        if (fd < 0) {
            err << "pxtp: cannot write " << PrintableMemberName(targets[qsizetype(i)]) << ": "
                << QString::fromLocal8Bit(reason.c_str()) << Qt::endl;
            complete = false;
            continue;
        }
        QString error;
        const bool written = StreamPackageMember(
            member,
            [fd](const char* bytes, std::uint32_t count, QString& why) { return WriteAll(fd, bytes, count, why); },
            error);
        // The file keeps the member's time, as packing took it from a file.
        if (written && member.stored >= 0) {
            const timespec times[2] = {{time_t(member.stored), 0}, {time_t(member.stored), 0}};
            if (::futimens(fd, times) != 0) {
                err << "pxtp: " << PrintableMemberName(targets[qsizetype(i)])
                    << ": its time cannot be set: " << QString::fromLocal8Bit(std::strerror(errno)) << Qt::endl;
            }
        }
        if (::close(fd) != 0 && written) {
            error = QString::fromLocal8Bit(std::strerror(errno));
        } else if (written) {
            continue;
        }
        err << "pxtp: " << PrintableMemberName(member.name) << ": " << error << Qt::endl;
        complete = false;
    }
    return complete;
}

} // namespace

int CommandUnpack(CConsoleHost& host, const QString& package, const QString& folder, QTextStream& out, QTextStream& err)
{
    CXMLInterface xml(host);
    CPackageContents contents;
    // Nothing is inflated as the package opens: each member is written as
    // it is inflated, and no member is held whole.
    PackageOpenOptions options;
    options.loadDocuments = false;
    options.inflateAll = false;
    if (!OpenOrFail(host, xml, package, options, contents, err)) {
        return 1;
    }
    // Every target is checked before anything is written: unpacking never
    // replaces a file that is already there (nor one member by another of
    // the same name), and never writes through a link that leads out of the
    // target folder.
    const QString root = QFileInfo(folder).absoluteFilePath();
    if (QFileInfo(root).exists() && !QFileInfo(root).isDir()) {
        err << "pxtp: " << folder << " is not a folder" << Qt::endl;
        return 1;
    }
    int failures = 0;
    QStringList targets;
    QSet<QString> seen;
    for (const PackageMemberData& member : contents.members) {
        QString target;
        if (member.safeName) {
            target = QDir::cleanPath(QDir(root).filePath(QString(member.name).replace(u'\\', u'/')));
        }
        targets.append(target);
        if (target.isEmpty()) {
            err << "pxtp: " << PrintableMemberName(member.name) << ": the name leaves the target folder; not unpacked"
                << Qt::endl;
            ++failures;
            continue;
        }
        if (!StaysInside(root, target)) {
            err << "pxtp: " << PrintableMemberName(target) << " lies behind a link that leaves the target folder"
                << Qt::endl;
            ++failures;
            continue;
        }
        const QFileInfo info(target);
        if (member.role == PackageRole::Folder) {
            if (info.exists() && !info.isDir()) {
                err << "pxtp: " << PrintableMemberName(target) << " already exists and is not a folder" << Qt::endl;
                ++failures;
            }
            continue;
        }
        if (info.exists() || info.isSymLink() || seen.contains(target)) {
            err << "pxtp: " << PrintableMemberName(target) << " already exists; unpack into an empty folder"
                << Qt::endl;
            ++failures;
        }
        seen.insert(target);
    }
    if (failures != 0) {
        return 1;
    }
    // Everything goes into a staging folder first and is put in place only
    // when every member was written: a member that fails leaves nothing.
    pio::StagedFolder staged;
    std::string reason;
    if (!staged.Open(QFile::encodeName(root).toStdString(), reason)) {
        err << "pxtp: " << QString::fromLocal8Bit(reason.c_str()) << Qt::endl;
        return 1;
    }
    if (!WriteMembersInto(staged, contents, root, targets, err)) {
        staged.Discard();
        err << "pxtp: nothing was unpacked into " << folder << Qt::endl;
        return 1;
    }
    if (!staged.Commit(reason)) {
        err << "pxtp: " << QString::fromLocal8Bit(reason.c_str()) << "; nothing was unpacked" << Qt::endl;
        return 1;
    }
    for (const PackageMemberData& member : contents.members) {
        if (member.role != PackageRole::Folder) {
            out << PrintableMemberName(member.name) << "\n";
        }
    }
    return 0;
}

namespace {

// Whether the bytes are UTF-8 throughout.
bool IsUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

// A name as bytes, its UTF-8 parts as they are and every other byte as
// \xNN: the name a person can find the file by.
QString EscapedFileName(const QByteArray& bytes)
{
    QString shown;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype length = 1;
        while (length <= 4 && at + length <= bytes.size() && !IsUtf8(QByteArrayView(bytes).sliced(at, length))) {
            ++length;
        }
        if (length <= 4 && at + length <= bytes.size()) {
            shown += QString::fromUtf8(bytes.mid(at, length));
            at += length;
        } else {
            shown += QStringLiteral("\\x")
                + QString::number(std::uint8_t(bytes[at]), 16).rightJustified(2, u'0').toUpper();
            ++at;
        }
    }
    return shown;
}

// The names below `folder` (as `relative`) that are not UTF-8, the highest
// of each branch: a package keeps its names in UTF-8, and the folder walk
// of the rest of pack does not see them.
void FindNamesNotUtf8(const QByteArray& folder, const QByteArray& relative, QStringList& found)
{
    DIR* dir = ::opendir(folder.constData());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QByteArray path = folder + '/' + name;
        const QByteArray shown = relative.isEmpty() ? name : relative + '/' + name;
        if (!IsUtf8(name)) {
            found.append(EscapedFileName(shown));
            continue;
        }
        struct stat status { };
        if (::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)) {
            FindNamesNotUtf8(path, shown, found);
        }
    }
    ::closedir(dir);
}

} // namespace

int CommandPack(CConsoleHost& host, const QString& folder, const QString& package, QTextStream& out, QTextStream& err)
{
    const QDir dir(QFileInfo(folder).absoluteFilePath());
    if (!dir.exists()) {
        err << "pxtp: the folder " << folder << " does not exist" << Qt::endl;
        return 1;
    }
    if (!host.password.isEmpty()) {
        const PasswordDialogOptions rules {false, true, true};
        if (const auto refusal = CEncryptionPassword::Check(host.password, rules)) {
            err << "pxtp: " << FormatString(*refusal, {QString::number(CEncryptionPassword::kMaxLength)}) << Qt::endl;
            return 1;
        }
        if (!pxtcrypt::KeyTextFits(host.password)) {
            err << "pxtp: the password holds characters outside the Western European character set (code page "
                   "1252), which packages keep their passwords in; choose another"
                << Qt::endl;
            return 1;
        }
    }
    // A file whose name is not UTF-8 can be neither packed under its name
    // nor left out without a word: each is named, and nothing is packed.
    QStringList notUtf8;
    FindNamesNotUtf8(QFile::encodeName(dir.absolutePath()), {}, notUtf8);
    if (!notUtf8.isEmpty()) {
        std::sort(notUtf8.begin(), notUtf8.end());
        for (const QString& name : notUtf8) {
            err << "pxtp: " << PrintableMemberName(name)
                << ": the name is not UTF-8, in which a package keeps its names; rename it" << Qt::endl;
        }
        err << "pxtp: nothing was packed" << Qt::endl;
        return 1;
    }
    // Packages hold files: what is not a file is left out, with a word.
    QStringList names;
    // A package written into the folder it is packed from is not packed into
    // its successor.
    const QString output = QFileInfo(package).canonicalFilePath();
    QDirIterator it(dir.absolutePath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = dir.relativeFilePath(path);
        if (info.isSymLink()) {
            err << "pxtp: warning: " << name << " is a symbolic link; it is left out" << Qt::endl;
        } else if (info.isDir()) {
            if (QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                err << "pxtp: warning: " << name << " is an empty folder; packages hold files only, so it is left out"
                    << Qt::endl;
            }
        } else if (!info.isFile()) {
            err << "pxtp: warning: " << name << " is not a regular file; it is left out" << Qt::endl;
        } else if (output.isEmpty() || info.canonicalFilePath() != output) {
            names.append(name);
        }
    }
    std::sort(names.begin(), names.end());
    if (names.isEmpty()) {
        err << "pxtp: the folder " << folder << " holds no files" << Qt::endl;
        return 1;
    }
    std::vector<PackageMemberData> members;
    for (const QString& name : names) {
        QString error;
        // Each file is read only as it is written into the package.
        if (!DescribeMemberFile(dir.filePath(name), name, members.emplace_back(), error)) {
            err << "pxtp: cannot read " << dir.filePath(name) << ": " << error << Qt::endl;
            return 1;
        }
    }
    // The program's rule for the form description, and no other.
    if (std::none_of(members.begin(), members.end(), [](const PackageMemberData& member) {
            return member.role == PackageRole::Document && member.document == kMemberForm;
        })) {
        err << "pxtp: warning: " << folder << " has no form.pxt; the program will not open the package" << Qt::endl;
    }
    if (!WritePackage(package, members, host.password, host)) {
        return 1;
    }
    out << package << ": " << names.size() << " members, "
        << StateText(host.password.isEmpty() ? pxtcrypt::kStateBuiltIn : pxtcrypt::kStateUserKey) << "\n";
    return 0;
}

int CommandVerify(CConsoleHost& host, const QString& package, QTextStream& out, QTextStream& err)
{
    CXMLInterface xml(host);
    CPackageContents contents;
    // The documents are loaded quietly here: their failures are told below,
    // after the members' own checks.
    host.SetQuiet(true);
    // The documents are read as the package opens; every other member is
    // checked below where it lies, one at a time, and keeps nothing.
    PackageOpenOptions options;
    options.inflateAll = false;
    bool opened = false;
    bool pastLimit = false;
    {
        // Read under the program's own clock for opening this package (the
        // same rule, the same settings): a package the program would refuse
        // for its time fails here too, and a costly one stops as soon.
        const pclock::WorkScope work(settings::OpenWorkLimit(host));
        opened = OpenOrFail(host, xml, package, options, contents, err);
        pastLimit = work.PastLimit();
    }
    host.SetQuiet(false);
    if (pastLimit) {
        err << "FAIL  "
            << VerifyText(QT_TRANSLATE_NOOP("pxtp",
                              "reading the package takes longer than the program allows for opening it "
                              "(setting %1)"))
                   .arg(settings::kOpenWorkMs.Key())
            << Qt::endl;
        out << package << ": "
            << Plural(1, QT_TRANSLATE_NOOP("pxtp", "%n failure"), QT_TRANSLATE_NOOP("pxtp", "%n failures")) << "\n";
        return 1;
    }
    if (!opened) {
        return 1;
    }
    int failures = 0;
    int warnings = 0;
    for (const PackageMemberData& member : contents.members) {
        if (member.role == PackageRole::Folder) {
            continue;
        }
        const PackageMemberCheck check = CheckPackageMember(contents, member, xml, CheckLayoutThroughRenderer);
        if (check.ok) {
            out << "ok    " << PrintableMemberName(member.name) << " (" << check.detail << ")\n";
        } else {
            err << "FAIL  " << PrintableMemberName(member.name) << ": " << check.detail << Qt::endl;
            ++failures;
        }
    }
    if (contents.Find(kMemberForm) == nullptr) {
        err << "FAIL  " << VerifyText(QT_TRANSLATE_NOOP("pxtp", "the package has no form.pxt")) << Qt::endl;
        ++failures;
    } else if (failures == 0) {
        // The documents load into the model as the program loads them.
        const auto problems = ErrorsOf(contents, QStringLiteral("load"));
        for (const PackageMemberError* problem : problems) {
            err << "FAIL  " << problem->message << Qt::endl;
            ++failures;
        }
        if (problems.empty()) {
            failures += WriteFormFindings(contents, err);
            warnings = WriteFormWarnings(contents, err);
            const PackageFormSummary form = DescribePackageForm(contents);
            out << "ok    "
                << VerifyText(QT_TRANSLATE_NOOP("pxtp", "the form loads: %1, %2"))
                       .arg(Plural(qsizetype(form.pages.size()), QT_TRANSLATE_NOOP("pxtp", "%n page"),
                                QT_TRANSLATE_NOOP("pxtp", "%n pages")),
                           Plural(qsizetype(form.instances.size()), QT_TRANSLATE_NOOP("pxtp", "%n instance"),
                               QT_TRANSLATE_NOOP("pxtp", "%n instances")))
                << "\n";
            // What the load said along the way (a part of the form left out
            // past a limit) stands beside it.
            for (const QString& message : host.QuietMessages()) {
                out << "note  " << message << "\n";
            }
        }
    }
    out << package << ": "
        << (failures == 0 ? VerifyText(QT_TRANSLATE_NOOP("pxtp", "verified"))
                          : Plural(failures, QT_TRANSLATE_NOOP("pxtp", "%n failure"),
                              QT_TRANSLATE_NOOP("pxtp", "%n failures")))
        << (warnings == 0 ? QString()
                          : ", "
                       + Plural(
                           warnings, QT_TRANSLATE_NOOP("pxtp", "%n warning"), QT_TRANSLATE_NOOP("pxtp", "%n warnings")))
        << "\n";
    return failures == 0 ? 0 : 1;
}
