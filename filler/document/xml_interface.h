// The program's one XML service: parses a document from memory, optionally
// validates it against a schema file from the program's schema folder, and
// hands back its root element. Parsing never loads a DTD, substitutes
// entities or touches the network; schemas come from the schema folder only.
#pragma once

#include "document/document_host.h"
#include "xml/dom.h"
#include "xml/schema_cache.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class CZipMemFile;

class CXMLInterface {
public:
    explicit CXMLInterface(CDocumentHost& host);
    virtual ~CXMLInterface();
    CXMLInterface(const CXMLInterface&) = delete;
    CXMLInterface& operator=(const CXMLInterface&) = delete;

    // Parses the bytes (UTF-8; anything before the first "<" and the control
    // characters XML forbids are dropped) and returns the root element, or a
    // null node when the text does not parse or, with validate, does not
    // match the schema at schemaLocation (a name relative to the schema
    // folder, such as "form-3.2/form.xsd"). The schema is used for the
    // namespace its file declares; `ns` names the namespace the caller
    // expects. On failure the error text is kept (GetLastError) and, with
    // report, shown through the host; callers that will try again quietly
    // pass report false and call ReportLastError when they give up.
    pxml::Node LoadDocument(const QByteArray& bytes, bool validate, const QString& schemaLocation,
                            const QString& ns, bool report = true);
    pxml::Node LoadDocument(CZipMemFile* file, bool validate, const QString& schemaLocation, const QString& ns,
                            bool report = true);

    // The error text of the most recent parse ("" after a success).
    const QString& GetLastError() const { return m_lastError; }
    void ReportLastError();

    // The document of the most recent parse.
    const pxml::Document& GetDocument() const { return m_document; }

    // The full path of a schema name; empty when the name would leave the
    // schema folder.
    QString SchemaPath(const QString& schemaLocation) const;

private:
    // The compiled schema of a file, compiled on first use.
    const pxml::SchemaCache& SchemaFor(const QString& path);
    void Fail(uint32_t code, long line, long linePos, const QString& reason, bool report);

    CDocumentHost& m_host;
    pxml::Document m_document;
    QString m_lastError;
    QStringList m_lastErrorArgs;
    std::map<QString, std::unique_ptr<pxml::SchemaCache>> m_schemas;
};
