// The base of every form-model class: an object read from one element of an
// XML document through a small set of typed readers.
//
// A Load implementation attaches the node, reads its attributes and walks its
// child elements, and detaches the node again: after its load an object no
// longer refers to the document.
//
// A reader that needs a node that is not there throws pxml::DomError
// (Pointer); nothing in the model catches it, so it ends the load of the
// whole document. A missing attribute is never an error.
#pragma once

#include "filler/model/ordered_map.h"
#include "platform/xml/dom.h"

#include <QString>

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

// Text between the DOM (UTF-16 in std::u16string) and the model (QString).
inline QString QStringFromXml(const std::u16string& text)
{
    return QString::fromStdU16String(text);
}
// The same from the tree's own UTF-8, in one step.
inline QString QStringFromXml(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}
inline std::u16string XmlFromQString(const QString& text)
{
    return text.toStdU16String();
}

class CSchemaObject {
public:
    // Every load of this system passes this mask; bit 0 asks for "id".
    static constexpr uint32_t kLoadAll = 0xffff;
    // The attribute layouts a document is read in (`mode` of Load).
    static constexpr int kLoadModeForm = 1; // 2.x forms and every other document
    static constexpr int kLoadModeServerForm = 2; // the form server's 3.x documents

    explicit CSchemaObject(const pxml::Node& node = {});
    virtual ~CSchemaObject();
    CSchemaObject(const CSchemaObject&) = delete;
    CSchemaObject& operator=(const CSchemaObject&) = delete;

    // Builds the object from the element. `mode` is kLoadModeForm or
    // kLoadModeServerForm; classes pass mask and mode on to their children.
    virtual bool Load(uint32_t mask, const pxml::Node& node, int mode) = 0;

    // The object's name (or id) text and its value text; empty unless the
    // class has such texts.
    virtual QString GetNameText() const;
    virtual QString GetValueText() const;
    // The id that page and segment maps are searched by (COrderedMap modes
    // kKeyModePageId and kKeyModeSegmentId); empty by default.
    virtual QString GetIdText() const;

    // Takes the node unless one is already held (a node given at construction
    // wins); clears the child cursor. False when a node was already held.
    bool AttachNode(const pxml::Node& node);
    // Drops the node and the child cursor.
    void DetachNode();
    const pxml::Node& GetNode() const { return m_node; }
    bool HasNode() const { return !m_node.IsNull(); }
    // True when the object was created in memory rather than over a node.
    bool IsBuiltWithoutNode() const { return m_builtWithoutNode; }

    // Attribute readers; see each for the present and absent results.
    // text := the value, true; absent: "", false.
    static bool GetNodeAttribute(const pxml::Node& node, const QString& name, QString& text);
    bool GetAttribute(const QString& name, QString& text) const;
    // The leading number of the value (C runtime prefix rules), truncated
    // toward zero; no number gives 0. Absent: 0, false.
    bool GetIntAttribute(const QString& name, int& value) const;
    // The leading number of the value, 0.0 when none. Absent: 0.0, false.
    bool GetDoubleAttribute(const QString& name, double& value) const;
    // "true" → 1, "false" → 0 (case-sensitive), anything else leaves `value`
    // unchanged; true in all three cases. Absent: 0, false.
    bool GetBoolAttribute(const QString& name, int& value) const;

    // The element's own text; true when it is not empty:
    // - with a CDATA section anywhere inside, the text of all its text and
    //   CDATA descendants;
    // - otherwise the text before its first child element, comment or
    //   processing instruction (indentation before a child element counts as
    //   nothing); entity and character references are decoded;
    // - a text that is a single line end reads as one space.
    static bool GetNodeText(const pxml::Node& node, QString& text);
    // The UTF-8 pieces GetNodeText joins, in order: views into the tree
    // (into `built` for a reference's text), and how many bytes they hold
    // together. A single line end is left as it is.
    struct TextPieces {
        std::vector<std::string_view> pieces;
        std::list<std::string> built;
        std::uint64_t bytes = 0;
    };
    static void GetNodeTextPieces(const pxml::Node& node, TextPieces& out);
    // The same text as a value (empty where there is none).
    static QString NodeText(const pxml::Node& node);
    // A parameter element: its "name" attribute maps to its text in `map`.
    // With `skipEmpty` a parameter of empty name or empty text is left out.
    template <class Map> static void ReadNodeParam(const pxml::Node& node, Map& map, bool skipEmpty = false)
    {
        QString name;
        GetNodeAttribute(node, QStringLiteral("name"), name);
        QString text;
        GetNodeText(node, text);
        if (!skipEmpty || (!name.isEmpty() && !text.isEmpty()))
            map.insert(name, text);
    }
    bool GetText(QString& text) const;
    // The element's text read as a boolean: "true" sets 1, "false" sets 0
    // (case-sensitive); any other text leaves `value`. True when it was set.
    static bool GetNodeBoolText(const pxml::Node& node, int& value);

    // The child walk visits element children only: comments, processing
    // instructions and text between the elements are passed over.
    // GetFirstChild starts it (null for a node without child elements);
    // GetNextChild moves on (null at the end); GetChild does the first with
    // `restart` or an empty cursor, else the second, and leaves `name`
    // unchanged at the end; FindChild returns the first child element of that
    // name and leaves the cursor on it (or empty).
    pxml::Node GetFirstChild(QString& name);
    pxml::Node GetNextChild(QString& name);
    pxml::Node GetChild(bool restart, QString& name);
    pxml::Node FindChild(const QString& name);
    // The same walk as GetFirstChild and GetNextChild without building the
    // names, for loaders that compare them (pxml::Node::HasName).
    pxml::Node FirstChildElement();
    pxml::Node NextChildElement();

    // The first element at or after `node` among its siblings, or null.
    // Every walk of a load reaches its elements here, and each is a step of
    // the thread's piece of work (pclock::WorkStep): once the work is past
    // its time the walk ends early, and the work refuses what was loaded.
    static pxml::Node SkipToElement(pxml::Node node);

protected:
    const pxml::Node& RequireNode() const;

private:
    pxml::Node m_node;
    pxml::Node m_cursor;
    bool m_builtWithoutNode;
};

// The texts of repeated child elements of one name, collected from a parent
// object's node: plain entries by key (a key attribute, or a running count),
// and entries with a "locale" attribute under "locale::key".
class CSchemaMap : public COrderedStringMap {
public:
    struct CLocalizedText {
        QString locale;
        QString text;
    };

    CSchemaMap() = default;
    ~CSchemaMap() override;

    void Configure(const QString& elementName, CSchemaObject* parent, const QString& keyAttributeName);
    void SetParent(CSchemaObject* parent, bool force);
    // Collects the configured children of the parent's node (the parent must
    // hold its node). The parent is only borrowed during the call.
    bool Load(CSchemaObject* parent);
    void RemoveLocalized();

    const COrderedMap<CLocalizedText>& GetLocalized() const { return m_localized; }
    // The localized text of a key, or the empty text.
    QString LookupLocalized(const QString& locale, const QString& key) const;
    static QString LocalizedKey(const QString& locale, const QString& key);

private:
    COrderedMap<CLocalizedText> m_localized;
    CSchemaObject* m_parent = nullptr;
    QString m_elementName;
    QString m_keyAttributeName;
};
