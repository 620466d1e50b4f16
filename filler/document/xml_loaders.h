// The loaders of the package's XML documents: each knows which schema applies
// to its kind of document, how to fall back when the document does not
// validate, and which model object receives the root. A parse or validation
// failure is shown once, for the attempt that finally fails: the first
// attempts that the info and layout loaders expect to fail stay quiet.
// Exceptions of the model's Load reach the caller. Each takes the document's
// bytes as they are (a byte array or a memory file), without copying them.
#pragma once

#include "filler/document/xml_interface.h"
#include "filler/model/form_data.h"

#include <QString>

#include <functional>
#include <memory>

class CExtraXML;
class CForm;
class CZipMemFile;

class CFormLoader {
public:
    CFormLoader(CXMLInterface& xml, IDocumentHost& host)
        : m_xml(xml)
        , m_host(host)
    {
    }
    virtual ~CFormLoader() = default;

    // The form description. The namespace of its root chooses the schema and
    // the mode (2 for the form server's namespaces) and sets the host's
    // server-form flag.
    bool Load(CXmlBytes file, CForm& form, int& mode);
    // The layout member of a form-server package: its pages and style
    // classes are added to the form.
    bool LoadLayout(CXmlBytes file, CForm& form, int& mode);
    // The namespace the root of the form description names, as the last
    // Load read it, whether the form loaded or not (empty where it did not
    // parse): what it names is known without reading the form again.
    const QString& Namespace() const { return m_namespace; }

private:
    // The read of both: each record is read into `data`, and kept there
    // (EndLoad) only with `keep`.
    bool Read(CXmlBytes file, CFormData& data, CDocumentAccount& account, bool keep, bool report);

    CXMLInterface& m_xml;
    IDocumentHost& m_host;
    CAccountCharge m_held;
    QString m_namespace;
};

class CInfoLoader {
public:
    explicit CInfoLoader(CXMLInterface& xml)
        : m_xml(xml)
    {
    }
    virtual ~CInfoLoader() = default;
    bool Load(CXmlBytes file, CForm& form);

private:
    CXMLInterface& m_xml;
};

class CExtraXMLLoader {
public:
    explicit CExtraXMLLoader(CXMLInterface& xml)
        : m_xml(xml)
    {
    }
    virtual ~CExtraXMLLoader() = default;
    // The schema follows the form's mode: 1 the package description 1.0, any
    // other the form server's bundle.
    bool Load(CXmlBytes file, CExtraXML& extra, int mode);

private:
    CXMLInterface& m_xml;
};

class CDataLoader {
public:
    CDataLoader(CXMLInterface& xml, IDocumentHost& host)
        : m_xml(xml)
        , m_host(host)
    {
    }
    virtual ~CDataLoader() = default;

    // The records are read one at a time, each checked against the data
    // document's structure (that of "xml-data-1.0.xsd") and charged by what
    // it holds (CInstance::HeldBytes) to the account of the interface's
    // scope, or to one of the host's limits; while they are read, the
    // document's bytes and the texts being made are charged beside them.
    // Past the limit of the data (settings::kMaxDataMiB) the document is
    // refused where the reading reaches it, the data stay as they were and
    // the refusal names the setting. `wanted`, when given, is asked once
    // the document was read whole, before the records take its place: its
    // false (the reading was cancelled) leaves the data as they were.
    // `letGo`, when given, is called once the document is refused, before
    // the refusal is told: the caller lets go of the bytes there (nothing
    // reads them after it), so that they are not held while the message
    // waits for the person.
    bool LoadFromMemFile(CXmlBytes file, CFormData& data, const std::function<bool()>& wanted = {},
        const std::function<void()>& letGo = {});
    bool LoadFromFile(const QString& path, CFormData& data, const std::function<bool()>& wanted = {});
    // Whether the bytes would be read back as LoadFromMemFile reads them,
    // with the same checks and charges on `account` (given back as the
    // check ends), for the data of `form`; nothing is kept or shown. A
    // refusal leaves its reason with the interface (GetLastError).
    bool IsReadableBack(CXmlBytes file, CForm* form, CDocumentAccount& account);
    // What the records of the last load hold, charged until the charge goes.
    CAccountCharge TakeHeld() { return std::move(m_held); }
    // The data document as UTF-8 with a byte-order mark, replacing the file
    // atomically; the old file stays whole when anything fails, and when
    // the writing was abandoned at a turn (pclock::UntimedWorkAbandoned:
    // false without a word).
    // `showAtEnd`: what the data's document shows afterwards
    // (CFormData::WriteXml).
    bool SaveToFile(
        const QString& path, CFormData& data, CFormData::ShowAtEnd showAtEnd = CFormData::ShowAtEnd::Always);
    // The data document as UTF-8 without byte-order mark, written straight
    // into the bytes returned (no copy of the document is made on the way).
    // `expected`: about the size it will have (the document written last
    // time), so that the bytes are not moved as they grow; 0 when unknown.
    QByteArray SaveToBytes(
        CFormData& data, qsizetype expected = 0, CFormData::ShowAtEnd showAtEnd = CFormData::ShowAtEnd::Always);

    static constexpr qint64 kMaxDataFileBytes = qint64(256) << 20;
    static constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n";

private:
    // The read of both: each record is read into `data`, and kept there
    // (EndLoad) only with `keep`, and when `wanted` (if given) still wants
    // them; `letGo` as LoadFromMemFile's.
    bool Read(CXmlBytes file, CFormData& data, CDocumentAccount& account, bool keep, bool report,
        const std::function<bool()>& wanted = {}, const std::function<void()>& letGo = {});

    CXMLInterface& m_xml;
    IDocumentHost& m_host;
    CAccountCharge m_held;
};
