#include "document/xml_loaders.h"

#include "document/memfile_bytes.h"

pxml::Node CXMLInterface::LoadDocument(CZipMemFile* file, bool validate, const QString& schemaLocation,
                                       const QString& ns, bool report)
{
    return LoadDocument(file ? MemFileBytes(*file) : QByteArray(), validate, schemaLocation, ns, report);
}
