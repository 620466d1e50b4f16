#include "package_commands.h"

#include "package_reader.h"

#include "document/encryptor.h"
#include "document/file_helpers.h"
#include "document/memfile_bytes.h"
#include "document/package_archive.h"
#include "document/xml_interface.h"
#include "zip/zip_archive.h"
#include "zip/zip_exception.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

// ---- Reading the documents of a package through the DOM -------------------

std::vector<pxml::Node> Children(const pxml::Node& node, std::u16string_view name = {})
{
    std::vector<pxml::Node> result;
    if (!node) {
        return result;
    }
    for (pxml::Node child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.Type() == pxml::NodeType::Element && (name.empty() || child.NodeName() == name)) {
            result.push_back(child);
        }
    }
    return result;
}

pxml::Node Child(const pxml::Node& node, std::u16string_view name)
{
    const auto all = Children(node, name);
    return all.empty() ? pxml::Node() : all.front();
}

QString Attribute(const pxml::Node& node, std::u16string_view name)
{
    return QString::fromStdU16String(node.GetAttribute(name).value_or(std::u16string()));
}

QString TextOf(const pxml::Node& node)
{
    return node ? QString::fromStdU16String(node.Text()).trimmed() : QString();
}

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

pxml::Node Parse(CXMLInterface& xml, const PackageMemberInfo* member)
{
    if (member == nullptr || !member->read) {
        return {};
    }
    return xml.LoadDocument(member->data, false, {}, {}, false);
}

void ReadPages(const pxml::Node& root, std::vector<PageSummary>& pages)
{
    for (const pxml::Node& page : Children(root, u"page")) {
        PageSummary summary{Attribute(page, u"id"), {}};
        for (const pxml::Node& title : Children(page, u"title")) {
            if (!title.HasAttribute(u"locale") || summary.title.isEmpty()) {
                summary.title = TextOf(title);
                if (!title.HasAttribute(u"locale")) {
                    break;
                }
            }
        }
        pages.push_back(summary);
    }
}

FormSummary Summarise(CDocumentHost& host, const PackageContents& contents)
{
    FormSummary form;
    CXMLInterface xml(host);
    const pxml::Node root = Parse(xml, contents.Find(QString::fromLatin1(PackageMemberName(kMemberForm))));
    if (!root) {
        return form;
    }
    form.found = true;
    form.ns = Attribute(root, u"xmlns");
    form.schema = SchemaFileForNamespace(form.ns);
    form.mode = form.schema.startsWith(QLatin1String("form-3.2/")) || form.schema == QLatin1String("form.xsd") ? 2 : 1;
    form.id = Attribute(root, u"id");
    pxml::Node info = Child(root, u"info");
    if (!info) {
        // Form-server packages of the 2.4 and 2.5 schemas keep it in info.xml.
        info = Parse(xml, contents.Find(QString::fromLatin1(PackageMemberName(kMemberInfo))));
    }
    form.title = TextOf(Child(info, u"title"));
    form.version = TextOf(Child(info, u"version"));

    pxml::Node model = Child(root, u"model");
    if (!model) {
        model = Child(root, u"model:model");
    }
    for (const pxml::Node& dataset : Children(model, u"dataset")) {
        DatasetSummary summary{Attribute(dataset, u"id"), Attribute(dataset, u"xsi:type"), Attribute(dataset, u"usage"),
                               {}};
        for (const pxml::Node& element : Children(dataset, u"element")) {
            summary.elements.append(Attribute(element, u"id") + u':' + Attribute(element, u"xsi:type"));
        }
        form.datasets.push_back(summary);
    }

    if (form.mode == 1) {
        ReadPages(root, form.pages);
    } else {
        // The pages of a form-server form stand in its layout member, named
        // by the package description's "layout" option.
        const pxml::Node description =
            Parse(xml, contents.Find(QString::fromLatin1(PackageMemberName(kMemberPackageDescription))));
        for (const pxml::Node& param : Children(Child(description, u"options"), u"param")) {
            if (Attribute(param, u"name") == QLatin1String("layout")) {
                form.layoutMember = TextOf(param) + QStringLiteral(".layout");
            }
        }
        if (!form.layoutMember.isEmpty()) {
            ReadPages(Parse(xml, contents.Find(form.layoutMember)), form.pages);
        }
    }

    const pxml::Node data = Parse(xml, contents.Find(QString::fromLatin1(PackageMemberName(kMemberData))));
    for (const pxml::Node& instance : Children(data, u"instance")) {
        InstanceSummary summary;
        const pxml::Node row = Child(instance, u"datarow");
        summary.key = TextOf(Child(row, u"key"));
        for (const pxml::Node& element : Children(row, u"element")) {
            summary.values.emplace_back(Attribute(element, u"id"), QString::fromStdU16String(element.Text()));
        }
        form.instances.push_back(summary);
    }
    return form;
}

QString StateText(int state)
{
    return state == 2 ? QStringLiteral("encrypted with the built-in key and a user password")
                      : QStringLiteral("encrypted with the built-in key");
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

}  // namespace

int CommandInfo(CConsoleHost& host, const QString& package, bool json, QTextStream& out, QTextStream& err)
{
    PackageContents contents;
    if (!ReadOrFail(host, package, contents, err)) {
        return 1;
    }
    const FormSummary form = Summarise(host, contents);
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
                pages.append(QJsonObject{{QStringLiteral("id"), page.id}, {QStringLiteral("title"), page.title}});
            }
            f[QStringLiteral("pages")] = pages;
            QJsonArray datasets;
            for (const DatasetSummary& dataset : form.datasets) {
                datasets.append(QJsonObject{{QStringLiteral("id"), dataset.id},
                                            {QStringLiteral("kind"), dataset.kind},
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
            instances.append(QJsonObject{{QStringLiteral("key"), instance.key}, {QStringLiteral("values"), values}});
        }
        root[QStringLiteral("instances")] = instances;
        out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
        return 0;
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
            << (member.method == 8 ? "deflated" : member.method == 0 ? "stored" : "method " + QString::number(member.method))
            << ", crc " << QString::number(member.crc, 16).rightJustified(8, u'0') << ")";
        if (!member.error.isEmpty()) {
            out << "  ERROR: " << member.error;
        }
        out << "\n";
    }
    if (!form.found) {
        out << "Form:      no readable form.pxt\n";
        return 0;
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
    out << "Instances: " << form.instances.size() << "\n";
    int number = 0;
    for (const InstanceSummary& instance : form.instances) {
        out << "  " << ++number << (instance.key.isEmpty() ? QString() : " [" + instance.key + "]") << "\n";
        for (const auto& [name, value] : instance.values) {
            out << "    " << name << " = " << value << "\n";
        }
    }
    return 0;
}

int CommandUnpack(CConsoleHost& host, const QString& package, const QString& folder, QTextStream& out,
                  QTextStream& err)
{
    PackageContents contents;
    if (!ReadOrFail(host, package, contents, err)) {
        return 1;
    }
    int failures = 0;
    for (const PackageMemberInfo& member : contents.members) {
        if (!IsSafeEntryName(member.name)) {
            err << "pxtp: " << member.name << ": the name leaves the target folder; not unpacked" << Qt::endl;
            ++failures;
            continue;
        }
        const QString target = QDir(folder).filePath(QString(member.name).replace(u'\\', u'/'));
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

int CommandPack(CConsoleHost& host, const QString& folder, const QString& package, QTextStream& out,
                QTextStream& err)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        err << "pxtp: the folder " << folder << " does not exist" << Qt::endl;
        return 1;
    }
    if (!host.password.isEmpty()) {
        const PasswordDialogOptions rules{false, true, true};
        if (const auto refusal = CEncryptionPassword::Check(host.password, rules)) {
            err << "pxtp: "
                << FormatMessage(*refusal, {QString::number(CEncryptionPassword::kMaxLength)}) << Qt::endl;
            return 1;
        }
    }
    QStringList names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        names.append(dir.relativeFilePath(it.next()));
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
        if (!archive.OpenMemory(zipFile, 2)) {
            err << "pxtp: cannot create the archive in memory" << Qt::endl;
            return 1;
        }
        for (const QString& name : names) {
            QByteArray bytes;
            QString error;
            if (!ReadWholeFile(dir.filePath(name), bytes, kMaxMemberBytes, &error)) {
                err << "pxtp: cannot read " << dir.filePath(name) << ": " << error << Qt::endl;
                archive.Close(1);
                return 1;
            }
            CZipMemFile member(1024);
            AppendToMemFile(member, bytes);
            member.SeekToBegin();
            if (!archive.AddEntryFromMemory(member, name.toStdU16String(), -1, 7, 65536)) {
                err << "pxtp: cannot add " << name << " to the archive" << Qt::endl;
                archive.Close(1);
                return 1;
            }
        }
        CEncryptor encryptor(host);
        const bool written = encryptor.EncryptPackageArchive(archive, zipFile, package, host.password);
        archive.Close(0);
        if (!written) {
            return 1;
        }
    } catch (const CZipException& e) {
        archive.Close(1);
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
    }
    out << package << ": " << (failures == 0 ? "verified" : QString::number(failures) + " failures") << "\n";
    return failures == 0 ? 0 : 1;
}
