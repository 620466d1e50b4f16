// The package description ("form-package.xml"): who made the package, where
// filled forms are uploaded, which document actions it permits, a few
// options and the signature settings.
#pragma once

#include "filler/model/schema_object.h"

#include <QMap>
#include <QString>
#include <QStringList>

// Load fills the three parts from the matching children of the root. The getters only read what
// Load stored, so options that were never named come back as empty strings.
class CExtraXML : public CSchemaObject {
public:
    class COptions : public CSchemaObject {
    public:
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        // The names of every option the program reads (as written).
        static const QStringList& KnownOptions();
        // Maps each option name to its value, filled from each param child. A repeated name keeps
        // the value of its last param.
        QMap<QString, QString> m_options;
    };

    class CHeader : public CSchemaObject {
    public:
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        QString m_packageSpecification;
        QString m_packageCreator;
        QString m_packageSource;
        QString m_packageId;
        QString m_uploadLocation;
        QString m_form;
        // 1 unless the creator text ends in one of the versions listed in CHeader::Load. Load
        // resets it to 1 before it checks.
        int m_showControlBackgroundDefault = 1;
    };

    class CSignature : public CSchemaObject {
    public:
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        QString m_managerUrl;
        QString m_managerCertificate;
        QString m_backendCertificate;
        QString m_allowUserSelection;
        QString m_previewFormat;
    };

    CExtraXML() = default;
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;

    bool IsActionPermitted(const QString& action) const;
    // Each option getter gives an empty string when no param named that option.
    QString GetMultiInstanceMode() const { return m_options.m_options.value(QStringLiteral("multi-instance-mode")); }
    QString GetLayout() const { return m_options.m_options.value(QStringLiteral("layout")); }
    QString GetDefaultLocale() const { return m_options.m_options.value(QStringLiteral("default-locale")); }
    QString GetUploadLocation() const { return m_header.m_uploadLocation; }
    // 1 for a description that has no header or was never loaded.
    int GetShowControlBackgroundDefault() const { return m_header.m_showControlBackgroundDefault; }
    const QStringList& GetPermittedActions() const { return m_permitted; }
    const CHeader& GetHeader() const { return m_header; }
    const CSignature& GetSignature() const { return m_signature; }

private:
    // The text after "formPackage:" in each permission child, in document order. Load appends and
    // never clears, so loading twice keeps both sets.
    QStringList m_permitted;
    COptions m_options;
    CHeader m_header;
    CSignature m_signature;
};
