// One record of field values: element name -> value text. A line break
// inside a value is held as "<br>"; a "<br>" or "<lf>" that is text (typed,
// or read from the data document) is held with kTextMarkerMark behind its
// "<", so that it is never taken for a break.
#pragma once

#include "filler/model/schema_object.h"
#include "filler/model/value_source.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class CForm;
class CXMLArchive;

// Whether a control shows the element of that name at the moment.
using ElementShownFn = std::function<bool(const QString& elementId)>;

// The element names of the rows of one load, each read once: all rows share
// their names' text.
class CRowNames {
public:
    const QString& Get(std::string_view utf8);

    // A reader that bounds what its records hold and how long their reading
    // takes sets these. `hold` is told the bytes a text grows by as the row
    // makes it its own (each line break written out), before it grows;
    // `stopped` is called where the work's time ends while a long text is
    // made. Either may throw to end the reading; without them a text is
    // made whole.
    void SetBounds(std::function<void(std::uint64_t bytes)> hold, std::function<void()> stopped)
    {
        m_hold = std::move(hold);
        m_stopped = std::move(stopped);
    }
    void Hold(std::uint64_t bytes) const
    {
        if (m_hold) {
            m_hold(bytes);
        }
    }
    // A step of the work, weighed by the bytes of text it makes.
    void Step(std::uint64_t bytes) const;

private:
    std::function<void(std::uint64_t)> m_hold;
    std::function<void()> m_stopped;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_names;
};

// The values change only through the instance that owns the row (CInstance),
// which tells the data document's observers; the row hands out its values
// for reading only.
class CDataRow : public CSchemaObject {
public:
    explicit CDataRow(CForm* form = nullptr);

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // The same, with the names shared with the other rows of the load.
    bool Load(const pxml::Node& node, CRowNames& names);
    // The text of an element of the data document as GetNodeText reads it,
    // made a piece at a time: a text of megabytes is made in steps of the
    // work (names.Step), each of a megabyte of UTF-8 at most, so that the
    // work's clock and its pauses reach it and a reading past its time ends
    // there, not once the text is whole.
    static void ReadText(const pxml::Node& node, QString& text, const CRowNames& names);

    // What follows the "<" of a "<br>" or "<lf>" that is text, not a break.
    // No person can type or paste it, and no XML document can hold it.
    static constexpr char16_t kTextMarkerMark = u'\x01';

    // A value as the data document holds it, made the row's form: each line
    // break (CR LF, LF CR, LF or CR, also written out as "&#x0A;", "&#x0D;"
    // or "&#xD") becomes "<br>"; a "<br>" or "<lf>" the text holds is text
    // (the document holds each line break as one, and never writes these).
    static void ValueFromDocument(QString& value);
    // A value's text as a person reads it: each "<br>" as lineBreak, "<lf>"
    // gone, a "<br>" or "<lf>" that is text as its four characters.
    static QString ValueText(const QString& value, QStringView lineBreak);
    // A value as it was typed, for every reader outside the record (scripts,
    // mail texts, barcode data, picture names, a search): a "<br>" or "<lf>"
    // that is text as its four characters, the value's breaks as held.
    static QString TypedValue(const QString& value);
    // A key as the data document holds it: each line break becomes CR LF.
    static void KeyFromDocument(QString& key);
    // Writes "datarow" with "key" and one "element" per non-empty value, in
    // the order of the primary dataset's elements, then the other names in
    // name order. A value whose element asks to be cleared when invisible is
    // left out unless isShown says a control shows it (an empty isShown
    // leaves nothing out).
    void WriteXml(CXMLArchive& ar, const ElementShownFn& isShown) const;

    // What the row's key and values hold in memory, near enough: a table of
    // values takes a few KiB as soon as it holds one (the hash's first
    // storage), then each value its entry and its characters. The element
    // names are shared by the rows of a load and not counted.
    std::uint64_t HeldBytes() const;

    const QHash<QString, QString>& GetValues() const { return m_values; }
    // The value of that element; a missing one reads as empty.
    QString GetValue(const QString& elementId) const { return m_values.value(elementId); }
    // Where the value of that element came from: what last wrote it said
    // so (a missing or empty value reads as stored).
    ValueSource GetSource(const QString& elementId) const { return m_sources.value(elementId, ValueSource::Stored); }
    // Every value's source but the stored ones'.
    const QHash<QString, ValueSource>& GetSources() const { return m_sources; }
    // The calculated elements whose calculation did not run to its end the
    // last time the record was calculated (ended past its time or memory,
    // left out of a stretch of work that ran out, stopped, or no scripts
    // running at all): they hold the values from before. Copied with the
    // values; a load or the defaults start the row without any.
    const QSet<QString>& GetNotRecalculated() const { return m_notRecalculated; }
    bool IsNotRecalculated(const QString& elementId) const { return m_notRecalculated.contains(elementId); }
    QHash<QString, QString>& GetSavedValues() { return m_savedValues; }
    void ClearSavedValues() { m_savedValues.clear(); }
    void SaveValues() { m_savedValues = m_values; }
    // The key as the data document gave it (empty for a record made here).
    const QString& GetKey() const { return m_key; }
    void SetKey(const QString& key) { m_key = key; }
    // The record's key as it is written: the values of the key elements the
    // primary dataset names, joined with ";" in its order, once any of
    // them holds a value (the key follows its fields); else the key it was
    // read with, until a key field changes: a key field emptied empties the
    // key.
    QString GetRecordKey() const;
    CForm* GetForm() const { return m_form; }
    void SetForm(CForm* form) { m_form = form; }

    // The most characters that the defaults of one row may fill in through
    // "${value:...}" references, all values together.
    static constexpr qsizetype kMaxDefaultsLength = qsizetype(1) << 20;

    QString ExpandDefault(const QString& text) const;
    // The same; a reference whose value would make the result longer than the
    // limit is left unresolved.
    QString ExpandDefault(const QString& text, qsizetype limit) const;

private:
    friend class CInstance;

    // The writers of values; each says whether the values changed. A value
    // written without its source keeps the source it had while it stays as
    // it was, and is stored once it changes; the sources go with the values
    // a row copies, and a load or the defaults start the row stored.
    bool SetValue(const QString& elementId, const QString& value);
    bool SetValue(const QString& elementId, const QString& value, ValueSource source);
    bool RemoveValue(const QString& elementId);
    bool CopyValues(const CDataRow& other);
    bool SetValues(const QHash<QString, QString>& values, const QHash<QString, ValueSource>& sources);
    bool InitDefaults();
    // Whether the primary dataset names the element among its keys.
    bool IsKeyElement(const QString& elementId) const;
    // A key field's value changed: the key read with the row goes.
    void KeyFieldsChanged();

    QString m_key;
    QHash<QString, QString> m_values;
    QHash<QString, QString> m_savedValues;
    // The values that are not stored ones (ValueSource::Stored is left out).
    QHash<QString, ValueSource> m_sources;
    QSet<QString> m_notRecalculated;
    CForm* m_form = nullptr;
};
