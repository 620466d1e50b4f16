// The container: opening and finishing, objects and the index, lists, the
// schema section and the nesting of blocks.
#include "render/document/kvdf/kvsdf.h"

#include "platform/io/byte_reader.h"
#include "platform/text/unicode.h"
#include "render/base/oxa_stream.h"
#include "render/document/kvdf/kvsdf_io.h"
#include "render/document/kvdf/kvsdf_private.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>

namespace KelvSdf {

namespace {

// The first four bytes of every file; ParseHeader rejects any other start.
constexpr char kMagic[4] = {'K', 'v', 'D', 'F'};

// Header layout: the magic, then big-endian version, created, modified and list page capacity at
// offsets 4, 8, 12 and 16, then the reserved bytes. The fields are filled even when the answer is
// false, for a wrong magic or a version below kMinVersion.
bool ParseHeader(const uint8_t (&bytes)[kHeaderSize], KvSdfHeader& header)
{
    pio::ByteReader reader(bytes, sizeof bytes);
    reader.Copy(header.magic, 4);
    header.version = reader.U32BE();
    header.created = reader.U32BE();
    header.modified = reader.U32BE();
    header.pageCapacity = reader.U32BE();
    reader.Copy(header.reserved, sizeof header.reserved);
    return std::memcmp(header.magic, kMagic, 4) == 0 && header.version >= kMinVersion;
}

// The last bytes of a file: the number of classes and where the index is.
struct Trailer {
    uint32_t classCount = 0;
    uint32_t indexOffset = 0;
    uint32_t indexCount = 0;

    // A finished file has an index with at least its root entry.
    bool HasIndex() const { return indexOffset != 0 && indexCount != 0; }
};

// The three words stand big-endian in the order class count, index offset, index count; Commit
// writes them in the same order.
Trailer ParseTrailer(const uint8_t (&bytes)[kTrailerSize])
{
    pio::ByteReader reader(bytes, sizeof bytes);
    Trailer trailer;
    trailer.classCount = reader.U32BE();
    trailer.indexOffset = reader.U32BE();
    trailer.indexCount = reader.U32BE();
    return trailer;
}

// Used only to build error messages.
std::string PathText(const char16_t* path)
{
    return ptext::Utf16ToUtf8(path);
}

} // namespace

// Swaps in a fresh current object for the length of a scope, so that
// reading one object (a list page, a blob) does not disturb another.
class KvSdf::CursorSwap {
public:
    // m_saved starts as an empty Cursor, so the swap leaves the container reading a fresh cursor
    // while the caller's is kept aside. The destructor swaps it back, also when an exception
    // leaves the scope; whatever the scope loaded into m_cur is dropped then.
    explicit CursorSwap(KvSdf& sdf)
        : m_sdf(sdf)
    {
        std::swap(m_saved, sdf.m_cur);
    }
    ~CursorSwap() { std::swap(m_saved, m_sdf.m_cur); }
    CursorSwap(const CursorSwap&) = delete;
    CursorSwap& operator=(const CursorSwap&) = delete;

private:
    KvSdf& m_sdf;
    Cursor m_saved;
};

KvSdf::KvSdf() = default;

// Close discards a file that was never committed.
KvSdf::~KvSdf()
{
    Close();
}

// Deletes the object itself. It must have been made with new and must not be used afterwards.
void KvSdf::Release()
{
    delete this;
}

// Keeps the message for the caller and returns false, so a failing path can end with return
// Fail(...).
bool KvSdf::Fail(const std::string& message)
{
    m_lastError = message;
    return false;
}

// Open means writing to a stream or a file, or reading from a source. A path left in m_path does
// not count, which is why the open functions test it as well.
bool KvSdf::IsOpen() const
{
    return m_outStream || m_fileSink || m_source;
}

// --- Opening -----------------------------------------------------------------

bool KvSdf::Open(const char16_t* path, int mode, uint32_t version)
{
    if (IsOpen() || !m_path.IsEmpty()) {
        return Fail("the container is already open");
    }
    if (!path || !*path) {
        return Fail("no path given");
    }
    m_lastError.clear();
    // For writing, the header goes out at once through StartNewFile. Everything else is written by
    // later calls and made final only by Commit.
    if (mode == kWrite) {
        auto sink = std::make_unique<OxaFileOutStream>();
        if (!sink->Open(OxaWString(path))) {
            return Fail("cannot create " + PathText(path));
        }
        m_fileSink = std::move(sink);
        m_path = path;
        StartNewFile(version);
        return true;
    }
    // Any mode other than kWrite and 2 opens the file for reading.
    if (mode == 2) {
        return Fail("mode 2 is not supported");
    }
    auto file = std::make_unique<OxaFileInStream>();
    if (!file->Open(OxaWString(path))) {
        return Fail("cannot open " + PathText(path));
    }
    auto source = std::make_unique<detail::KvStreamSource>();
    if (!source->Attach(std::move(file), m_lastError)) {
        return false;
    }
    m_source = std::move(source);
    m_path = path;
    // On a damaged file, Close drops the source and whatever ReadExisting set up; the message is
    // kept across it.
    if (!ReadExisting()) {
        std::string message = m_lastError;
        Close();
        return Fail(message);
    }
    return true;
}

// The stream is not owned: Close only flushes it and forgets it.
bool KvSdf::CreateOnStream(OxaOutStream* stream, uint32_t version)
{
    if (IsOpen() || !m_path.IsEmpty()) {
        return Fail("the container is already open");
    }
    if (!stream) {
        return Fail("no stream given");
    }
    m_lastError.clear();
    m_outStream = stream;
    StartNewFile(version);
    return true;
}

// The seek check comes first. The whole stream, up to kMaxFileBytes, is then read into memory, and
// the stream itself is not kept.
bool KvSdf::OpenOnStream(OxaInStream* stream)
{
    if (IsOpen() || !m_path.IsEmpty()) {
        return Fail("the container is already open");
    }
    if (!stream || !stream->IsSeekable()) {
        return Fail("the stream cannot seek");
    }
    m_lastError.clear();
    std::vector<uint8_t> bytes;
    if (!detail::ReadWholeStream(*stream, kMaxFileBytes, bytes, m_lastError)) {
        return false;
    }
    m_source = std::make_unique<detail::KvMemorySource>(std::move(bytes));
    if (!ReadExisting()) {
        std::string message = m_lastError;
        Close();
        return Fail(message);
    }
    return true;
}

// Index entry 0 is reserved, so EndObject numbers the first object 1 and LoadObject rejects 0.
// m_levels gets a slot for level 0, which Put never buffers into. Setting m_dirty makes Commit
// finish even an empty container.
void KvSdf::StartNewFile(uint32_t version)
{
    std::memcpy(m_header.magic, kMagic, 4);
    m_header.version = version;
    m_header.created = static_cast<uint32_t>(std::time(nullptr));
    m_header.modified = m_header.created;
    m_header.pageCapacity = kDefaultPageCapacity;
    std::memset(m_header.reserved, 0, sizeof m_header.reserved);
    m_mode = kWrite;
    m_outPos = 0;
    m_level = 0;
    m_levels.resize(1);
    WriteHeader();
    m_index.assign(1, SdfAtEntry {});
    m_dirty = true;
}

// The modified word is stamped with the time of writing, not taken from m_header.
void KvSdf::WriteHeader()
{
    uint8_t bytes[kHeaderSize] = {};
    std::memcpy(bytes, m_header.magic, 4);
    pio::StoreU32BE(bytes + 4, m_header.version);
    pio::StoreU32BE(bytes + 8, m_header.created);
    pio::StoreU32BE(bytes + 12, static_cast<uint32_t>(std::time(nullptr)));
    pio::StoreU32BE(bytes + 16, m_header.pageCapacity);
    std::memcpy(bytes + 20, m_header.reserved, sizeof m_header.reserved);
    Put(bytes, sizeof bytes);
}

// Reads in the order header, trailer, index, schema. The schema is whatever lies between the end
// of the index and the trailer: with the index at offset 40 holding 2 entries, it runs from 40 + 2
// * kIndexEntrySize up to size - kTrailerSize.
bool KvSdf::ReadExisting()
{
    detail::KvSource& src = *m_source;
    const uint32_t size = src.Size();
    if (size < kHeaderSize + kTrailerSize) {
        return Fail("not a KvDF file: too short");
    }
    uint8_t head[kHeaderSize];
    if (!src.ReadAt(0, head, sizeof head) || !ParseHeader(head, m_header)) {
        return Fail("not a KvDF file: bad header");
    }
    if (m_header.pageCapacity < 1 || m_header.pageCapacity > static_cast<uint32_t>(kMaxPageCapacity)) {
        return Fail("damaged KvDF file: list page capacity out of range");
    }
    uint8_t tail[kTrailerSize];
    if (!src.ReadAt(size - kTrailerSize, tail, sizeof tail)) {
        return Fail("damaged KvDF file: no trailer");
    }
    const Trailer trailer = ParseTrailer(tail);
    const uint32_t classCount = trailer.classCount;
    const uint32_t indexOffset = trailer.indexOffset;
    const uint32_t indexCount = trailer.indexCount;
    // Computed in 64 bits, so a huge offset or count cannot wrap around and pass the checks.
    const uint64_t indexEnd = uint64_t(indexOffset) + uint64_t(indexCount) * kIndexEntrySize;
    if (indexOffset < kHeaderSize || indexCount < 1 || indexEnd > size - kTrailerSize) {
        return Fail("damaged KvDF file: the index lies outside the file");
    }
    const uint32_t schemaSize = static_cast<uint32_t>(size - kTrailerSize - indexEnd);
    // Each class takes at least the one byte that ends its tag list, so a class count above the
    // schema size cannot be right.
    if (classCount > static_cast<uint32_t>(kMaxClasses) || classCount > schemaSize) {
        return Fail("damaged KvDF file: too many classes");
    }
    std::vector<uint8_t> indexBytes(size_t(indexCount) * kIndexEntrySize);
    if (!src.ReadAt(indexOffset, indexBytes.data(), indexBytes.size())) {
        return Fail("damaged KvDF file: the index cannot be read");
    }
    m_index.resize(indexCount);
    pio::ByteReader index(indexBytes);
    // Each entry is three big-endian words: flags, length, offset.
    for (SdfAtEntry& entry : m_index) {
        entry.flags = index.U32BE();
        entry.length = index.U32BE();
        entry.offset = index.U32BE();
    }
    // Marks the end of object data: LoadObject refuses any object reaching past it.
    m_indexOffset = indexOffset;
    m_mode = kRead;
    try {
        // The schema is read on a cursor of its own. ReadSchema throws KvSdfError on damage, and
        // the catch below turns it into the failure message.
        CursorSwap swap(*this);
        m_cur.data.resize(schemaSize);
        if (!src.ReadAt(static_cast<uint32_t>(indexEnd), m_cur.data.data(), schemaSize)) {
            return Fail("damaged KvDF file: the schema cannot be read");
        }
        // base is the file offset of data[0], so base plus a cursor position is a file offset.
        m_cur.base = static_cast<uint32_t>(indexEnd);
        m_cur.pos = 0;
        m_cur.end = schemaSize;
        ReadSchema(static_cast<int32_t>(classCount));
    } catch (const KvSdfError& e) {
        return Fail(std::string("damaged KvDF schema: ") + e.what());
    } catch (const std::bad_alloc&) {
        return Fail("damaged KvDF schema: out of memory");
    }
    return true;
}

// Returns the header's version, or 0 for no stream, a failed seek, a short read, a bad header or a
// trailer without an index. Read may return fewer bytes than asked, hence the loops. The stream is
// left positioned at its end.
uint32_t KvSdf::ProbeVersion(OxaInStream* stream)
{
    if (!stream) {
        return 0;
    }
    if (stream->Seek(0, kOxaSeekSet) < 0) {
        return 0;
    }
    uint8_t head[kHeaderSize];
    int64_t got = 0;
    while (got < int64_t(kHeaderSize)) {
        int64_t n = stream->Read(head + got, int64_t(kHeaderSize) - got);
        if (n <= 0) {
            return 0;
        }
        got += n;
    }
    KvSdfHeader header;
    if (!ParseHeader(head, header)) {
        return 0;
    }
    if (stream->Seek(-int64_t(kTrailerSize), kOxaSeekEnd) < 0) {
        return 0;
    }
    uint8_t tail[kTrailerSize];
    got = 0;
    while (got < int64_t(kTrailerSize)) {
        int64_t n = stream->Read(tail + got, int64_t(kTrailerSize) - got);
        if (n <= 0) {
            return 0;
        }
        got += n;
    }
    if (!ParseTrailer(tail).HasIndex()) {
        return 0;
    }
    return header.version;
}

// Runs the same test on a file given by path; a file shorter than header and trailer together
// gives 0.
uint32_t KvSdf::ProbeVersion(const char16_t* path)
{
    if (!path || !*path) {
        return 0;
    }
    auto file = std::make_unique<OxaFileInStream>();
    detail::KvStreamSource source;
    std::string message;
    if (!file->Open(OxaWString(path)) || !source.Attach(std::move(file), message)
        || source.Size() < kHeaderSize + kTrailerSize) {
        return 0;
    }
    uint8_t head[kHeaderSize];
    uint8_t tail[kTrailerSize];
    KvSdfHeader header;
    if (!source.ReadAt(0, head, sizeof head) || !ParseHeader(head, header)
        || !source.ReadAt(source.Size() - kTrailerSize, tail, sizeof tail)) {
        return 0;
    }
    if (!ParseTrailer(tail).HasIndex()) {
        return 0;
    }
    return header.version;
}

// --- Finishing ---------------------------------------------------------------

bool KvSdf::Commit()
{
    // A container with nothing written since it was opened, or one already closed, has nothing to
    // finish.
    if (!m_dirty) {
        return true;
    }
    if (m_mode != kWrite) {
        return Fail("a container opened for reading cannot be committed");
    }
    // m_level above 0 means an object was begun and not ended.
    if (m_level != 0 || m_overflow != 0) {
        return Fail("commit inside an unfinished object");
    }
    if (!m_outStream && !(m_fileSink && m_fileSink->IsOpen())) {
        return Fail("the container has no open file");
    }
    FlushListPages();
    const uint32_t indexOffset = m_outPos;
    WriteIndex();
    WriteSchema();
    uint8_t tail[kTrailerSize];
    pio::StoreU32BE(tail, static_cast<uint32_t>(m_classes.GetCount()));
    pio::StoreU32BE(tail + 4, indexOffset);
    pio::StoreU32BE(tail + 8, static_cast<uint32_t>(m_index.size()));
    Put(tail, sizeof tail);
    if (m_outStream) {
        m_outStream->Flush();
        if (!m_outStream->IsGood()) {
            m_writeFailed = true;
            m_lastError = "cannot write the stream";
        }
    }
    if (m_writeFailed) {
        if (m_fileSink) {
            m_fileSink->Discard(); // the old file stays as it was
            m_fileSink.reset();
        }
        return false;
    }
    // For a file, closing the sink makes the new file take effect; a failure there still fails the
    // commit.
    if (m_fileSink) {
        const bool committed = m_fileSink->Close();
        m_fileSink.reset();
        if (!committed) {
            m_writeFailed = true;
            return Fail("cannot write the file " + PathText(m_path.c_str()));
        }
    }
    return true;
}

// Never commits: an uncommitted file is discarded and a stream is only flushed. Every field
// returns to its initial state except m_lastError, so a message stays readable after Close.
bool KvSdf::Close()
{
    if (m_outStream) {
        m_outStream->Flush();
    }
    m_outStream = nullptr;
    if (m_fileSink) {
        m_fileSink->Discard(); // never committed: the old file stays
        m_fileSink.reset();
    }
    m_source.reset();
    m_path.Clear();
    m_mode = kRead;
    m_dirty = false;
    m_writeFailed = false;
    m_outPos = 0;
    m_directStart = 0;
    m_levels.clear();
    m_levels.shrink_to_fit();
    m_level = 0;
    m_overflow = 0;
    m_indexOffset = 0;
    m_cur = Cursor();
    m_depth = 0;
    m_header = KvSdfHeader();
    m_index.clear();
    m_classes.Clear();
    return true;
}

// --- Objects -----------------------------------------------------------------

uint32_t KvSdf::GetObjectLocation(int32_t number, uint32_t& length) const
{
    if (number < 0 || static_cast<size_t>(number) >= m_index.size()) {
        length = 0;
        return 0;
    }
    length = m_index[number].length;
    return m_index[number].offset;
}

// Answers false, without throwing, when the container is not reading, the number is 0, negative or
// past the index, or the entry was never set (offset 0). It throws when an entry points before the
// end of the header or past the start of the index. On success, cursor holds the object's bytes,
// positioned after the class number.
bool KvSdf::LoadObject(int32_t number, Cursor& cursor, int32_t& classNumber)
{
    classNumber = 0;
    if (m_mode != kRead || !m_source || number <= 0 || static_cast<size_t>(number) >= m_index.size()) {
        return false;
    }
    const SdfAtEntry& entry = m_index[number];
    if (entry.offset == 0) {
        return false;
    }
    if (entry.offset < kHeaderSize || entry.length < 1 || uint64_t(entry.offset) + entry.length > m_indexOffset) {
        throw KvSdfError("object " + std::to_string(number) + " lies outside the file");
    }
    cursor.data.resize(entry.length);
    if (!m_source->ReadAt(entry.offset, cursor.data.data(), entry.length)) {
        throw KvSdfError("object " + std::to_string(number) + " cannot be read");
    }
    cursor.base = entry.offset;
    cursor.pos = 0;
    cursor.end = entry.length;
    // The class number is read on the current cursor.
    std::swap(cursor, m_cur);
    try {
        ReadCompressedInt(classNumber);
    } catch (...) {
        // Swaps back before rethrowing, so that m_cur is the caller's cursor again.
        std::swap(cursor, m_cur);
        throw;
    }
    std::swap(cursor, m_cur);
    return true;
}

// Makes the object the current cursor for ReadBytes, without restoring the previous one. Returns
// the file offset of the first byte after the class number and puts in length how many bytes
// follow; 0 and length 0 for a missing or damaged object.
uint32_t KvSdf::SeekObject(int32_t number, int32_t& classNumber, int32_t& length)
{
    classNumber = 0;
    length = 0;
    try {
        Cursor cursor;
        if (!LoadObject(number, cursor, classNumber)) {
            return 0;
        }
        m_cur = std::move(cursor);
        length = static_cast<int32_t>(m_cur.end - m_cur.pos);
        return m_cur.base + static_cast<uint32_t>(m_cur.pos);
    } catch (const KvSdfError& e) {
        classNumber = 0;
        Fail(e.what());
        return 0;
    }
}

// Copies at most n bytes of the current object and advances. The answer is the count: 0 at the
// end, for a null buffer, or for n of 0 or less.
int32_t KvSdf::ReadBytes(void* buffer, int32_t n)
{
    if (!buffer || n <= 0 || m_cur.pos >= m_cur.end) {
        return 0;
    }
    size_t count = std::min(static_cast<size_t>(n), m_cur.end - m_cur.pos);
    std::memcpy(buffer, m_cur.data.data() + m_cur.pos, count);
    m_cur.pos += count;
    return static_cast<int32_t>(count);
}

// The key cache answers first; when the cached class has another name, the lookup falls back to
// the name. For example, with "document" registered under key 1, registering "page" with key 1
// finds the document class in the cache, sees the names differ, and lets FindClass find or add a
// class of its own. A class is added only while writing. A null name not in the cache gives -1,
// and table stays null when no class is found.
int32_t KvSdf::RegisterClass(const char* className, int32_t key, KvSdfPropTable** table)
{
    if (table) {
        *table = nullptr;
    }
    int32_t number = m_classes.LookupKey(className, key);
    if (KvSdfClass* cached = m_classes.GetClass(number); cached && className && !cached->GetName().Equals(className)) {
        number = 0; // a key used for two names: each name keeps its own class
    }
    if (number <= 0) {
        if (!className) {
            return -1;
        }
        number = m_classes.FindClass(className, key);
        if (number <= 0 && m_mode == kWrite && IsOpen()) {
            number = m_classes.AddClass(className, 0, key);
        }
    }
    if (KvSdfClass* cls = m_classes.GetClass(number); cls && table) {
        *table = &cls->GetPropTable();
    }
    return number;
}

// The number is written as "LO" in the schema and is the object ReadNamedObject reads.
bool KvSdf::SetLastObject(int32_t classNumber, int32_t objectNumber)
{
    KvSdfClass* cls = m_classes.GetClass(classNumber);
    if (!cls) {
        return false;
    }
    cls->m_lastObject = objectNumber;
    return true;
}

// An object is its class number, the properties the element writes, and a 0 byte that ends the
// property loop of ReadProperties. Its number, the next free index slot, is taken only at
// EndObject.
int32_t KvSdf::WriteObject(KvPersistClass* element, int32_t flag)
{
    if (!element || !Writable()) {
        return 0;
    }
    KvSdfPropTable* table = nullptr;
    int32_t classNumber = RegisterClass(element->GetClassName(), element->GetClassNumber(), &table);
    if (classNumber <= 0 || !table) {
        Fail("an element without a class name cannot be stored");
        return 0;
    }
    BeginObject(classNumber, false);
    element->WriteProperties(*table, *this, flag);
    PutByte(0);
    int32_t number = EndObject(0);
    SetLastObject(classNumber, number);
    return number;
}

// The body is the class number and the payload, without the 0 byte of WriteObject, because
// ReadBlobObject reads the payload right after the class number.
int32_t KvSdf::WriteBlobObject(const char* className, int32_t key, const uint8_t* data, int32_t length, bool pack)
{
    if (!Writable()) {
        return 0;
    }
    int32_t classNumber = RegisterClass(className, key);
    if (classNumber <= 0) {
        Fail("a blob object needs a class name");
        return 0;
    }
    BeginObject(classNumber, false);
    WriteBlob(nullptr, nullptr, 0, data, length, pack);
    int32_t number = EndObject(0);
    SetLastObject(classNumber, number);
    return number;
}

// The frame shared by the object reads. The object is loaded into a fresh m_cur, and the caller's
// cursor is restored when the scope ends. A missing object fails with missing(), built only then.
// A KvSdfError or bad_alloc during loading or reading becomes the failure message, after broken
// runs. Otherwise the answer is read's.
bool KvSdf::ReadObjectAt(int32_t number, const std::function<std::string()>& missing, const char* outOfMemory,
    const std::function<bool(int32_t classNumber)>& read, const std::function<void()>& broken)
{
    std::string failure;
    try {
        CursorSwap swap(*this);
        int32_t classNumber = 0;
        if (!LoadObject(number, m_cur, classNumber)) {
            return Fail(missing());
        }
        return read(classNumber);
    } catch (const KvSdfError& e) {
        failure = e.what();
    } catch (const std::bad_alloc&) {
        failure = outOfMemory;
    }
    if (broken) {
        broken();
    }
    return Fail(failure);
}

// Reads the class's last object with that class's property table; the class number stored in the
// object is not consulted. Outside read mode the class lookup gets -1.
bool KvSdf::ReadNamedObject(const char* className, int32_t key, KvPersistClass& element)
{
    KvSdfClass* cls = nullptr;
    try {
        cls = m_classes.GetClass(m_mode == kRead ? RegisterClass(className, key) : -1);
    } catch (const KvSdfError& e) {
        return Fail(e.what());
    } catch (const std::bad_alloc&) {
        return Fail("out of memory reading an object");
    }
    if (!cls) {
        return Fail(std::string("the file has no class ") + (className ? className : "(null)"));
    }
    return ReadObjectAt(
        cls->GetLastObject(), [&] { return std::string("the file has no object of class ") + className; },
        "out of memory reading an object",
        [&](int32_t) {
            ReadProperties(element, cls->GetPropTable());
            return true;
        });
}

bool KvSdf::ReadListObject(int32_t position, const char* className, int32_t key, KvPersistClass& element)
{
    // Cleared so that a 0 from GetListItem can be told apart: a message means a damaged list, no
    // message means a position outside it.
    m_lastError.clear();
    int32_t item = GetListItem(className, key, position);
    if (item == 0) {
        return m_lastError.empty() ? Fail("no list item at position " + std::to_string(position)) : false;
    }
    return ReadObjectAt(
        item, [&] { return "list item " + std::to_string(position) + " names a missing object"; },
        "out of memory reading an object",
        [&](int32_t classNumber) {
            // Unlike ReadNamedObject, the property table here is that of the class stored in the
            // object.
            KvSdfClass* cls = m_classes.GetClass(classNumber);
            if (!cls) {
                return Fail("list item " + std::to_string(position) + " has an unknown class");
            }
            ReadProperties(element, cls->GetPropTable());
            return true;
        });
}

// A missing object gives false with length 0. A damaged payload gives true with length -1. An
// exception gives false with length -1. Otherwise data holds the payload and length its size.
bool KvSdf::ReadBlobObject(int32_t number, std::vector<uint8_t>& data, int32_t& length)
{
    data.clear();
    length = 0;
    // A blob that cannot be read whole gives length -1.
    const auto unreadable = [&] {
        data.clear();
        length = -1;
    };
    return ReadObjectAt(
        number, [&] { return "no blob object " + std::to_string(number); }, "out of memory reading a blob",
        [&](int32_t) {
            if (!ReadPayload(data)) {
                unreadable();
                return true;
            }
            length = static_cast<int32_t>(data.size());
            return true;
        },
        unreadable);
}

// An object holds (number, type, value) triples ended by number 0. The numbers are 1-based
// positions in the class's property table, mapped to the element's keys by MapToReader. Each value
// is skipped once to find its end, then read by the element within that span. Afterwards, every
// table property the object did not hold is read with kTypeDefault and the property as converter.
// Example: with a table of 3 and an object holding 1 and 3, property 2 goes to the default pass.
void KvSdf::ReadProperties(KvPersistClass& element, KvSdfPropTable& table)
{
    const int32_t count = table.GetCount();
    // One slot more than the count, since property numbers start at 1.
    std::vector<bool> seen(static_cast<size_t>(count) + 1, false);
    for (;;) {
        int32_t number = 0;
        ReadCompressedInt(number);
        if (number == 0) {
            break;
        }
        KvSdfProperty* converter = nullptr;
        int32_t key = 0;
        const bool known = number > 0 && number <= count;
        if (known) {
            seen[number] = true;
            key = table.MapToReader(element, number, &converter);
        }
        const int type = ReadTypeByte();
        const size_t start = m_cur.pos;
        SkipValue(type);
        const size_t valueEnd = m_cur.pos;
        if (!known || key == 0 || type == kTypeDefault) {
            continue; // a property the reader does not know, or a type no writer stores
        }
        // Goes back to the start of the value for the element's own read.
        m_cur.pos = start;
        {
            detail::Limit limit(m_cur.end, valueEnd);
            element.ReadProperty(*this, key, type, converter);
        }
        // Whatever the element read, the next property starts after this value.
        m_cur.pos = valueEnd;
    }
    // Table properties the object did not hold; a duplicate number in the object was simply read
    // again above.
    for (int32_t number = 1; number <= count; ++number) {
        if (seen[number]) {
            continue;
        }
        int32_t key = table.MapToReader(element, number, nullptr);
        if (key == 0) {
            continue;
        }
        detail::Limit limit(m_cur.end, m_cur.pos); // a default reads nothing from the file
        element.ReadProperty(*this, key, kTypeDefault, table.GetProperty(number));
    }
}

// --- Lists -------------------------------------------------------------------

int32_t KvSdf::ClassNumberOf(const KvSdfClass& cls) const
{
    auto& classes = const_cast<KvSdfClassTable&>(m_classes);
    for (int32_t i = 1; i <= classes.GetCount(); ++i) {
        if (classes.GetClass(i) == &cls) {
            return i;
        }
    }
    return 0;
}

// The page takes the next index number at once; its entry stays unset until the page is written.
// The class number is not used.
KvListPage KvSdf::NewListPage(int32_t /*classNumber*/, int64_t first)
{
    KvListPage page;
    page.number = static_cast<int32_t>(m_index.size());
    m_index.push_back(SdfAtEntry {});
    page.created = true;
    page.dirty = true;
    page.first = first;
    return page;
}

// Only appends (position -1). The answer is the new item's position, the count before it. The path
// runs from the current leaf (front) to the root (back), so the root's total is the item count.
// The first item creates a root that is also the leaf.
int32_t KvSdf::SetListItem(const char* className, int32_t key, int32_t value, int32_t position)
{
    if (position != -1) {
        Fail("list items can only be appended");
        return -1;
    }
    if (!Writable()) {
        return -1;
    }
    int32_t classNumber = RegisterClass(className, key);
    KvSdfClass* cls = m_classes.GetClass(classNumber);
    if (!cls) {
        Fail("a list needs a class name");
        return -1;
    }
    auto& path = cls->m_pagePath;
    if (cls->m_listRoot == 0 || path.empty()) {
        path.clear();
        path.push_back(NewListPage(classNumber, 0));
        cls->m_listRoot = path.back().number;
    }
    const int32_t before = path.back().total;
    if (before == INT32_MAX) {
        Fail("the list is full");
        return -1;
    }
    InsertIntoPage(*cls, 0, value, 0, before);
    return before;
}

// Leaf entries have weight 0 and count one item each; entries above hold a child page's number and
// its item count. When there is room, the entry is appended and every page above gets one more
// item, both in its total and in its last entry, which is the one on the path since items only
// append. When the page is full and at the top, it first gets a new root above it. Then the full
// page is written in its final form and replaced on the path by a fresh page holding the new
// entry, which enters the level above with weight 1.
void KvSdf::InsertIntoPage(KvSdfClass& cls, size_t level, int32_t value, int32_t weight, int64_t itemPosition)
{
    auto& path = cls.m_pagePath;
    const size_t capacity = m_header.pageCapacity;
    if (path[level].entries.size() < capacity) {
        KvListPage& page = path[level];
        page.entries.push_back({value, weight});
        page.total += weight == 0 ? 1 : weight;
        page.dirty = true;
        for (size_t up = level + 1; up < path.size(); ++up) {
            path[up].total += 1;
            path[up].entries.back().weight += 1;
            path[up].dirty = true;
        }
        return;
    }
    const int32_t classNumber = ClassNumberOf(cls);
    // Example with capacity 2 and items 0 and 1 in leaf A. Item 2 finds A full and at the top, so
    // root R gets (A, 2). A is written, and a fresh leaf B (first 2) takes item 2 and enters R as
    // (B, 1), making R's total 3. Item 3 fits in B, and R's last entry becomes (B, 2).
    if (level + 1 == path.size()) {
        KvListPage root = NewListPage(classNumber, path[level].first);
        root.entries.push_back({path[level].number, path[level].total});
        root.total = path[level].total;
        cls.m_listRoot = root.number;
        path.push_back(std::move(root));
    }
    WriteListPage(cls, level);
    KvListPage fresh = NewListPage(classNumber, itemPosition);
    fresh.entries.push_back({value, weight});
    fresh.total = weight == 0 ? 1 : weight;
    const int32_t freshNumber = fresh.number;
    path[level] = std::move(fresh);
    InsertIntoPage(cls, level + 1, freshNumber, 1, itemPosition);
}

// Only pages made in this session and changed since their last write are written. The body is the
// class number, total, parent page number (0 for the top), entry count and the value/weight pairs,
// and it fills the index slot the page reserved.
void KvSdf::WriteListPage(KvSdfClass& cls, size_t level)
{
    KvListPage& page = cls.m_pagePath[level];
    if (!page.created || !page.dirty) {
        return;
    }
    page.parent = level + 1 < cls.m_pagePath.size() ? cls.m_pagePath[level + 1].number : 0;
    BeginObject(ClassNumberOf(cls), true);
    PutInt(page.total);
    PutInt(page.parent);
    PutInt(static_cast<int32_t>(page.entries.size()));
    for (const KvListPage::Entry& entry : page.entries) {
        PutInt(entry.value);
        PutInt(entry.weight);
    }
    EndObject(page.number);
    page.dirty = false;
}

// Writes every page still on a path; Commit calls this before it writes the index.
void KvSdf::FlushListPages()
{
    for (int32_t i = 1; i <= m_classes.GetCount(); ++i) {
        KvSdfClass& cls = *m_classes.GetClass(i);
        if (m_mode != kWrite) {
            continue;
        }
        for (size_t level = 0; level < cls.m_pagePath.size(); ++level) {
            WriteListPage(cls, level);
        }
    }
}

// Loads a page on a cursor of its own. Throws when the page is missing, has a negative total or
// count, or holds more than the capacity. It also throws when the page claims more entries than
// its bytes could carry: each entry takes at least two bytes, one per compressed int, and this is
// checked before the resize. The parent is read, but the search does not use it.
bool KvSdf::LoadListPage(KvSdfClass& /*cls*/, int32_t number, KvListPage& page)
{
    CursorSwap swap(*this);
    int32_t classNumber = 0;
    if (!LoadObject(number, m_cur, classNumber)) {
        throw KvSdfError("list page " + std::to_string(number) + " is missing");
    }
    int32_t total = 0;
    int32_t parent = 0;
    int32_t count = 0;
    ReadCompressedInt(total);
    ReadCompressedInt(parent);
    ReadCompressedInt(count);
    if (total < 0 || count < 0) {
        throw KvSdfError("list page " + std::to_string(number) + " has a negative count");
    }
    if (static_cast<uint32_t>(count) > m_header.pageCapacity) {
        throw KvSdfError("list page " + std::to_string(number) + " holds more entries than its capacity");
    }
    if (static_cast<size_t>(count) * 2 > m_cur.end - m_cur.pos) {
        throw KvSdfError("list page " + std::to_string(number) + " is shorter than its count");
    }
    page = KvListPage();
    page.number = number;
    page.total = total;
    page.parent = parent;
    page.entries.resize(static_cast<size_t>(count));
    for (KvListPage::Entry& entry : page.entries) {
        ReadCompressedInt(entry.value);
        ReadCompressedInt(entry.weight);
    }
    return true;
}

// The lookup of RegisterClass, without ever adding a class.
int32_t KvSdf::FindClassNumber(const char* className, int32_t key)
{
    int32_t number = m_classes.LookupKey(className, key);
    KvSdfClass* cached = m_classes.GetClass(number);
    if (!cached || (className && !cached->GetName().Equals(className))) {
        number = m_classes.FindClass(className, key);
    }
    return number;
}

// While writing, the count comes from the path in memory; while reading, the root page is loaded
// on each call. On damage the answer is 0 with the error recorded.
int32_t KvSdf::GetListCount(const char* className, int32_t key)
{
    int32_t number = FindClassNumber(className, key);
    KvSdfClass* cls = m_classes.GetClass(number);
    if (!cls || cls->m_listRoot <= 0) {
        return 0;
    }
    if (m_mode == kWrite) {
        return cls->m_pagePath.empty() ? 0 : cls->m_pagePath.back().total;
    }
    try {
        KvListPage root;
        LoadListPage(*cls, cls->m_listRoot, root);
        return root.total;
    } catch (const KvSdfError& e) {
        Fail(e.what());
        return 0;
    } catch (const std::bad_alloc&) {
        Fail("out of memory reading a list");
        return 0;
    }
}

// Answers 0 for a position outside the list, and also on damage, with the error recorded. While
// writing, only the current leaf answers, so items in leaves already written give 0.
int32_t KvSdf::GetListItem(const char* className, int32_t key, int32_t position)
{
    if (position < 0 || position >= GetListCount(className, key)) {
        return 0;
    }
    KvSdfClass* cls = m_classes.GetClass(FindClassNumber(className, key));
    if (!cls) {
        return 0;
    }
    if (m_mode == kWrite) {
        if (cls->m_pagePath.empty()) {
            return 0;
        }
        const KvListPage& leaf = cls->m_pagePath.front();
        int64_t index = position - leaf.first;
        if (index < 0 || index >= static_cast<int64_t>(leaf.entries.size())) {
            return 0;
        }
        return leaf.entries[index].value;
    }
    // The page of the last search answers again when it holds the position.
    if (cls->m_readPageValid && !cls->m_pagePath.empty()) {
        const KvListPage& cached = cls->m_pagePath.front();
        int64_t index = position - cached.first;
        if (cached.IsLeaf() && index >= 0 && index < cached.total && cached.entries[index].weight == 0) {
            return cached.entries[index].value;
        }
    }
    try {
        cls->m_readPageValid = false;
        cls->m_pagePath.resize(1);
        KvListPage& page = cls->m_pagePath.front();
        int32_t pageNumber = cls->m_listRoot;
        int64_t first = 0;
        // The first entry's weight is the stride: every child before the last is full, so each
        // holds the same number of items. Example with capacity 2 and four items: R holds (A, 2)
        // and (B, 2). Position 3 gives child 3 / 2 = 1, which is B with first 2, then entry 3 - 2
        // = 1 in that leaf. kMaxListDepth stops a cycle of page numbers.
        for (int depth = 0;; ++depth) {
            if (depth >= kMaxListDepth) {
                throw KvSdfError("the list pages form a cycle or nest too deep");
            }
            LoadListPage(*cls, pageNumber, page);
            page.first = first;
            if (page.entries.empty()) {
                return 0;
            }
            const int64_t weight = page.entries.front().weight;
            const int64_t offset = position - first;
            if (weight == 0) {
                if (offset < 0 || offset >= static_cast<int64_t>(page.entries.size())
                    || page.entries[offset].weight != 0) {
                    return 0;
                }
                // Only a leaf is kept as the cached page for the next call.
                cls->m_readPageValid = page.IsLeaf();
                return page.entries[offset].value;
            }
            if (weight < 0) {
                throw KvSdfError("list page " + std::to_string(pageNumber) + " has a negative weight");
            }
            const int64_t child = offset / weight;
            if (offset < 0 || child >= static_cast<int64_t>(page.entries.size())) {
                return 0;
            }
            first += weight * child;
            pageNumber = page.entries[child].value;
        }
    } catch (const KvSdfError& e) {
        Fail(e.what());
        return 0;
    } catch (const std::bad_alloc&) {
        Fail("out of memory reading a list");
        return 0;
    }
}

// --- Schema ------------------------------------------------------------------

void KvSdf::WriteIndex()
{
    for (const SdfAtEntry& entry : m_index) {
        uint8_t bytes[kIndexEntrySize];
        pio::StoreU32BE(bytes, entry.flags);
        pio::StoreU32BE(bytes + 4, entry.length);
        pio::StoreU32BE(bytes + 8, entry.offset);
        Put(bytes, sizeof bytes);
    }
}

// Per class, in class-number order: tagged values SN (name), LR (list root), LO (last object) and
// LS (property count), ended by a 0 byte. Then comes one record per property with name, kind and a
// default of the kind's type; enumerations and flags add their items. ReadSchema reads this same
// layout and adds the classes in the same order.
void KvSdf::WriteSchema()
{
    for (int32_t i = 1; i <= m_classes.GetCount(); ++i) {
        KvSdfClass& cls = *m_classes.GetClass(i);
        KvSdfPropTable& props = cls.GetPropTable();
        PutStringValue("SN");
        PutStringValue(cls.GetName().Get());
        if (cls.m_listRoot > 0) {
            PutStringValue("LR");
            PutInt(cls.m_listRoot);
        }
        if (cls.m_lastObject > 0) {
            PutStringValue("LO");
            PutInt(cls.m_lastObject);
        }
        if (props.GetCount() > 0) {
            PutStringValue("LS");
            PutInt(props.GetCount());
        }
        PutByte(0);
        for (int32_t n = 1; n <= props.GetCount(); ++n) {
            const KvSdfProperty& p = *props.GetProperty(n);
            PutStringValue(p.m_name.Get());
            PutInt(p.m_kind);
            switch (p.m_kind) {
            case kKindDouble:
                PutNumber(p.m_defaultDouble);
                break;
            case kKindString:
                PutStringValue(p.m_defaultString.Get());
                break;
            case kKindWideString:
                PutWideStringValue(p.m_defaultWideString.Get());
                break;
            case kKindPoint:
                PutPoint(OxaPoint(p.m_defaultPoint[0], p.m_defaultPoint[1]));
                break;
            case kKindRect:
                PutRect(p.m_defaultRect);
                break;
            case kKindEnum:
            case kKindFlags:
                PutInt(p.m_defaultInt);
                PutInt(static_cast<int32_t>(p.m_items.size()));
                for (const KvSdfEnumItem& item : p.m_items) {
                    PutStringValue(item.name.Get());
                    PutInt(item.storedValue);
                }
                break;
            default:
                PutInt(p.m_defaultInt);
                break;
            }
        }
    }
}

// Unknown tags are skipped together with their value, and a kind outside the known range is read
// as an int property. Property and item counts are checked against the bytes left before anything
// is allocated.
void KvSdf::ReadSchema(int32_t classCount)
{
    for (int32_t c = 0; c < classCount; ++c) {
        KvSdfClass& cls = *m_classes.GetClass(m_classes.AddClass(nullptr, 0, 0));
        int32_t propertyCount = 0;
        for (int type = ReadTypeByte(); type != 0; type = ReadTypeByte()) {
            OxaString tag;
            ReadString(tag, type, nullptr);
            const int valueType = ReadTypeByte();
            if (tag.Equals("SN")) {
                ReadString(cls.m_name, valueType, nullptr);
            } else if (tag.Equals("LR")) {
                ReadInt(cls.m_listRoot, valueType, nullptr);
            } else if (tag.Equals("LO")) {
                ReadInt(cls.m_lastObject, valueType, nullptr);
            } else if (tag.Equals("LS")) {
                ReadInt(propertyCount, valueType, nullptr);
            } else {
                SkipValue(valueType);
            }
        }
        // Every property record takes at least three bytes.
        if (propertyCount < 0 || propertyCount > kMaxProperties
            || static_cast<size_t>(propertyCount) * 3 > m_cur.end - m_cur.pos) {
            throw KvSdfError("class " + std::to_string(c + 1) + " claims too many properties");
        }
        KvSdfPropTable& props = cls.GetPropTable();
        for (int32_t n = 0; n < propertyCount; ++n) {
            auto property = std::make_unique<KvSdfProperty>();
            ReadString(property->m_name, ReadTypeByte(), nullptr);
            int32_t kind = 0;
            ReadCompressedInt(kind);
            if (kind < kKindDouble || kind > kKindFlags) {
                kind = kKindInt;
            }
            property->m_kind = kind;
            const int type = ReadTypeByte();
            switch (kind) {
            case kKindDouble:
                ReadDouble(property->m_defaultDouble, type, nullptr);
                break;
            case kKindString:
                ReadString(property->m_defaultString, type, nullptr);
                break;
            case kKindWideString:
                ReadWideString(property->m_defaultWideString, type, nullptr);
                break;
            case kKindPoint: {
                OxaPoint point;
                ReadPoint(point, type, nullptr);
                property->m_defaultPoint[0] = point.x.value;
                property->m_defaultPoint[1] = point.y.value;
                break;
            }
            case kKindRect: {
                OxaRect rect;
                ReadRect(rect, type, nullptr);
                property->m_defaultRect[0] = rect.x0;
                property->m_defaultRect[1] = rect.y0;
                property->m_defaultRect[2] = rect.x1;
                property->m_defaultRect[3] = rect.y1;
                break;
            }
            case kKindEnum:
            case kKindFlags: {
                ReadInt(property->m_defaultInt, type, nullptr);
                int32_t itemCount = 0;
                ReadCompressedInt(itemCount);
                // Each item takes at least two bytes.
                if (itemCount < 0 || itemCount > kMaxEnumItems
                    || static_cast<size_t>(itemCount) * 2 > m_cur.end - m_cur.pos) {
                    throw KvSdfError("an enumeration claims too many items");
                }
                property->m_items.resize(static_cast<size_t>(itemCount));
                for (KvSdfEnumItem& item : property->m_items) {
                    ReadString(item.name, ReadTypeByte(), nullptr);
                    ReadCompressedInt(item.storedValue);
                }
                break;
            }
            default:
                ReadInt(property->m_defaultInt, type, nullptr);
                break;
            }
            props.AddProperty(std::move(property), 0);
        }
    }
}

// --- Writing primitives ------------------------------------------------------

bool KvSdf::Writable()
{
    m_dirty = true;
    if (m_mode == kWrite && (m_outStream || m_fileSink)) {
        return true;
    }
    m_writeFailed = true;
    return Fail("the container is not open for writing");
}

// Writes to the stream or the file sink. A write past kMaxFileBytes is refused outright. A short
// write records only the first failure but still advances m_outPos, so later offsets stay as if it
// had succeeded.
void KvSdf::WriteLevel0(const uint8_t* data, size_t n)
{
    if (n == 0) {
        return;
    }
    if (uint64_t(m_outPos) + n > kMaxFileBytes) {
        m_writeFailed = true;
        Fail("the file grows beyond 2 GiB");
        return;
    }
    bool ok;
    if (m_outStream) {
        ok = m_outStream->Write(data, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
    } else {
        ok = m_fileSink && m_fileSink->Write(data, static_cast<int64_t>(n)) == static_cast<int64_t>(n);
    }
    if (!ok && !m_writeFailed) {
        m_writeFailed = true;
        Fail("cannot write the file");
    }
    m_outPos += static_cast<uint32_t>(n);
}

// Bytes are dropped while nesting has overflowed, buffered at a level above 0, and written to the
// file at level 0.
void KvSdf::Put(const void* data, size_t n)
{
    m_dirty = true;
    if (m_overflow > 0) {
        return;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_level > 0) {
        std::vector<uint8_t>& level = m_levels[m_level];
        level.insert(level.end(), bytes, bytes + n);
    } else {
        WriteLevel0(bytes, n);
    }
}

// Opens the next buffer level and puts count as its first int. Past kMaxNesting only m_overflow is
// counted, so the matching ends unwind it without touching the levels.
void KvSdf::BeginBlock(int32_t count)
{
    if (m_overflow > 0 || m_level + 1 >= kMaxNesting) {
        ++m_overflow;
        m_writeFailed = true;
        Fail("objects nest too deep");
        return;
    }
    ++m_level;
    if (m_levels.size() <= static_cast<size_t>(m_level)) {
        m_levels.resize(m_level + 1);
    }
    m_levels[m_level].clear();
    PutInt(count);
}

// Closes the level and puts its length, then its bytes, into the enclosing level, or into the file
// at level 0. Example: a block that collected 5 bytes adds the compressed int 5 followed by those
// 5 bytes.
void KvSdf::EndBlock()
{
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    if (m_level == 0) {
        m_writeFailed = true;
        Fail("a block ends that was not begun");
        return;
    }
    std::vector<uint8_t>& block = m_levels[m_level];
    --m_level;
    if (block.size() > INT32_MAX) {
        m_writeFailed = true;
        Fail("a block grows beyond 2 GiB");
        block.clear();
        return;
    }
    PutInt(static_cast<int32_t>(block.size()));
    Put(block.data(), block.size());
    block.clear();
}

// At the top level, a direct object writes its class number to the file at once and remembers
// where it started. Any other object is buffered in a block whose first int is the class number.
void KvSdf::BeginObject(int32_t classNumber, bool direct)
{
    if (direct && m_level == 0 && m_overflow == 0) {
        m_directStart = m_outPos;
        PutInt(classNumber);
    } else {
        BeginBlock(classNumber);
    }
}

// A buffered object is written out whole, straight to the file through WriteLevel0 even inside
// another object, so an inner object lands before the one around it; a direct one is already in
// the file. Number 0 takes the next index slot. A given number, such as a list page's reserved
// slot, is used as is, and the index grows to reach it. The entry records the offset and length of
// the bytes since the start.
int32_t KvSdf::EndObject(int32_t number)
{
    if (m_overflow > 0) {
        --m_overflow;
        return 0;
    }
    uint32_t start;
    if (m_level > 0) {
        start = m_outPos;
        std::vector<uint8_t>& object = m_levels[m_level];
        WriteLevel0(object.data(), object.size());
        object.clear();
        --m_level;
    } else {
        start = m_directStart;
    }
    if (number <= 0) {
        number = static_cast<int32_t>(m_index.size());
    }
    if (static_cast<size_t>(number) >= m_index.size()) {
        m_index.resize(static_cast<size_t>(number) + 1);
    }
    m_index[number] = SdfAtEntry {kEntrySet, m_outPos - start, start};
    return number;
}

} // namespace KelvSdf
