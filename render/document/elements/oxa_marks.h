// Leaf elements that carry information for the output rather than a
// drawing: a bookmark (an outline entry with its text, value, format, level
// and style), a language mark (the language of the text that follows and
// whether it may be hyphenated) and a link (a target address with a
// title).
//
// They stand in the text of labels, in fragments and (bookmarks) directly
// under the document, and are drawn by handing themselves to the driver.
// Bookmarks and language marks also carry alias texts: values that replace
// their attributes when they are prepared, unless empty or starting with
// '$' (a placeholder not filled in). The bookmark's colour, style and
// aliases and the language's aliases exist only in layout XML.
#pragma once

#include "render/base/oxa_string.h"
#include "render/document/elements/oxa_element.h"
#include "render/document/elements/oxa_inline.h"

#include <cstdint>
#include <memory>

class OxaBookmark : public OxaElement {
public:
    // Style flags.
    enum : int32_t { kBold = 1, kItalic = 2, kUnderline = 0x100 };
    // The colour id of a new bookmark: black.
    static constexpr int32_t kDefaultColorId = 2;

    OxaBookmark() = default;
    OxaBookmark(const OxaBookmark& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaBookmark>(*this); }
    OxaBookmark* AsBookmark() override { return this; }

    const OxaWString& GetName() const { return m_name; }
    const OxaWString& GetValue() const { return m_value; }
    const OxaWString& GetFormat() const { return m_format; }
    int32_t GetLevel() const { return m_level; }
    bool GetRepeat() const { return m_repeat; }
    int32_t GetStyle() const { return m_style; }
    const OxaColorref& GetColor() const { return m_color; }

    // Prepares the colour reference, then applies the aliases.
    void Prepare(OxaDriver& driver) override;
    bool Render(OxaDriver& driver);
    void* FindColorUse(int32_t id) override;

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;
    void BindReferences(const OxaXmlAgent& reader) override;

    const char* GetClassName() const override { return "bookmark"; }
    int32_t GetClassNumber() const override { return kOxaClassBookmark; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    // The text field of "name", "value" or "format", or null.
    OxaWString* TextField(const char* name);
    // The field of an alias attribute ("namealias" ...), or null.
    OxaString* AliasField(const char* name);
    // Applies a style alias: a list of +word and -word changes when it
    // holds '+' or '-', else a new style.
    void ApplyStyleAlias(const OxaString& alias);

    OxaWString m_name;
    OxaWString m_value;
    OxaWString m_format;
    int32_t m_level = 0;
    bool m_repeat = false;
    OxaColorref m_color {kDefaultColorId};
    int32_t m_style = 0;
    OxaString m_nameAlias;
    OxaString m_valueAlias;
    OxaString m_formatAlias;
    OxaString m_levelAlias;
    OxaString m_repeatAlias;
    OxaString m_styleAlias;
};

class OxaLanguage : public OxaElement {
public:
    OxaLanguage() = default;
    OxaLanguage(const OxaLanguage& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaLanguage>(*this); }
    OxaLanguage* AsLanguage() override { return this; }

    const OxaWString& GetName() const { return m_name; }
    bool GetHyphenate() const { return m_hyphenate; }

    // Applies the aliases; the driver is not used.
    void Prepare(OxaDriver& driver) override;
    bool Render(OxaDriver& driver);

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "language"; }
    int32_t GetClassNumber() const override { return kOxaClassLanguage; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    OxaWString m_name;
    bool m_hyphenate = false;
    OxaString m_nameAlias;
    OxaString m_hyphenateAlias;
};

class OxaLink : public OxaElement {
public:
    OxaLink() = default;
    OxaLink(const OxaLink& other) = default;

    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<OxaLink>(*this); }
    OxaLink* AsLink() override { return this; }

    int32_t GetType() const { return m_type; }
    const OxaWString& GetUri() const { return m_uri; }
    const OxaWString& GetTitle() const { return m_title; }

    bool Render(OxaDriver& driver);

    bool GetAttribute(const char* name, OxaString& value) const override;
    bool SetAttribute(const char* name, const char* value) override;
    bool WriteXml(OxaXmlAgent& writer) override;

    const char* GetClassName() const override { return "link"; }
    int32_t GetClassNumber() const override { return kOxaClassLink; }
    int32_t GetPropertyNumber(const char* name, bool enumeration) override;
    bool ReadProperty(KelvSdf::KvSdf& sdf, int32_t key, int type, KelvSdf::KvSdfProperty* converter) override;
    bool WriteProperties(KelvSdf::KvSdfPropTable& table, KelvSdf::KvSdf& sdf, int32_t flag) override;

private:
    int32_t m_type = 0;
    OxaWString m_uri;
    OxaWString m_title;
};
