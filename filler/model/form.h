// The form description: pages, scripts, style classes, data model, info
// block with the form options, attachment rules and the form's editable
// condition. The form also owns the package description and the data
// document once the package document hangs them in.
#pragma once

#include "filler/model/dataset.h"
#include "filler/model/form_walks.h"
#include "filler/model/ordered_map.h"
#include "filler/model/page.h"
#include "filler/model/schema_object.h"
#include "filler/model/style_class.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class CCondition;
class CExtraXML;
class IModelHost;
class CFormData;
class CInstance;
class CControlProps;

class CScript : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_id; }
    void SetBody(const QString& body) { m_body = body; }
    const QString& GetId() const { return m_id; }
    const QString& GetLanguage() const { return m_language; }
    const QString& GetBody() const { return m_body; }
    const QString& GetHref() const { return m_href; }
    int IsInline() const { return m_inline; }

private:
    QString m_id;
    QString m_language = QStringLiteral("JavaScript");
    QString m_body;
    QString m_href;
    int m_inline = 1;
};

// Wraps one child element so that its own attributes and text can be read.
class CSchemaIterator : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
};

// The pages of a form whose visible state is on, walked in form order.
class CVisiblePages {
public:
    explicit CVisiblePages(const COrderedMap<CPage>& pages)
        : m_pages(pages)
    {
    }
    // How many pages are visible; the index of the first (the page count
    // when none is) and of the last (0 when none is); the first after an
    // index and the last at or before one (-1: none).
    int Count() const;
    int First() const;
    int Last() const;
    int Next(int index) const;
    int Previous(int index) const;

private:
    const COrderedMap<CPage>& m_pages;
};

class CForm : public CSchemaObject {
public:
    class CInfo : public CSchemaObject {
    public:
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        // The form option of that name; `present` tells whether the form
        // gives it. "IsTrue": given and "true"; "NotFalse": absent or not
        // "false" (both without regard to case).
        QString Param(const QString& name, bool* present = nullptr) const;
        bool ParamIsTrue(const QString& name) const;
        bool ParamNotFalse(const QString& name) const;
        // The names of every parameter the program reads (compared as
        // written, letter case included).
        static const QStringList& KnownParameters();
        QString m_author;
        QString m_version;
        QString m_title;
        QStringList m_keywords;
        QMap<QString, QString> m_parameters;
        QString m_description;
        QString m_kelvEvent;
        QString m_printLayout;
        QString m_highlightCurrentField;
        QString m_mailTo;
        QString m_mailCc;
        QString m_mailSubject;
        QString m_mailBody;
        int m_renderSelectOpenerInside = 0;
    };

    class CAttachments : public CSchemaObject {
    public:
        class CAttachment : public CSchemaObject {
        public:
            CAttachment();
            bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
            QString GetNameText() const override { return m_id; }
            int m_deleteOnRowDelete = 0;
            int m_deleteOnInstanceDelete = 1;
            int m_useWildcardOnDelete = 0;
            int m_usesInstance = 1;
            QString m_id;
            QString m_path;
            QString m_dataset;
            QString m_uploadAsTemporary;
            QString m_maxNumber;
            QString m_maxSize;
            CSchemaMap m_whiteList;
            CSchemaMap m_blackList;
        };
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        COrderedMap<CAttachment> m_map;
    };

    // Without a host the form uses QuietModelHost().
    explicit CForm(IModelHost* host = nullptr);
    ~CForm() override;

    // The program's services for this form, its pages, its data model and
    // its data document; null restores the quiet host.
    void SetHost(IModelHost* host);
    IModelHost& GetHost() const;

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    bool LoadPages(uint32_t flags, const pxml::Node& node, int mode);
    static QString ReadNamespaceAttribute(const pxml::Node& node);

    // The form's name is its id.
    QString GetNameText() const override { return m_id; }
    const QString& GetId() const { return m_id; }
    int GetLayoutMode() const { return m_layoutMode; }

    // Info texts.
    QString GetAuthor() const { return m_info.m_author; }
    QString GetVersion() const { return m_info.m_version; }
    QString GetTitle() const { return m_info.m_title; }
    QString GetDescription() const { return m_info.m_description; }
    QString GetKelvEvent() const { return m_info.m_kelvEvent; }
    QString GetPrintLayout() const { return m_info.m_printLayout; }
    // Whether the form is meant to be printed: it names a print event
    // ("kelv-event") or a print layout ("print-layout").
    bool NamesPrintOutput() const { return !m_info.m_kelvEvent.isEmpty() || !m_info.m_printLayout.isEmpty(); }
    // Whether what goes on paper must be visible as well as printable: a
    // 2.x form and a form with a print event ask both; otherwise a written
    // printable condition decides alone.
    bool PrintAsksVisible() const { return m_layoutMode == 1 || !m_info.m_kelvEvent.isEmpty(); }
    const QStringList& GetKeywords() const { return m_info.m_keywords; }
    CInfo& GetInfo() { return m_info; }
    const CInfo& GetInfo() const { return m_info; }
    const CAttachments& GetAttachments() const { return m_attachments; }

    // Pages and scripts.
    int GetPageCount() const;
    CPage* GetPage(int index) const;
    CPage* FindPage(const QString& id) const;
    int GetPageIndex(const CPage* page) const;
    int GetVisiblePageNumber(const CPage* page) const;
    CVisiblePages GetVisiblePages() const { return CVisiblePages(m_pages); }
    COrderedMap<CPage>& GetPages() { return m_pages; }
    const COrderedMap<CPage>& GetPages() const { return m_pages; }
    COrderedMap<CScript>& GetScripts() { return m_scripts; }
    CStyleClassMgr& GetStyleClassMgr() { return m_styleClasses; }
    CModel& GetModel() { return m_model; }
    const CModel& GetModel() const { return m_model; }
    CCondition* GetEditableCondition() const { return m_editableCondition.get(); }

    // Documents hung in by the package document; the form owns them.
    CFormData* GetFormData() const { return m_formData.get(); }
    void SetFormData(std::unique_ptr<CFormData> data);
    CExtraXML* GetExtraXML() const { return m_extraXml.get(); }
    void SetExtraXML(std::unique_ptr<CExtraXML> extra);

    // Form options.
    bool IsDenySaveOnError() const;
    bool IsDenyPrintOnError() const;
    bool IsShowMandatoryStyle() const;
    bool IsFitToPrinterPage() const;
    bool IsShowControlBorderColor() const;
    bool IsShowCheckboxBackgroundColor() const;
    bool IsShowCheckboxBorderColor() const;
    bool IsShowControlBackgroundColor() const;
    bool IsMultiInstanceMode() const;
    bool IsAttachmentAllowed() const;
    int GetAttachmentMaxSize() const;
    int GetAttachmentMaxNumber() const;
    QString GetAttachmentExtensionsAllowed() const;
    QString GetAttachmentExtensionsDenied() const;
    bool IsAttachmentExtensionAllowed(const QString& extension) const;
    QString GetHighlightCurrentField();
    QString GetMailTo();
    QString GetMailCc();
    QString GetMailSubject();
    // The mail's text, its line feeds as carriage return and line feed.
    QString GetMailBody();
    bool IsRenderSelectOpenerInside() const { return m_info.m_renderSelectOpenerInside != 0; }
    bool IsClearIfInvisible() const;

    // Form-wide walks over the controls of the pages (CFormWalks).
    const CFormWalks& Walks() const { return m_walks; }
    bool CheckMandatoryFields(const CInstance* instance, QString& message) const;
    bool CheckFieldFormats(const CInstance* instance, QString& message, QString* notices = nullptr) const;
    bool IsControlVisibleById(const QString& id) const;
    bool IsControlEditableById(const QString& id) const;

private:
    IModelHost* m_host = nullptr;
    QString m_id;
    COrderedMap<CPage> m_pages;
    CFormWalks m_walks {m_pages};
    COrderedMap<CScript> m_scripts;
    // Declared before the model and the style classes that controls point into.
    std::unique_ptr<CFormData> m_formData;
    std::unique_ptr<CExtraXML> m_extraXml;
    CStyleClassMgr m_styleClasses;
    std::unique_ptr<CCondition> m_editableCondition;
    CModel m_model;
    int m_layoutMode = 1;
    CInfo m_info;
    CAttachments m_attachments;
};
