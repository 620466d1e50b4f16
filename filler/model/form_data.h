// The data document: the filled instances of a package, one of them current.
#pragma once

#include "filler/model/data_observer.h"
#include "filler/model/data_row.h"
#include "filler/model/schema_object.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CForm;
class CFormData;
class CXMLArchive;
class IModelHost;

// The namespace of the data document.
inline constexpr char kDataNamespace[] = "http://schemas.orvane.example/pxt/xml-data-1.0.xsd";

// What the data document needs of the package document that owns it.
class IFormDataOwner {
public:
    virtual ~IFormDataOwner() = default;
    // Shows the instance (1-based) in the document's view.
    virtual void SelectInstance(int number) = 0;
    // The document's view re-evaluates the conditions of its controls.
    virtual void EvaluateConditions() = 0;
    // The element error messages the form's scripts set ("" when none).
    virtual QString GetScriptErrorText() const = 0;
    // The same, of the messages `of` answers true for (by their element's
    // name and their text); an owner that does not know the elements of its
    // messages asks of the empty name and the whole text.
    virtual QString GetScriptErrorTextOf(
        const std::function<bool(const QString& elementId, const QString& message)>& of) const
    {
        const QString text = GetScriptErrorText();
        return of(QString(), text) ? text : QString();
    }
};

// Told before the values of an instance that reports to the data document
// change (CFormData::SetValuesWatch): work that may have to be undone keeps
// what it is about to lose, and only that.
class IValuesWatch {
public:
    virtual ~IValuesWatch() = default;
    // The value of elementId is about to be set or removed; with a null
    // elementId every value (and every value's source) may change.
    virtual void ValuesAboutToChange(const CInstance& instance, const QString* elementId) = 0;
};

// An attachment whose bytes stay where they are stored (in the package) until
// they are first used: shown, exported, mailed or saved.
class IAttachmentSource {
public:
    virtual ~IAttachmentSource() = default;
    // The bytes; false when they cannot be read (the source then stays, so
    // that what is stored is not lost).
    virtual bool ReadBytes(QByteArray& bytes) const = 0;
};

// One filled copy of the form. Its values and attachments change only
// through the setters below, which tell the observers of the data document
// the instance reports to: the document that lists it, or, for a working copy
// outside the list, the document it was made for.
class CInstance : public CSchemaObject {
public:
    explicit CInstance(CForm* form = nullptr, CFormData* formData = nullptr);
    ~CInstance() override;

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // The same, with the names shared with the other instances of the load.
    bool Load(const pxml::Node& node, CRowNames& names);
    void WriteXml(CXMLArchive& ar, const ElementShownFn& isShown) const;
    // Takes over the other instance's values (not its attachments), and
    // which of them are not recalculated.
    virtual void CopyFrom(const CInstance& other);
    // What the instance holds in memory, near enough (its row's values, not
    // its attachments): what a record of a data document is charged.
    std::uint64_t HeldBytes() const;

    // The row: its key and saved values may be changed there, its values
    // only through the instance.
    CDataRow& GetDataRow() { return m_row; }
    const CDataRow& GetDataRow() const { return m_row; }
    // Each returns whether the values changed; only a change is told.
    bool SetValue(const QString& elementId, const QString& value);
    // The same, saying where the value came from (CDataRow::GetSource): the
    // source is taken whether the value changed or not.
    bool SetValue(const QString& elementId, const QString& value, ValueSource source);
    bool RemoveValue(const QString& elementId);
    // Empties the values and fills in the defaults of the form's model.
    bool InitDefaults();
    // Takes these values and their sources (CDataRow::GetSources) whole.
    bool SetValues(const QHash<QString, QString>& values, const QHash<QString, ValueSource>& sources);
    // Marks these calculated elements as not recalculated, and no other
    // (CDataRow::GetNotRecalculated); tells a change of the marks.
    void SetNotRecalculated(QSet<QString> names);

    // Attachment path -> bytes; the package document fills and empties it.
    // The bytes are shared until one side changes them, so a copy made for
    // another instance never changes with the one it was copied from.
    // Attachments still in their source are read first; one that cannot be
    // read is left out here and stays in its source.
    const QMap<QString, QByteArray>& GetAttachments() const;
    bool SetAttachment(const QString& path, const QByteArray& bytes);
    // An attachment read from `source` when it is first used.
    void SetAttachmentSource(const QString& path, std::shared_ptr<const IAttachmentSource> source);
    bool RemoveAttachment(const QString& path);
    // Every attachment's path, read or not, without reading any: in the
    // order they came to the instance (added, or read from the package),
    // which numbers them for the person and orders them in the package.
    QStringList GetAttachmentPaths() const;
    // The attachments at these paths take the places they hold among the
    // others in this order (the order the attachments dialog left them in);
    // the others, and a path the instance does not hold, change nothing.
    void OrderAttachments(const QStringList& paths);
    bool HasAttachments() const { return !m_attachments.isEmpty() || !m_unread.isEmpty(); }
    // What is at hand and what is still in its source, without reading.
    const QMap<QString, QByteArray>& GetReadAttachments() const { return m_attachments; }
    const QMap<QString, std::shared_ptr<const IAttachmentSource>>& GetUnreadAttachments() const { return m_unread; }

    // The data document this instance reports its changes to, or null.
    CFormData* GetFormData() const { return m_formData; }

    // The record's identity in the register it entered (CFormData): given
    // as it enters, never given again while the register lives, whatever
    // position the record comes to; 0 for an instance outside a register.
    std::uint64_t GetRecordId() const { return m_recordId; }
    // A working copy: the record of the register it shows (its identity),
    // or 0 while it shows none (a register without records). Copying values
    // changes neither.
    std::uint64_t GetShownRecordId() const { return m_shownRecordId; }
    void SetShownRecordId(std::uint64_t id) { m_shownRecordId = id; }
    // The attachment at `from` is kept at `to` from now on, read or not;
    // false when there is none at `from` or one at `to` already.
    bool RenameAttachment(const QString& from, const QString& to);

    // The record as it was shown to the person (opened, moved to, made by
    // New or Copy, read again), its calculations run: its values and the
    // scripts' messages then (each the element's name and its text). What
    // failed then and has not changed since is none of the person's doing
    // in this record: it is told and holds back no save. Copying values
    // keeps what was shown; a copy of the instance takes it with
    // CopyShownFrom.
    void KeepAsShown(QSet<std::pair<QString, QString>> messages);
    void CopyShownFrom(const CInstance& other);
    // Whether the element's value differs from the one the record showed
    // (every value does where the record was never shown).
    bool ChangedSinceShown(const QString& elementId) const;
    // Whether the scripts gave that message about the element as the
    // record was shown.
    bool StoodWhenShown(const QString& elementId, const QString& message) const;

private:
    friend class CFormData;

    void ReportTo(CFormData* formData);
    void Tell(uint32_t flags, const QString& elementId = {}, const QString& attachmentPath = {}) const;
    // Called before the values change (one, or with a null elementId any
    // of them): a batch keeps what they were, a watch what it needs.
    void ValuesAboutToChange(const QString* elementId = nullptr) const;

    // Filled from m_unread as the attachments are asked for.
    mutable QMap<QString, QByteArray> m_attachments;
    mutable QMap<QString, std::shared_ptr<const IAttachmentSource>> m_unread;
    // Every attachment's path, read or not, in its order.
    QStringList m_order;
    CDataRow m_row;
    CFormData* m_formData = nullptr;
    std::uint64_t m_recordId = 0;
    std::uint64_t m_shownRecordId = 0;
    // KeepAsShown's values and messages, while the record was shown.
    std::optional<QHash<QString, QString>> m_shownValues;
    QSet<std::pair<QString, QString>> m_shownMessages;
};

class CFormData : public CSchemaObject {
public:
    CFormData(CForm* form, IFormDataOwner* owner);
    ~CFormData() override;

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // The same read one child of the root at a time, as a parse that never
    // holds the whole tree hands them over: each child is read into an
    // instance (or the form's name, the document's id) held apart, and
    // EndLoad lists them once the document was read whole; AbandonLoad lets
    // them go when it is refused, and the data stay as they were.
    // The instance read (null for any other child), until the load ends.
    const CInstance* LoadRootChild(const pxml::Node& child, CRowNames& names);
    void EndLoad();
    void AbandonLoad();
    // What the owning document shows once the data document is written:
    // the current instance again (Always), or only when the writing showed
    // the others (AfterOthers: the writer showed the current instance as it
    // is, calculated, just before, as an export's last record).
    enum class ShowAtEnd { Always, AfterOthers };
    // Writes the whole data document. The owning document (not whichever
    // window is active) selects each instance while it is written when the
    // form clears the values of invisible controls.
    void WriteXml(CXMLArchive& ar, ShowAtEnd showAtEnd = ShowAtEnd::Always);

    void SetFormName(const QString& name) { m_formId = name; }
    const QString& GetFormName() const { return m_formId; }
    const QString& GetDocumentId() const { return m_documentId; }
    void SetDocumentId(const QString& id) { m_documentId = id; }
    CForm* GetForm() const { return m_form; }
    IFormDataOwner* GetOwner() const { return m_owner; }
    // The form's host (messages, wait cursor); QuietModelHost() without form.
    IModelHost& GetHost() const;

    // Between a working copy and the record it shows (its shown record
    // id). copyBack: the working copy takes the record's values again (the
    // current record's when it shows none or its own went). Otherwise, after
    // the form's save rule and the record's key (one another record holds is
    // refused, naming that record) let it: the record takes the working
    // copy's values; a working copy that shows no record (identity 0) makes
    // one, appended and current, and never writes into the current record
    // or any other; the record of a working copy whose record went is never
    // written (false). False when nothing was written.
    bool CommitInstance(bool copyBack, CInstance* working);
    bool IsClearIfInvisible() const;

    int GetInstanceCount() const { return static_cast<int>(m_instances.size()); }
    CInstance* GetCurrentInstance() const { return m_current; }
    int GetCurrentInstanceIndex() const;
    CInstance* GetInstanceAt(int position) const;
    // The instance's index (from 0), or -1; the current one's and the one
    // found last in constant time.
    int IndexOf(const CInstance* instance) const;
    // Makes the instance at the position (1-based) current in constant
    // time, telling the observers once; a position before the first selects
    // the first, one past the last the last. Null when there is none.
    CInstance* SelectInstanceAt(int position);
    CInstance* SelectFirstInstance();
    CInstance* SelectLastInstance();
    CInstance* SelectNextInstance();
    CInstance* SelectPreviousInstance();
    bool HasPreviousInstance() const;
    bool HasNextInstance() const;
    bool CanGoToNextInstance() const { return HasNextInstance(); }
    void AddInstance(std::unique_ptr<CInstance> instance);
    void AddCopyOfInstance(const CInstance* instance);
    void DeleteCurrentInstance();
    void RemoveAllInstances();
    // The record of that identity (CInstance::GetRecordId), or null when
    // the register does not hold it (any more).
    CInstance* FindRecord(std::uint64_t id) const;
    // Its 1-based position, or 0.
    int GetRecordPosition(std::uint64_t id) const;
    // Removes the record of that identity: the current one as
    // DeleteCurrentInstance does; another leaves the current one current.
    // False when there is none.
    bool DeleteRecord(std::uint64_t id);

    // Observers are borrowed: each removes itself before it goes. Adding one
    // twice, or removing one that is not there, does nothing.
    void AddObserver(IFormDataObserver* observer);
    void RemoveObserver(IFormDataObserver* observer);
    // The watch told before its instances' values change (borrowed; null:
    // none); returns the one it replaces.
    IValuesWatch* SetValuesWatch(IValuesWatch* watch) { return std::exchange(m_valuesWatch, watch); }

private:
    friend class CInstance;
    friend class CDataChangeBatch;

    // Makes the instance current and tells the observers when it was not.
    CInstance* Select(CInstance* instance);
    // The instance enters the register: it reports to it and gets its
    // identity.
    void Enlist(CInstance& instance);
    // The record other than `own` whose key is `key`, or null.
    const CInstance* FindKeyHolder(const QString& key, const CInstance* own) const;
    void Tell(const DataChange& change);

    QString m_formId;
    QString m_documentId;
    std::vector<std::unique_ptr<CInstance>> m_instances;
    // What a read holds until EndLoad.
    std::vector<std::unique_ptr<CInstance>> m_loading;
    std::optional<QString> m_loadingFormId;
    std::optional<QString> m_loadingDocumentId;
    CInstance* m_current = nullptr;
    // The identity the next record entering the register gets.
    std::uint64_t m_nextRecordId = 1;
    // Where the instance last looked for was found (only a hint: a list that
    // changed since is searched again).
    mutable size_t m_indexHint = 0;
    CForm* m_form = nullptr;
    IFormDataOwner* m_owner = nullptr;
    std::vector<IFormDataObserver*> m_observers;
    IValuesWatch* m_valuesWatch = nullptr;
    // Every instance that reports to this document, listed or not; they are
    // let go when the document goes first.
    std::vector<CInstance*> m_reporting;
    // Open batches (CDataChangeBatch), and the values each instance held
    // before its first change in them.
    int m_batches = 0;
    std::vector<std::pair<const CInstance*, QHash<QString, QString>>> m_valuesBefore;
};

// While it lives, the value changes of the data document's instances are
// not told one by one: when it goes, each instance whose values then differ
// from what they were before its first change is told once (Values). Values
// that come back to what they were (an instance emptied to its defaults and
// filled with the same values again) tell nobody. Other changes (instances,
// attachments) are told as they happen. Batches nest: the outermost tells.
class CDataChangeBatch {
public:
    // Null: nothing is held.
    explicit CDataChangeBatch(CFormData* data);
    ~CDataChangeBatch();
    CDataChangeBatch(const CDataChangeBatch&) = delete;
    CDataChangeBatch& operator=(const CDataChangeBatch&) = delete;

private:
    CFormData* m_data;
};
