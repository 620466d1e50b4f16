#include "filler/document/xml_loaders.h"

#include "filler/document/file_helpers.h"
#include "filler/document/memfile_bytes.h"
#include "filler/model/atomic_save_file.h"
#include "filler/model/extra_xml.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/save_file.h"
#include "filler/model/string_table.h"
#include "filler/model/xml_archive.h"

#include <QBuffer>

namespace {

constexpr uint32_t kLoadAll = 0xffff;

struct FormSchemaRow {
    const char* contains;
    const char* schema;
    const char* ns; // the namespace the cache is told
    int mode; // 0: unchanged
    int serverForm;
};

// Tested in this order by containment in the lower-cased namespace.
const FormSchemaRow kFormSchemas[] = {
    {"form-2.1.xsd", "form-2.1.xsd", "form-2.1.xsd", 0, 0},
    {"form-2.4.xsd", "form-2.4.xsd", pxtns::kForm24, 0, 1},
    {"form-2.5.xsd", "form-2.5.xsd", pxtns::kForm25, 0, 1},
    {pxtns::kForm30, "form.xsd", pxtns::kForm30, 2, 1},
    {pxtns::kForm32, "form-3.2/form.xsd", pxtns::kForm32, 2, 1},
};

} // namespace

bool CFormLoader::Load(CXmlBytes file, CForm& form, int& mode)
{
    pxml::Node root = m_xml.LoadDocument(file, false, {}, {});
    if (!root) {
        return false;
    }
    const QString ns = CForm::ReadNamespaceAttribute(root).toLower();
    if (ns.isEmpty()) {
        return false;
    }
    const FormSchemaRow* row = nullptr;
    for (const FormSchemaRow& candidate : kFormSchemas) {
        if (ns.contains(QString::fromLatin1(candidate.contains).toLower())) {
            row = &candidate;
            break;
        }
    }
    if (row == nullptr) {
        return false;
    }
    if (row->mode != 0) {
        mode = row->mode;
    }
    root = m_xml.ValidateDocument(file, QString::fromLatin1(row->schema), QString::fromLatin1(row->ns));
    if (!root) {
        return false;
    }
    m_host.SetServerForm(row->serverForm);
    return form.Load(kLoadAll, root, mode);
}

bool CFormLoader::LoadLayout(CXmlBytes file, CForm& form, int& mode)
{
    // The first attempt is expected to fail for every layout of another
    // schema: it stays quiet.
    pxml::Node root
        = m_xml.LoadDocument(file, true, QStringLiteral("form-2.1.xsd"), QString::fromLatin1(pxtns::kForm21), false);
    if (!root) {
        const QString error = m_xml.GetLastError().toLower();
        if (error.contains(QLatin1String("form-2.4.xsd"))) {
            root = m_xml.LoadDocument(file, false, QStringLiteral("form-2.4.xsd"), QStringLiteral("form-2.4.xsd"));
        } else if (error.contains(QLatin1String("form-2.5.xsd"))) {
            root = m_xml.LoadDocument(file, false, QStringLiteral("form-2.5.xsd"), QStringLiteral("form-2.5.xsd"));
        } else {
            mode = 2;
            root = m_xml.LoadDocument(file, false, QStringLiteral("form.xsd"), QStringLiteral("form.xsd"));
        }
        if (!root) {
            return false;
        }
        m_host.SetServerForm(1);
    }
    return form.LoadPages(kLoadAll, root, mode);
}

bool CInfoLoader::Load(CXmlBytes file, CForm& form)
{
    pxml::Node root
        = m_xml.LoadDocument(file, true, QStringLiteral("form-2.1.xsd"), QString::fromLatin1(pxtns::kForm21), false);
    if (!root) {
        if (!m_xml.GetLastError().toLower().contains(QLatin1String("info-1.0.xsd"))) {
            m_xml.ReportLastError();
            return false;
        }
        root = m_xml.LoadDocument(file, false, QStringLiteral("info-1.0.xsd"), QString::fromLatin1(pxtns::kInfo));
        if (!root) {
            return false;
        }
    }
    return form.GetInfo().Load(kLoadAll, root, 1);
}

bool CExtraXMLLoader::Load(CXmlBytes file, CExtraXML& extra, int mode)
{
    const bool bundle = mode != CSchemaObject::kLoadModeForm;
    const pxml::Node root = m_xml.LoadDocument(file, true,
        bundle ? QStringLiteral("form-3.2/form-bundle.xsd") : QStringLiteral("form-package-1.0.xsd"),
        QString::fromLatin1(bundle ? pxtns::kBundle32 : pxtns::kPackage));
    if (!root) {
        return false;
    }
    return extra.Load(kLoadAll, root, 1);
}

bool CDataLoader::LoadFromMemFile(CXmlBytes file, CFormData& data)
{
    // The records are read one at a time as the parse hands them over: the
    // tree of a register (many times the size of its values) is never whole.
    // A document refused on the way leaves the data as they were.
    CRowNames names;
    if (!m_xml.LoadDocumentEachChild(file, QStringLiteral("xml-data-1.0.xsd"),
            [&](const pxml::Node& child) { data.LoadRootChild(child, names); })) {
        data.AbandonLoad();
        return false;
    }
    data.RemoveAllInstances();
    data.EndLoad();
    return true;
}

bool CDataLoader::LoadFromFile(const QString& path, CFormData& data)
{
    QByteArray bytes;
    ReadWholeFile(path, bytes, qint64(kMaxDataFileBytes));
    return LoadFromMemFile(bytes, data);
}

bool CDataLoader::SaveToFile(const QString& path, CFormData& data)
{
    AtomicSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_host.Messages().Show(IDS_FILE_COULD_NOT_BE_SAVED, {path, file.errorString()});
        return false;
    }
    try {
        file.write("\xEF\xBB\xBF");
        CXMLArchive archive(file);
        archive.WriteString(QString::fromLatin1(kDeclaration));
        data.WriteXml(archive);
        archive.Close();
    } catch (const CXMLWriteError&) {
        file.cancelWriting();
    }
    if (!CommitSaveFile(file)) {
        m_host.Messages().Show(IDS_FAILED_TO_SAVE_AS_UTF8);
        return false;
    }
    return true;
}

std::unique_ptr<CZipMemFile> CDataLoader::SaveToMemFile(CFormData& data)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    CXMLArchive archive(buffer);
    archive.WriteString(QString::fromLatin1(kDeclaration));
    data.WriteXml(archive);
    archive.Close();
    buffer.close();
    auto file = NewMemFile();
    AppendToMemFile(*file, bytes);
    return file;
}
