// KvSdf: the KvDF container, the binary form of layout documents.
//
// A KvDF file is a store of typed, self-describing objects with random
// access: a 64-byte header, the object records, an index of their offsets and
// lengths, a schema that names every class and property, and a 12-byte
// trailer that locates the index. All numbers are big-endian.
//
// One container serves one file from opening to Release: a writer (Open with
// mode 1, CreateOnStream) appends objects and lists and completes the file
// with Commit; a reader (Open with mode 0, OpenOnStream) reads objects by
// number, by class or by list position, for as long as its user needs them.
//
// A reader trusts nothing it reads: every count, offset and length is checked
// against the file and against the limits in kvsdf_types.h, and damaged data
// makes the object operation fail with a message (GetLastError) instead of
// being read out of bounds.
#pragma once

#include "render/base/oxa_string.h"
#include "render/base/oxa_unit.h"
#include "render/document/kvdf/kv_persist.h"
#include "render/document/kvdf/kvsdf_schema.h"
#include "render/document/kvdf/kvsdf_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class OxaInStream;
class OxaOutStream;
class OxaFileOutStream;

namespace KelvSdf {

// One node of a path outline: its kind and its two coordinates.
struct KvSdfNode {
    int32_t kind = 0;
    OxaUnit x;
    OxaUnit y;
};

struct SdfAtEntry {
    uint32_t flags = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
};

struct KvSdfHeader {
    char magic[4] = {0, 0, 0, 0};
    uint32_t version = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    uint32_t pageCapacity = 0;
    uint8_t reserved[44] = {};
};

namespace detail {
class KvSource;
} // namespace detail

class KvSdf {
public:
    enum Mode { kRead = 0, kWrite = 1 };

    KvSdf();
    ~KvSdf();
    KvSdf(const KvSdf&) = delete;
    KvSdf& operator=(const KvSdf&) = delete;

    // --- Opening and finishing ---------------------------------------------

    // Mode 1 creates a new file (written beside the path and moved over it by
    // a successful Commit, so that a failed save leaves the old file whole);
    // mode 0 opens an existing file for reading. False when already open, for
    // an empty path, a file that does not open or is damaged, or mode 2.
    bool Open(const char16_t* path, int mode, uint32_t version);
    // A writer on the caller's stream, which stays the caller's.
    bool CreateOnStream(OxaOutStream* stream, uint32_t version);
    // A reader on the caller's stream. The stream's bytes are taken over, so
    // the stream may go away after the call.
    bool OpenOnStream(OxaInStream* stream);
    // Writes the list pages, the index, the schema and the trailer. True
    // when nothing was written; false for a reader that was written to, for
    // a writer inside an unfinished object, and when any write failed.
    bool Commit();
    // Closes the file (without committing) and resets the container.
    bool Close();
    // Deletes the container (closing it first).
    void Release();

    // The header's version when the stream or file starts with a valid KvDF
    // header and its trailer names an index; otherwise 0. A stream is left
    // where the reads left it.
    static uint32_t ProbeVersion(OxaInStream* stream);
    static uint32_t ProbeVersion(const char16_t* path);

    // --- Queries -------------------------------------------------------------

    bool IsOpen() const;
    const OxaWString& GetPath() const { return m_path; }
    int GetMode() const { return m_mode; }
    bool IsDirty() const { return m_dirty; }
    uint32_t GetVersion() const { return m_header.version; }
    uint32_t GetCreated() const { return m_header.created; }
    uint32_t GetModified() const { return m_header.modified; }
    uint32_t GetPageCapacity() const { return m_header.pageCapacity; }
    int32_t GetObjectCount() const { return static_cast<int32_t>(m_index.size()); }
    KvSdfClassTable& GetClassTable() { return m_classes; }
    // Why the last operation failed (empty when nothing failed yet).
    const std::string& GetLastError() const { return m_lastError; }

    // --- Objects -------------------------------------------------------------

    // Writes an element as a new object and answers its number (0 for null).
    int32_t WriteObject(KvPersistClass* element, int32_t flag);
    // Writes a byte payload as an object of its own and answers its number.
    int32_t WriteBlobObject(const char* className, int32_t key, const uint8_t* data, int32_t length, bool pack);
    // Offset and length of an object; 0 and 0 outside the index.
    uint32_t GetObjectLocation(int32_t number, uint32_t& length) const;
    // Positions the reader after the object's class number and answers that
    // position; 0 (and class number 0) for a missing or damaged object.
    uint32_t SeekObject(int32_t number, int32_t& classNumber, int32_t& length);
    // Reads the last object of a class into the element.
    bool ReadNamedObject(const char* className, int32_t key, KvPersistClass& element);
    // Reads the object at a position of a class's list into the element.
    bool ReadListObject(int32_t position, const char* className, int32_t key, KvPersistClass& element);
    // Reads a blob object's payload; length -1 when it does not unpack.
    bool ReadBlobObject(int32_t number, std::vector<uint8_t>& data, int32_t& length);
    // The class number of a class name: cached per key, added by a writer,
    // looked up by a reader (-1 when the file has no such class).
    int32_t RegisterClass(const char* className, int32_t key, KvSdfPropTable** table = nullptr);
    bool SetLastObject(int32_t classNumber, int32_t objectNumber);
    // Reads the property records of the current object (after SeekObject)
    // into the element; raises KvSdfError on damaged data.
    void ReadProperties(KvPersistClass& element, KvSdfPropTable& table);
    // Raw bytes of the current object.
    int32_t ReadBytes(void* buffer, int32_t n);

    // --- Lists ---------------------------------------------------------------

    // Appends (position -1) an object number to a class's list and answers
    // its position; -1 when refused (a reader, or another position).
    int32_t SetListItem(const char* className, int32_t key, int32_t value, int32_t position);
    int32_t GetListCount(const char* className, int32_t key);
    // The value at a position, 0 outside the list or for a damaged list.
    int32_t GetListItem(const char* className, int32_t key, int32_t position);

    // --- Value reads (called from KvPersistClass::ReadProperty) -------------
    //
    // Damaged data (a value that runs past its object, a count larger than
    // its block) raises KvSdfError; the object operations above catch it and
    // fail with its message, so an element need not handle it.
    // `type` is the type byte the container has read; kTypeDefault asks for
    // the converter's default. A type that a read does not accept is skipped
    // and the target keeps its value. A stored value that comes with a
    // converter (an enumeration whose values differ between the file and
    // the reader) is read and, where it is an integer, translated.

    void ReadInt(int32_t& target, int type, KvSdfProperty* converter);
    void ReadShort(int16_t& target, int type, KvSdfProperty* converter);
    void ReadByte(uint8_t& target, int type, KvSdfProperty* converter);
    void ReadBool(bool& target, int type, KvSdfProperty* converter);
    void ReadDouble(double& target, int type, KvSdfProperty* converter);
    void ReadUnit(OxaUnit& target, int type, KvSdfProperty* converter);
    void ReadTypedUnit(OxaUnit& target, KvSdfProperty* converter);
    void ReadString(OxaString& target, int type, KvSdfProperty* converter);
    void ReadWideString(OxaWString& target, int type, KvSdfProperty* converter);
    void ReadPoint(OxaPoint& target, int type, KvSdfProperty* converter);
    void ReadTypedPoint(OxaPoint& target, KvSdfProperty* converter);
    void ReadNode(KvSdfNode& target, int type, KvSdfProperty* converter);
    void ReadTypedNode(KvSdfNode& target, KvSdfProperty* converter);
    void ReadRect(OxaRect& target, int type, KvSdfProperty* converter);
    void ReadMatrix(KvSdfMatrix& target, int type, KvSdfProperty* converter);
    void ReadColorRef(KvSdfColorRef& target, int type, KvSdfProperty* converter);
    void ReadTypedColorRef(KvSdfColorRef& target, KvSdfProperty* converter);
    void ReadIntArray(int32_t* values, int32_t count, int type, KvSdfProperty* converter);
    void ReadUnitArray(OxaUnit* values, int32_t count, int type, KvSdfProperty* converter);
    void ReadNumberList(std::vector<double>& list, int type, KvSdfProperty* converter);
    void ReadPointList(std::vector<OxaPoint>& list, int type, KvSdfProperty* converter);
    void ReadNodeList(std::vector<KvSdfNode>& list, int type, KvSdfProperty* converter);
    // Into a new buffer of exactly the payload's length; length -1 when the
    // payload does not unpack.
    void ReadBlob(std::vector<uint8_t>& data, int32_t& length, int type, KvSdfProperty* converter);
    // Into a caller's buffer: the first min(length, capacity) bytes, zeros
    // after them.
    void ReadBlob(uint8_t* buffer, int32_t capacity, int32_t& length, int type, KvSdfProperty* converter);
    void ReadChildren(KvPersistClass& parent, int type, KvSdfProperty* converter);
    // Reads a type byte and the integer it starts; `byteCount` grows by the
    // bytes read.
    void ReadCompressedInt(int32_t& target, int32_t* byteCount = nullptr);
    void SkipValue(int type);

    // --- Value writes (called from KvPersistClass::WriteProperties) ---------
    //
    // Each registers its property in `table` and writes nothing more when the
    // value equals the default.

    void WriteInt(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue);
    void WriteIntAt(
        KvSdfPropTable& table, const char* name, int32_t key, const int32_t* value, const int32_t* defaultValue);
    void WriteByte(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue);
    void WriteEnum(KvSdfPropTable& table, const char* name, int32_t key, int32_t value, int32_t defaultValue,
        const char* const* itemNames, const int32_t* itemValues, bool flags);
    void WriteDouble(KvSdfPropTable& table, const char* name, int32_t key, double value, double defaultValue);
    void WriteDoubleAt(
        KvSdfPropTable& table, const char* name, int32_t key, const double* value, const double* defaultValue);
    void WriteString(KvSdfPropTable& table, const char* name, int32_t key, const char* value, const char* defaultValue);
    void WriteWideString(
        KvSdfPropTable& table, const char* name, int32_t key, const char16_t* value, const char16_t* defaultValue);
    void WritePoint(
        KvSdfPropTable& table, const char* name, int32_t key, const OxaPoint& value, const OxaPoint* defaultValue);
    void WriteRect(
        KvSdfPropTable& table, const char* name, int32_t key, const OxaRect& value, const OxaRect* defaultValue);
    void WriteMatrix(KvSdfPropTable& table, const char* name, int32_t key, const KvSdfMatrix& value);
    void WriteColorRef(KvSdfPropTable& table, const char* name, int32_t key, const KvSdfColorRef& value,
        const KvSdfColorRef* defaultValue);
    void WriteIntArray(KvSdfPropTable& table, const char* name, int32_t key, const int32_t* values, int32_t count,
        int32_t defaultValue);
    void WriteUnitArray(KvSdfPropTable& table, const char* name, int32_t key, const OxaUnit* values, int32_t count,
        const OxaUnit& defaultValue);
    void WriteNumberList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<double>& list);
    void WritePointList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<OxaPoint>& list);
    void WriteNodeList(KvSdfPropTable& table, const char* name, int32_t key, const std::vector<KvSdfNode>& list);
    // With a null table only the payload (a blob object's body).
    void WriteBlob(
        KvSdfPropTable* table, const char* name, int32_t key, const uint8_t* data, int32_t length, bool pack);
    void WriteChild(KvSdfPropTable& table, const char* name, int32_t key, KvPersistClass* child, int32_t flag);
    void WriteChildren(KvSdfPropTable& table, const char* name, int32_t key, std::span<KvPersistClass* const> list,
        bool separate, int32_t flag);

private:
    struct Cursor {
        std::vector<uint8_t> data;
        uint32_t base = 0; // file offset of data[0]
        size_t pos = 0;
        size_t end = 0; // reads stop here
    };
    class CursorSwap;

    // Opening and finishing.
    bool Fail(const std::string& message);
    void StartNewFile(uint32_t version);
    bool ReadExisting();
    void WriteHeader();
    void WriteIndex();
    void WriteSchema();
    void ReadSchema(int32_t classCount);
    void FlushListPages();

    // Reading primitives on the current object.
    bool LoadObject(int32_t number, Cursor& cursor, int32_t& classNumber);
    // The preamble of the Read*Object calls: runs `read` with the cursor on
    // the object `number` (its class number given) and puts the cursor back
    // afterwards. A missing object fails with `missing`; a damaged file or a
    // failed allocation (`outOfMemory`) fail with their reason, after
    // `broken` has undone what `read` left.
    bool ReadObjectAt(int32_t number, const std::function<std::string()>& missing, const char* outOfMemory,
        const std::function<bool(int32_t classNumber)>& read, const std::function<void()>& broken = {});
    uint8_t NextByte();
    void NeedBytes(size_t n);
    void ReadRaw(void* out, size_t n);
    int ReadTypeByte() { return NextByte(); }
    int32_t IntAfterType(int type);
    bool NumberAfterType(int type, double& value);
    double ReadNumber();
    uint32_t ReadBlockLength();
    int32_t ReadCount(size_t minBytesPerItem);
    // Unpacks a packed payload (T, headers, data); false when it does not.
    bool ReadPayload(std::vector<uint8_t>& out);
    void ReadChildObject(KvPersistClass& parent, size_t blockEnd);
    void ApplyConverterInt(int32_t& value, KvSdfProperty* converter);
    void ReadOneNode(KvSdfNode& node, int type);

    // Lists.
    bool LoadListPage(KvSdfClass& cls, int32_t number, KvListPage& page);
    void InsertIntoPage(KvSdfClass& cls, size_t level, int32_t value, int32_t weight, int64_t itemPosition);
    KvListPage NewListPage(int32_t classNumber, int64_t first);
    void WriteListPage(KvSdfClass& cls, size_t level);
    int32_t ClassNumberOf(const KvSdfClass& cls) const;
    int32_t FindClassNumber(const char* className, int32_t key);

    // Writing primitives.
    bool Writable();
    void Put(const void* data, size_t n);
    void PutByte(uint8_t b) { Put(&b, 1); }
    void PutInt(int32_t value);
    void PutNumber(double value);
    void PutWord(uint32_t value);
    void PutPayload(int type, const uint8_t* data, size_t length, bool pack);
    void PutStringValue(const char* text);
    void PutWideStringValue(const char16_t* text);
    void PutPoint(const OxaPoint& point);
    void PutRect(const double* fields);
    void PutNode(const KvSdfNode& node);
    void BeginObject(int32_t classNumber, bool direct);
    int32_t EndObject(int32_t number);
    void BeginBlock(int32_t count);
    void EndBlock();
    void PutChildBlock(KvPersistClass& child, int32_t classNumber, KvSdfPropTable& table, int32_t flag);
    void WriteLevel0(const uint8_t* data, size_t n);

    int m_mode = kRead;
    OxaWString m_path;
    bool m_dirty = false;
    bool m_writeFailed = false;
    std::string m_lastError;

    // Writing: level 0 is the file or the caller's stream, the levels above
    // it are memory buffers in which objects and blocks are assembled.
    OxaOutStream* m_outStream = nullptr;
    std::unique_ptr<OxaFileOutStream> m_fileSink;
    uint32_t m_outPos = 0;
    uint32_t m_directStart = 0;
    std::vector<std::vector<uint8_t>> m_levels;
    int m_level = 0;
    int m_overflow = 0; // blocks begun past the nesting limit

    // Reading: the file's bytes and the current object.
    std::unique_ptr<detail::KvSource> m_source;
    uint32_t m_indexOffset = 0;
    Cursor m_cur;
    int m_depth = 0;

    KvSdfHeader m_header;
    std::vector<SdfAtEntry> m_index;
    KvSdfClassTable m_classes;
};

} // namespace KelvSdf
