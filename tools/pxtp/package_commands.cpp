#include "tools/pxtp/package_commands.h"

#include "tools/pxtp/package_reader.h"

#include "filler/document/encryptor.h"
#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/document/package_archive.h"
#include "filler/document/package_crypt.h"
#include "filler/document/xml_interface.h"
#include "filler/document/xml_loaders.h"
#include "filler/model/dataset.h"
#include "filler/model/element.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/zip/zip_archive.h"
#include "filler/zip/zip_exception.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Passes everything to the tool's host and records the server-form flag.
class CServerFormRecorder final : public IDocumentHost {
public:
    CServerFormRecorder(IDocumentHost& host, int& flag)
        : m_host(host)
        , m_flag(flag)
    {
    }
    IMessageSink& Messages() override { return m_host.Messages(); }
    QVariant ReadSetting(const QString& key, const QVariant& value) override { return m_host.ReadSetting(key, value); }
    QString SchemaFolder() override { return m_host.SchemaFolder(); }
    void SetServerForm(int flag) override { m_flag = flag; }

private:
    IDocumentHost& m_host;
    int& m_flag;
};

struct PageSummary {
    QString id;
    QString title;
};

struct DatasetSummary {
    QString id;
    QString kind;
    QString usage;
    QStringList elements;
};

struct InstanceSummary {
    QString key;
    std::vector<std::pair<QString, QString>> values;
};

struct FormSummary {
    bool found = false;
    QString problem;
    QString ns;
    QString schema;
    int mode = 1;
    QString id;
    QString title;
    QString version;
    QString layoutMember;
    std::vector<PageSummary> pages;
    std::vector<DatasetSummary> datasets;
    std::vector<InstanceSummary> instances;
};

std::unique_ptr<CZipMemFile> MemberFile(const PackageContents& contents, const QString& name)
{
    const PackageMemberInfo* member = contents.Find(name);
    if (member == nullptr || !member->read) {
        return nullptr;
    }
    auto file = NewMemFile();
    AppendToMemFile(*file, member->data);
    return file;
}

// What the program's model holds of the package: the documents loaded by the
// same loaders, in the same order, as when the program opens it.
FormSummary Summarise(CConsoleHost& host, const PackageContents& contents)
{
    FormSummary summary;
    CXMLInterface xml(host);
    const auto formFile = MemberFile(contents, QString::fromLatin1(PackageMemberName(kMemberForm)));
    if (!formFile) {
        summary.problem = QStringLiteral("the package has no readable form.pxt");
        return summary;
    }
    {
        const pxml::Node root = xml.LoadDocument(formFile.get(), false, {}, {}, false);
        summary.ns = root ? CForm::ReadNamespaceAttribute(root) : QString();
        summary.schema = SchemaFileForNamespace(summary.ns);
    }
    try {
        int serverForm = 0;
        CServerFormRecorder recorder(host, serverForm);
        CFormLoader loader(xml, recorder);
        CForm form(&host);
        int mode = 1;
        if (!loader.Load(formFile.get(), form, mode)) {
            summary.problem = QStringLiteral("the form description does not load");
            return summary;
        }
        summary.found = true;
        summary.mode = mode;
        if (serverForm == 1 && mode == 1) {
            CInfoLoader infoLoader(xml);
            const auto infoFile = MemberFile(contents, QString::fromLatin1(PackageMemberName(kMemberInfo)));
            if (!infoFile || !infoLoader.Load(infoFile.get(), form)) {
                summary.problem = QStringLiteral("the info document (info.xml) of this form-server form does not load");
            }
        }
        CExtraXML extra;
        bool hasExtra = false;
        if (const auto extraFile
            = MemberFile(contents, QString::fromLatin1(PackageMemberName(kMemberPackageDescription)))) {
            CExtraXMLLoader extraLoader(xml);
            hasExtra = extraLoader.Load(extraFile.get(), extra, mode);
            if (!hasExtra) {
                summary.problem = QStringLiteral("the package description (form-package.xml) does not load");
            }
        }
        if (serverForm == 1 && mode == 2) {
            summary.layoutMember = hasExtra ? extra.GetLayout() + QStringLiteral(".layout") : QString();
            const auto layoutFile = MemberFile(contents, summary.layoutMember);
            if (!layoutFile || !loader.LoadLayout(layoutFile.get(), form, mode)) {
                summary.problem = QStringLiteral("the layout member '%1' does not load").arg(summary.layoutMember);
            }
        }
        summary.title = form.GetTitle();
        summary.version = form.GetVersion();
        summary.id = form.GetId();
        for (int i = 0; i < form.GetPageCount(); ++i) {
            const CPage* page = form.GetPage(i);
            summary.pages.push_back({page->GetId(), page->GetTitle()});
        }
        QStringList elementOrder;
        const auto& datasets = form.GetModel().GetDatasets();
        for (qsizetype i = 0; i < datasets.GetCount(); ++i) {
            const CDataset* dataset = datasets.GetAt(i);
            DatasetSummary d {dataset->GetId(), dataset->GetKindText(), dataset->GetUsage(), {}};
            const auto& elements = dataset->GetElementMap();
            for (qsizetype j = 0; j < elements.GetCount(); ++j) {
                d.elements.append(elements.GetAt(j)->GetName());
                if (dataset == form.GetModel().GetPrimaryDataset()) {
                    elementOrder.append(elements.GetAt(j)->GetName());
                }
            }
            summary.datasets.push_back(d);
        }
        CFormData data(&form, nullptr);
        if (const auto dataFile = MemberFile(contents, QString::fromLatin1(PackageMemberName(kMemberData)))) {
            CDataLoader dataLoader(xml, host);
            if (!dataLoader.LoadFromMemFile(dataFile.get(), data)) {
                summary.problem = QStringLiteral("the data document (defaultData.xml) does not load");
            }
        }
        for (int n = 1; n <= data.GetInstanceCount(); ++n) {
            const CDataRow& row = data.GetInstanceAt(n)->GetDataRow();
            InstanceSummary instance;
            instance.key = row.GetKey();
            // The primary dataset's order first, then the other names.
            QStringList names = elementOrder;
            QStringList rest = row.GetValues().keys();
            rest.sort();
            for (const QString& name : rest) {
                if (!names.contains(name)) {
                    names.append(name);
                }
            }
            for (const QString& name : names) {
                if (row.GetValues().contains(name)) {
                    instance.values.emplace_back(name, row.GetValues().value(name));
                }
            }
            summary.instances.push_back(instance);
        }
    } catch (const std::exception& e) {
        summary.problem = QStringLiteral("loading failed: %1").arg(QString::fromUtf8(e.what()));
    }
    return summary;
}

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

bool ReadOrFail(CConsoleHost& host, const QString& package, PackageContents& contents, QTextStream& err)
{
    QString error;
    if (!ReadPackage(host, package, host.password, contents, error)) {
        err << "pxtp: " << package << ": " << error << Qt::endl;
        return false;
    }
    return true;
}

} // namespace

int CommandInfo(CConsoleHost& host, const QString& package, bool json, QTextStream& out, QTextStream& err)
{
    PackageContents contents;
    if (!ReadOrFail(host, package, contents, err)) {
        return 1;
    }
    const FormSummary form = Summarise(host, contents);
    // Members that cannot be read make the package a damaged one: the
    // description is still printed, and the exit status says so.
    int damaged = 0;
    for (const PackageMemberInfo& member : contents.members) {
        if (!member.folder && !member.read) {
            err << "pxtp: " << package << ": the member " << member.name << " is damaged: " << member.error << Qt::endl;
            ++damaged;
        }
    }
    const int status = damaged == 0 ? 0 : 1;
    if (json) {
        QJsonObject root;
        root[QStringLiteral("package")] = package;
        root[QStringLiteral("state")] = contents.state;
        root[QStringLiteral("protected")] = contents.state == 2;
        QJsonArray members;
        for (const PackageMemberInfo& member : contents.members) {
            QJsonObject m;
            m[QStringLiteral("name")] = member.name;
            m[QStringLiteral("folder")] = member.folder;
            m[QStringLiteral("size")] = qint64(member.size);
            m[QStringLiteral("compressedSize")] = qint64(member.compressedSize);
            m[QStringLiteral("method")] = member.method;
            m[QStringLiteral("crc")] = QString::number(member.crc, 16).rightJustified(8, u'0');
            if (!member.error.isEmpty()) {
                m[QStringLiteral("error")] = member.error;
            }
            members.append(m);
        }
        root[QStringLiteral("members")] = members;
        root[QStringLiteral("loads")] = form.found && form.problem.isEmpty();
        if (!form.problem.isEmpty()) {
            root[QStringLiteral("problem")] = form.problem;
        }
        if (form.found) {
            QJsonObject f;
            f[QStringLiteral("namespace")] = form.ns;
            f[QStringLiteral("schema")] = form.schema;
            f[QStringLiteral("mode")] = form.mode;
            f[QStringLiteral("id")] = form.id;
            f[QStringLiteral("title")] = form.title;
            f[QStringLiteral("version")] = form.version;
            QJsonArray pages;
            for (const PageSummary& page : form.pages) {
                pages.append(QJsonObject {{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
            }
            f[QStringLiteral("pages")] = pages;
            QJsonArray datasets;
            for (const DatasetSummary& dataset : form.datasets) {
                datasets.append(QJsonObject {{QStringLiteral("id"), dataset.id}, {QStringLiteral("kind"), dataset.kind},
                    {QStringLiteral("usage"), dataset.usage},
                    {QStringLiteral("elements"), QJsonArray::fromStringList(dataset.elements)}});
            }
            f[QStringLiteral("datasets")] = datasets;
            root[QStringLiteral("form")] = f;
        }
        QJsonArray instances;
        for (const InstanceSummary& instance : form.instances) {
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
    for (const PackageMemberInfo& member : contents.members) {
        if (member.folder) {
            out << "  " << member.name << " (folder)\n";
            continue;
        }
        out << "  " << member.name << "  " << member.size << " bytes (" << member.compressedSize << " stored, "
            << (member.method == 8          ? "deflated"
                       : member.method == 0 ? "stored"
                                            : "method " + QString::number(member.method))
            << ", crc " << QString::number(member.crc, 16).rightJustified(8, u'0') << ")";
        if (!member.error.isEmpty()) {
            out << "  ERROR: " << member.error;
        }
        out << "\n";
    }
    if (!form.found) {
        out << "Form:      does not load: " << form.problem << "\n";
        return status;
    }
    out << "Form:      " << (form.title.isEmpty() ? QStringLiteral("(no title)") : form.title);
    if (!form.version.isEmpty()) {
        out << ", version " << form.version;
    }
    out << "\n";
    out << "Schema:    " << (form.schema.isEmpty() ? QStringLiteral("unknown namespace ") + form.ns : form.schema)
        << (form.mode == 2 ? " (form server)" : "") << "\n";
    out << "Pages:     " << form.pages.size();
    if (!form.layoutMember.isEmpty()) {
        out << " (from " << form.layoutMember << ")";
    }
    out << "\n";
    for (const PageSummary& page : form.pages) {
        out << "  " << page.id << (page.title.isEmpty() ? QString() : ": " + page.title) << "\n";
    }
    out << "Datasets:  " << form.datasets.size() << "\n";
    for (const DatasetSummary& dataset : form.datasets) {
        out << "  " << dataset.id << " (" << dataset.kind << (dataset.usage.isEmpty() ? "" : ", " + dataset.usage)
            << "): " << dataset.elements.join(QStringLiteral(", ")) << "\n";
    }
    if (!form.problem.isEmpty()) {
        out << "Problem:   " << form.problem << "\n";
    }
    out << "Instances: " << form.instances.size() << "\n";
    int number = 0;
    for (const InstanceSummary& instance : form.instances) {
        out << "  " << ++number << (instance.key.isEmpty() ? QString() : " [" + instance.key + "]") << "\n";
        for (const auto& [name, value] : instance.values) {
            out << "    " << name << " = " << value << "\n";
        }
    }
    return status;
}

int CommandUnpack(CConsoleHost& host, const QString& package, const QString& folder, QTextStream& out, QTextStream& err)
{
    PackageContents contents;
    if (!ReadOrFail(host, package, contents, err)) {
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
    for (const PackageMemberInfo& member : contents.members) {
        QString target;
        if (IsSafeEntryName(member.name)) {
            target = QDir::cleanPath(QDir(root).filePath(QString(member.name).replace(u'\\', u'/')));
        }
        targets.append(target);
        if (target.isEmpty()) {
            err << "pxtp: " << member.name << ": the name leaves the target folder; not unpacked" << Qt::endl;
            ++failures;
            continue;
        }
        if (!StaysInside(root, target)) {
            err << "pxtp: " << target << " lies behind a link that leaves the target folder" << Qt::endl;
            ++failures;
            continue;
        }
        const QFileInfo info(target);
        if (member.folder) {
            if (info.exists() && !info.isDir()) {
                err << "pxtp: " << target << " already exists and is not a folder" << Qt::endl;
                ++failures;
            }
            continue;
        }
        if (info.exists() || info.isSymLink() || seen.contains(target)) {
            err << "pxtp: " << target << " already exists; unpack into an empty folder" << Qt::endl;
            ++failures;
        }
        seen.insert(target);
    }
    if (failures != 0) {
        return 1;
    }
    for (size_t i = 0; i < contents.members.size(); ++i) {
        const PackageMemberInfo& member = contents.members[i];
        const QString& target = targets[qsizetype(i)];
        if (member.folder) {
            if (!QDir().mkpath(target)) {
                err << "pxtp: cannot create the folder " << target << Qt::endl;
                ++failures;
            }
            continue;
        }
        if (!member.read) {
            err << "pxtp: " << member.name << ": " << member.error << Qt::endl;
            ++failures;
            continue;
        }
        QString error;
        if (!WriteBytesAtomically(target, member.data, &error)) {
            err << "pxtp: cannot write " << target << ": " << error << Qt::endl;
            ++failures;
            continue;
        }
        out << member.name << "\n";
    }
    return failures == 0 ? 0 : 1;
}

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
    QStringList names;
    // A package written into the folder it is packed from is not packed into
    // its successor.
    const QString output = QFileInfo(package).canonicalFilePath();
    QDirIterator it(dir.absolutePath(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!output.isEmpty() && QFileInfo(path).canonicalFilePath() == output) {
            continue;
        }
        names.append(dir.relativeFilePath(path));
    }
    std::sort(names.begin(), names.end());
    if (names.isEmpty()) {
        err << "pxtp: the folder " << folder << " holds no files" << Qt::endl;
        return 1;
    }
    if (!names.contains(QString::fromLatin1(PackageMemberName(kMemberForm)))) {
        err << "pxtp: warning: " << folder << " has no form.pxt; the program will not open the package" << Qt::endl;
    }

    CZipMemFile zipFile(1024);
    CZipArchive archive;
    try {
        if (!archive.OpenMemory(zipFile, CZipArchive::kCreate)) {
            err << "pxtp: cannot create the archive in memory" << Qt::endl;
            return 1;
        }
        for (const QString& name : names) {
            QByteArray bytes;
            QString error;
            if (!ReadWholeFile(dir.filePath(name), bytes, kMaxMemberBytes, &error)) {
                err << "pxtp: cannot read " << dir.filePath(name) << ": " << error << Qt::endl;
                archive.Close(CZipArchive::kCloseAfterException);
                return 1;
            }
            CZipMemFile member(1024);
            AppendToMemFile(member, bytes);
            member.SeekToBegin();
            if (!archive.AddEntryFromMemory(member, name.toStdU16String(), -1, 7, 65536)) {
                err << "pxtp: cannot add " << name << " to the archive" << Qt::endl;
                archive.Close(CZipArchive::kCloseAfterException);
                return 1;
            }
        }
        CEncryptor encryptor(host);
        const bool written = encryptor.EncryptPackageArchive(archive, zipFile, package, host.password);
        archive.Close(CZipArchive::kCloseNormal);
        if (!written) {
            return 1;
        }
    } catch (const CZipException& e) {
        archive.Close(CZipArchive::kCloseAfterException);
        err << "pxtp: " << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    out << package << ": " << names.size() << " members, " << StateText(host.password.isEmpty() ? 1 : 2) << "\n";
    return 0;
}

int CommandVerify(CConsoleHost& host, const QString& package, QTextStream& out, QTextStream& err)
{
    PackageContents contents;
    if (!ReadOrFail(host, package, contents, err)) {
        return 1;
    }
    CXMLInterface xml(host);
    int failures = 0;
    bool hasForm = false;
    for (const PackageMemberInfo& member : contents.members) {
        if (member.folder) {
            continue;
        }
        if (!member.read) {
            err << "FAIL  " << member.name << ": " << member.error << Qt::endl;
            ++failures;
            continue;
        }
        const QString lower = member.name.toLower();
        const bool isForm = lower == QLatin1String("form.pxt");
        hasForm = hasForm || isForm;
        const bool isXml = isForm || lower.endsWith(QLatin1String(".xml")) || lower.endsWith(QLatin1String(".layout"))
            || lower.endsWith(QLatin1String(".pxt"));
        const bool isLayout = IsLayoutMemberName(member.name);
        const QByteArray head = member.data.left(64).trimmed();
        if (isLayout && !head.startsWith('<') && !head.startsWith("\xEF\xBB\xBF")) {
            out << "ok    " << member.name << " (crc; binary layout document)\n";
            continue;
        }
        if (!isXml && !isLayout) {
            out << "ok    " << member.name << " (crc)\n";
            continue;
        }
        const pxml::Node root = xml.LoadDocument(member.data, false, {}, {}, false);
        if (!root) {
            err << "FAIL  " << member.name << ": not well-formed XML\n" << xml.GetLastError() << Qt::endl;
            ++failures;
            continue;
        }
        if (isLayout) {
            if (root.NodeName() != u"s-oxa") {
                err << "FAIL  " << member.name << ": a layout document's root is s-oxa, not "
                    << QString::fromStdU16String(root.NodeName()) << Qt::endl;
                ++failures;
            } else {
                out << "ok    " << member.name << " (crc; layout XML)\n";
            }
            continue;
        }
        const QString ns = QString::fromStdU16String(root.NamespaceUri());
        const QString schema = SchemaFileForNamespace(ns);
        if (schema.isEmpty()) {
            if (isForm) {
                err << "FAIL  " << member.name << ": the namespace '" << ns << "' names no form schema" << Qt::endl;
                ++failures;
            } else {
                out << "ok    " << member.name << " (crc; well-formed, no schema for '" << ns << "')\n";
            }
            continue;
        }
        if (!xml.LoadDocument(member.data, true, schema, ns, false)) {
            err << "FAIL  " << member.name << ": does not match " << schema << "\n" << xml.GetLastError() << Qt::endl;
            ++failures;
            continue;
        }
        out << "ok    " << member.name << " (crc; valid against " << schema << ")\n";
    }
    if (!hasForm) {
        err << "FAIL  the package has no form.pxt" << Qt::endl;
        ++failures;
    } else if (failures == 0) {
        // The documents load into the model as the program loads them.
        const FormSummary form = Summarise(host, contents);
        if (!form.found || !form.problem.isEmpty()) {
            err << "FAIL  " << form.problem << Qt::endl;
            ++failures;
        } else {
            out << "ok    the form loads: " << form.pages.size() << " pages, " << form.instances.size()
                << " instances\n";
        }
    }
    out << package << ": " << (failures == 0 ? "verified" : QString::number(failures) + " failures") << "\n";
    return failures == 0 ? 0 : 1;
}
