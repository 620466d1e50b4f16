/*
 * Reads and writes TIFF pages through libtiff, routing libtiff's I/O through the library's own
 * streams. A File holds the libtiff handle together with the stream state that its callback
 * procedures share, and every position libtiff sees is counted from the stream position where the
 * TIFF began. Reading opens a File, moves to a page, and copies the page's tags into the TIFF
 * options. It then decodes rows straight into the raster kind that matches the page's layout, or
 * falls back to libtiff's RGBA reader. Writing keeps one File in `m_writing` from DoBeginWrite
 * through every DoWritePage to DoEndWrite; each page becomes one directory, and PackBits strips
 * are packed by a local encoder. CopyStripsToStream copies the first page's raw strip bytes to
 * another stream.
 */
#include "render/graphics/tiff_format.h"

#include "render/graphics/format_io.h"
#include "render/graphics/method.h"
#include "render/graphics/raster_color.h"
#include "render/graphics/raster_kind.h"

#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace KelvGraphics {

// A libtiff handle over a stream, with the state its procedures share;
// closed with this object.
struct FormatTIFF::File {
    // What libtiff reads: the stream read, or, while writing, the stream
    // written read back (libtiff reads earlier directories to link a new
    // one); null when nothing can be read.
    OxaInStream* input = nullptr;
    // The stream written; null while reading.
    OxaOutStream* output = nullptr;
    // A write whose target cannot seek or be read back goes here first and
    // is copied to the target when it ends.
    std::unique_ptr<OxaMemoryStream> spill;
    // The real destination when `spill` is in use; DoEndWrite copies the spill's bytes here once
    // libtiff has closed.
    OxaOutStream* target = nullptr;
    // SeekProc and SizeProc subtract it, so libtiff sees offset 0 at the TIFF header even when the
    // stream held other bytes before it.
    int64_t base = 0; // the stream position of the file's first byte
    bool errors = false; // libtiff reported an error
    bool writeFailed = false; // the stream refused bytes
    // Owned: opened by OpenFile and closed by Close, which the destructor also calls.
    TIFF* tif = nullptr;

    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // TIFFClose may still call WriteProc and SeekProc; after Detach those find no stream, so they
    // fail without touching one.
    ~File() { Close(); }

    // Prefers the output stream, because while writing both pointers are set; -1 when there is no
    // stream.
    int64_t Tell() const { return output ? output->Tell() : (input ? input->Tell() : -1); }
    // Succeeds only when the stream reports reaching exactly the requested position, so a seek
    // that stops short counts as a failure.
    bool SeekTo(int64_t position) const
    {
        const int64_t reached
            = output ? output->Seek(position, kOxaSeekSet) : (input ? input->Seek(position, kOxaSeekSet) : -1);
        return reached == position;
    }
    // Comes only from the readable stream; while writing, that is the written stream or the spill
    // read back.
    int64_t Size() const { return input ? input->GetSize() : -1; }
    // Forgets the streams, so that closing touches none of them.
    void Detach()
    {
        input = nullptr;
        output = nullptr;
        target = nullptr;
    }

    // Setting `tif` to null makes a second call, such as the destructor's after Abandon or
    // DoEndWrite, do nothing.
    void Close()
    {
        if (tif) {
            TIFFClose(tif);
            tif = nullptr;
        }
    }
};

namespace {

using File = FormatTIFF::File;

// The handle is the File that OpenFile passed to TIFFClientOpenExt, so a File must outlive its
// TIFF handle.
File& FileOf(thandle_t handle)
{
    return *static_cast<File*>(handle);
}

// Returns the bytes that ReadFully got, which may be fewer than asked; with no readable stream it
// returns 0, and libtiff sees that as a short read.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    File& file = FileOf(handle);
    return file.input ? static_cast<tmsize_t>(formatio::ReadFully(*file.input, buffer, size)) : 0;
}

// A refused write is recorded in `writeFailed`, so that ErrorOf reports Io rather than whatever
// libtiff's failure would suggest; returning 0 tells libtiff the write was short.
tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    File& file = FileOf(handle);
    if (!file.output || !formatio::WriteAll(*file.output, buffer, size)) {
        file.writeFailed = true;
        return 0;
    }
    return size;
}

// Translates libtiff's offsets, counted from the TIFF start, into stream positions and back. For
// example, with `base` 100, SEEK_SET to 8 seeks the stream to 108 and returns 8. The bound on
// `offset` keeps the sums below within int64 for ordinary positions, and a negative offset that
// wrapped into the unsigned toff_t falls above it and fails.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    File& file = FileOf(handle);
    constexpr auto kFailed = static_cast<toff_t>(-1);
    if ((!file.input && !file.output) || offset > static_cast<toff_t>(std::numeric_limits<int64_t>::max() / 2)) {
        return kFailed;
    }
    const auto signedOffset = static_cast<int64_t>(offset);
    int64_t target = 0;
    switch (whence) {
    case SEEK_SET:
        target = file.base + signedOffset;
        break;
    case SEEK_CUR:
        target = file.Tell() + signedOffset;
        break;
    case SEEK_END: {
        const int64_t size = file.Size();
        if (size < 0) {
            return kFailed;
        }
        target = size + signedOffset;
        break;
    }
    default:
        return kFailed;
    }
    // Every stream kind counts an absolute position alike.
    if (target < file.base || !file.SeekTo(target)) {
        return kFailed;
    }
    return static_cast<toff_t>(target - file.base);
}

// Does nothing: the streams belong to the caller, and the File's lifetime ends the handle.
int CloseProc(thandle_t /*handle*/)
{
    return 0;
}

// Counts the size from `base`; it is 0 when the size is unknown or `base` lies at or past the end.
toff_t SizeProc(thandle_t handle)
{
    File& file = FileOf(handle);
    const int64_t size = file.Size();
    return size > file.base ? static_cast<toff_t>(size - file.base) : 0;
}

// Returning 0 refuses mapping, so libtiff reads every byte through ReadProc.
int MapProc(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/)
{
    return 0;
}

void UnmapProc(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) { }

// Only raises a flag. Callers clear `errors` before one libtiff step and check it afterwards,
// which tells damage apart from a plain end or failure.
int OnTiffError(TIFF* /*tif*/, void* user, const char* /*module*/, const char* /*format*/, va_list /*args*/)
{
    static_cast<File*>(user)->errors = true;
    return 1; // handled: the process-wide handlers stay silent
}

// Warnings are swallowed and do not mark the file as damaged.
int OnTiffWarning(TIFF* /*tif*/, void* /*user*/, const char* /*module*/, const char* /*format*/, va_list /*args*/)
{
    return 1;
}

// The TIFF starts wherever the stream stands now, and that position becomes `base`. Every single
// allocation libtiff makes is capped at kMaxTiffAllocation. The handlers get `&file` as their user
// data, so their flags go to this File only. With "r" it fails when no TIFF header can be read;
// with "w" it fails when the header cannot be written.
bool OpenFile(File& file, const char* mode)
{
    file.base = file.Tell();
    if (file.base < 0) {
        return false;
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        return false;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffAllocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnTiffError, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnTiffWarning, &file);
    file.tif = TIFFClientOpenExt(
        "stream", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    return file.tif != nullptr;
}

// The file's failure as an error code.
FormatError ErrorOf(const File& file, FormatError otherwise)
{
    // A stream refusal outranks the caller's guess. For example, a write that fails because the
    // stream took no bytes reports Io rather than Unsupported.
    return file.writeFailed ? FormatError::Io : otherwise;
}

// Flips every bit. ReadPage uses it where the page's photometric is the opposite of the one the
// raster kind holds.
void InvertBytes(uint8_t* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(~bytes[i]);
    }
}

// Clears the bits after the last pixel of a mono row.
void ClearMonoPadding(uint8_t* row, int32_t width)
{
    if (width % 8 != 0) {
        // Example: width 10 gives 10 % 8 = 2, so in byte (10 - 1) / 8 = 1 the mask (uint8)(0xFF <<
        // 6) = 0xC0 keeps the two pixel bits and clears the six after them.
        row[(width - 1) / 8] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    }
}

// Whether the one extra sample of a page is unassociated (straight) alpha.
bool HasUnassociatedAlpha(TIFF* tif)
{
    // Requires exactly one extra sample; RGBA pages with more extra samples, or with associated
    // alpha, go to the RGBA fallback.
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds
        && kinds[0] == EXTRASAMPLE_UNASSALPHA;
}

// Room for one packed row of `rowBytes`: at worst a fifth more (a lone
// byte after two runs of two starts a literal of its own: five bytes
// packed into six), and the buffer grows should a row take more.
size_t PackBitsRowBound(size_t rowBytes)
{
    // Example: 10 row bytes reserve 10 + 2 + 2 = 14.
    return rowBytes + rowBytes / 5 + 2;
}

// PackBits as libtiff's own encoder writes it, byte for byte (runs of two
// within literals folded in as it folds them), but a stretch of bytes that
// repeat nothing is found and copied eight bytes at a time, where libtiff
// steps through its state machine at every byte. Rows are packed apart.
class PackBitsWriter {
public:
    // The writer only appends to `out`; WritePackBitsStrips clears it before each strip.
    explicit PackBitsWriter(std::vector<uint8_t>& out)
        : m_out(out)
    {
    }

    // Resetting the state means no literal or join ever spans two rows. Trace for A B C C C D:
    // FirstRepeat gives 2, so A starts a literal and B extends it. The run of three C is then put
    // as FE C, leaving the state LiteralRun. At D the previous header is not FF, so the state
    // turns to Run and D opens a new literal. The output is 01 A B FE C 00 D.
    void PackRow(const uint8_t* row, size_t count)
    {
        m_state = State::Base;
        size_t at = 0;
        while (at < count) {
            const size_t pair = FirstRepeat(row, at, count);
            if (pair == at) {
                const size_t n = RunLength(row, at, count);
                Token(row[at], n);
                at += n;
                continue;
            }
            // Bytes at..pair-1 each differ from the next: the first goes
            // through the state machine, the rest extend literals.
            Token(row[at], 1);
            ExtendLiterals(row + at + 1, pair - at - 1);
            at = pair;
        }
    }

private:
    // Base: no literal is open. Literal: the literal whose count byte is at `m_literal` can still
    // grow. Run: the last token was a run that followed no literal. LiteralRun: the last token was
    // a run that came right after a literal.
    enum class State { Base, Literal, Run, LiteralRun };

    // Byte i of a word loaded here is the byte at p + i.
    static_assert(std::endian::native == std::endian::little);
    // Unaligned load via memcpy; with the little-endian assert, countr_zero / 8 of a derived word
    // gives the lowest-addressed byte.
    static uint64_t Load(const uint8_t* p)
    {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }

    // The first position from `at` whose byte the next one repeats; `count`
    // when there is none.
    static size_t FirstRepeat(const uint8_t* row, size_t at, size_t count)
    {
        constexpr uint64_t kOnes = 0x0101010101010101ULL;
        constexpr uint64_t kHighs = 0x8080808080808080ULL;
        // Each step needs nine bytes, because the load at at + 1 reaches at + 8. Byte i of `same`
        // is zero exactly when row[at + i] equals row[at + i + 1].
        while (at + 9 <= count) {
            const uint64_t same = Load(row + at) ^ Load(row + at + 1);
            // The lowest flag marks the lowest zero byte exactly.
            const uint64_t zero = (same - kOnes) & ~same & kHighs;
            if (zero) {
                return at + static_cast<size_t>(std::countr_zero(zero) / 8);
            }
            at += 8;
        }
        // Tail shorter than nine bytes, checked one pair at a time; the last byte has no next
        // byte, so it can never start a pair.
        for (; at + 1 < count; ++at) {
            if (row[at] == row[at + 1]) {
                return at;
            }
        }
        return count;
    }

    // Always at least 1. Eight bytes at a time are compared with the repeated byte. Example:
    // row[at] is 7 and the next word starts 7 7 7 9, so the lowest differing byte is 3 and the run
    // length is 1 + 3 = 4.
    static size_t RunLength(const uint8_t* row, size_t at, size_t count)
    {
        // Multiplying a byte by 0x0101010101010101 copies it into all eight bytes of the word.
        const uint64_t repeated = row[at] * 0x0101010101010101ULL;
        size_t end = at + 1;
        while (end + 8 <= count) {
            const uint64_t differ = Load(row + end) ^ repeated;
            if (differ) {
                return end + static_cast<size_t>(std::countr_zero(differ) / 8) - at;
            }
            end += 8;
        }
        while (end < count && row[end] == row[at]) {
            ++end;
        }
        return end - at;
    }

    void Put(uint8_t a, uint8_t b)
    {
        m_out.push_back(a);
        m_out.push_back(b);
    }

    // Puts a run of n (more than one) equal bytes, or its first 128 when it
    // is longer; true when a rest is left in n.
    bool PutRun(uint8_t b, size_t& n)
    {
        if (n > 128) {
            Put(0x81, b);
            n -= 128;
            return true;
        }
        Put(static_cast<uint8_t>(1 - static_cast<int>(n)), b);
        return false;
    }

    // Count byte 0 means one literal byte follows; `m_literal` remembers where the count byte sits
    // so it can grow in place.
    void StartLiteral(uint8_t b)
    {
        m_literal = m_out.size();
        Put(0, b);
        m_state = State::Literal;
    }

    // One run of n equal bytes (n 1 for a byte unlike the next).
    void Token(uint8_t b, size_t n)
    {
        for (;;) {
            switch (m_state) {
            case State::Base:
            case State::Run:
                if (n == 1) {
                    StartLiteral(b);
                    return;
                }
                m_state = State::Run;
                if (PutRun(b, n)) {
                    continue;
                }
                return;
            case State::Literal:
                if (n == 1) {
                    if (++m_out[m_literal] == 127) {
                        m_state = State::Base;
                    }
                    m_out.push_back(b);
                    return;
                }
                m_state = State::LiteralRun;
                if (PutRun(b, n)) {
                    continue;
                }
                return;
            case State::LiteralRun:
                // A run of two between literals joins them into one.
                if (n == 1 && m_out[m_out.size() - 2] == 0xFF && m_out[m_literal] < 126) {
                    m_out[m_literal] = static_cast<uint8_t>(m_out[m_literal] + 2);
                    m_state = m_out[m_literal] == 127 ? State::Base : State::Literal;
                    m_out[m_out.size() - 2] = m_out.back();
                } else {
                    m_state = State::Run;
                }
                continue;
            }
        }
    }

    // `count` bytes, each unlike the next, after a byte that left the state
    // Literal or Base.
    void ExtendLiterals(const uint8_t* bytes, size_t count)
    {
        while (count > 0) {
            if (m_state != State::Literal) {
                StartLiteral(*bytes++);
                --count;
                continue;
            }
            const size_t take = std::min<size_t>(count, size_t(127) - m_out[m_literal]);
            m_out.insert(m_out.end(), bytes, bytes + take);
            m_out[m_literal] = static_cast<uint8_t>(m_out[m_literal] + take);
            if (m_out[m_literal] == 127) {
                m_state = State::Base;
            }
            bytes += take;
            count -= take;
        }
    }

    std::vector<uint8_t>& m_out;
    State m_state = State::Base;
    size_t m_literal = 0; // the count byte of the open literal
};

// Writes the page's rows as PackBits strips of `rowsPerStrip` rows, `rowBytes`
// of each row; false when libtiff refuses a strip.
bool WritePackBitsStrips(TIFF* tif, const Raster& raster, size_t rowBytes, uint32_t rowsPerStrip)
{
    const auto height = static_cast<uint32_t>(raster.GetHeight());
    std::vector<uint8_t> packed;
    packed.reserve(size_t(rowsPerStrip) * PackBitsRowBound(rowBytes));
    PackBitsWriter writer(packed);
    tstrip_t strip = 0;
    // Advancing by the clamped count makes `first` land exactly on `height`, with no uint32
    // overflow from `first + rowsPerStrip`.
    for (uint32_t first = 0; first < height; first += std::min(rowsPerStrip, height - first), ++strip) {
        packed.clear();
        const uint32_t end = first + std::min(rowsPerStrip, height - first);
        for (uint32_t y = first; y < end; ++y) {
            writer.PackRow(raster.GetRow(static_cast<int32_t>(y)), rowBytes);
        }
        const auto size = static_cast<tmsize_t>(packed.size());
        // A count other than `size` means libtiff wrote the strip short or refused it.
        if (TIFFWriteRawStrip(tif, strip, packed.data(), size) != size) {
            return false;
        }
    }
    return true;
}

} // namespace

FormatTIFF::FormatTIFF()
    : MultiPageFormat(std::make_unique<OptionsTIFF>())
{
}

FormatTIFF::~FormatTIFF()
{
    if (m_writing) {
        // A write never ended: its stream may be gone, so libtiff's closing
        // touches nothing.
        m_writing->Detach();
    }
}

// The stream must seek, because libtiff jumps to directory offsets. The page limit is checked only
// after the header opened, so TooLarge is reported only for a stream that is a TIFF. `errors` is
// cleared after opening so that only TIFFSetDirectory's errors decide between Corrupt and
// NotThisFormat.
bool FormatTIFF::OpenForRead(File& file, OxaInStream& stream, int32_t page)
{
    if (!stream.IsSeekable()) {
        return Fail(FormatError::Unsupported);
    }
    file.input = &stream;
    if (!OpenFile(file, "r")) {
        return Fail(ErrorOf(file, FormatError::NotThisFormat));
    }
    if (page >= kMaxTiffPages) {
        return Fail(FormatError::TooLarge);
    }
    file.errors = false;
    if (page > 0 && !TIFFSetDirectory(file.tif, static_cast<tdir_t>(page))) {
        // No such page, or a chain of directories that breaks off.
        return Fail(file.errors ? FormatError::Corrupt : FormatError::NotThisFormat);
    }
    return true;
}

// Fills the options from the current directory and is called again for each page. A page with zero
// or over-int32 dimensions is Corrupt.
bool FormatTIFF::TakePageInfo(File& file)
{
    TIFF* tif = file.tif;
    OptionsTIFF& options = GetTIFFOptions();
    uint32_t width = 0;
    uint32_t height = 0;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0
        || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        return Fail(FormatError::Corrupt);
    }
    options.width = static_cast<int32_t>(width);
    options.height = static_cast<int32_t>(height);

    // With the defaults preset, a missing resolution leaves x and y at 0, and the check below
    // turns that into 0.0.
    uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    float x = 0;
    float y = 0;
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y);
    // Resolutions are stored per inch. For example, 118.11 per centimetre times 2.54 gives about
    // 300; any unit other than centimetre is taken as is.
    const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    options.xResolution = std::isfinite(x) && x > 0 ? x * factor : 0.0;
    options.yResolution = std::isfinite(y) && y > 0 ? y * factor : 0.0;

    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    options.compression = compression;
    // LZW pages are refused unless `options.lzw` is set, and that check comes before any decoding.
    if (compression == COMPRESSION_LZW && !options.lzw) {
        return Fail(FormatError::Unsupported);
    }
    uint16_t photometric = 0;
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    options.photometric = photometric;
    options.bitsPerSample = bitsPerSample;
    // Example: RGB with 8 bits per sample gives 3 * 8 = 24.
    options.bitsPerPixel = samplesPerPixel * bitsPerSample;

    if (options.textTags) {
        const std::pair<ttag_t, std::string*> texts[] = {
            {TIFFTAG_DOCUMENTNAME, &options.documentName},
            {TIFFTAG_IMAGEDESCRIPTION, &options.imageDescription},
            {TIFFTAG_PAGENAME, &options.pageName},
            {TIFFTAG_SOFTWARE, &options.software},
            {TIFFTAG_DATETIME, &options.dateTime},
            {TIFFTAG_ARTIST, &options.artist},
            {TIFFTAG_HOSTCOMPUTER, &options.hostComputer},
            {TIFFTAG_TARGETPRINTER, &options.targetPrinter},
        };
        // A tag the page lacks leaves no text of an earlier page.
        for (const auto& [tag, text] : texts) {
            const char* value = nullptr;
            *text = TIFFGetField(tif, tag, &value) && value ? value : "";
        }
    }
    return true;
}

// A negative page reads the first page.
bool FormatTIFF::DoReadInfo(OxaInStream& stream, int32_t page)
{
    File file;
    return OpenForRead(file, stream, std::max(page, 0)) && TakePageInfo(file);
}

std::unique_ptr<Raster> FormatTIFF::DoRead(OxaInStream& stream, int32_t page)
{
    File file;
    if (!OpenForRead(file, stream, std::max(page, 0))) {
        return nullptr;
    }
    return ReadCurrentPage(file);
}

// Walks the directories in order from the first, up to kMaxTiffPages, and chains each page onto
// the first with AppendPage. ClearError comes first, so that GetLastError reports only this call's
// errors. `damage` keeps the first error any page reported, and that error is recorded at the end
// while the pages already read are still returned. A page that fails to read at all discards every
// page.
std::unique_ptr<Raster> FormatTIFF::ReadAllPages(OxaInStream& stream)
{
    ClearError();
    File file;
    if (!OpenForRead(file, stream, 0)) {
        return nullptr;
    }
    std::unique_ptr<Raster> head;
    FormatError damage = FormatError::None;
    for (int32_t index = 0; index < kMaxTiffPages; ++index) {
        if (index > 0) {
            file.errors = false;
            if (!TIFFReadDirectory(file.tif)) {
                // The last page, or a chain of directories that breaks off
                // (libtiff takes a link it cannot read for the end; walking
                // the links again reports it).
                if (!file.errors) {
                    // Only this call's effect on `errors` is used; the count it returns is
                    // discarded.
                    TIFFNumberOfDirectories(file.tif);
                }
                if (file.errors && damage == FormatError::None) {
                    damage = FormatError::Corrupt;
                }
                break;
            }
        }
        std::unique_ptr<Raster> page = ReadCurrentPage(file);
        if (!page) {
            return nullptr;
        }
        if (damage == FormatError::None) {
            damage = GetLastError();
        }
        if (head) {
            head->AppendPage(std::move(page));
        } else {
            head = std::move(page);
        }
    }
    if (damage != FormatError::None) {
        Fail(damage);
    }
    return head;
}

// Clearing `errors` first confines it to this page's damage. `damaged` is captured before
// conversion, so that only libtiff's reading sets it. A CMYK page is turned into RGB unless
// `keepCMYK` is set, and an RGBA page is turned into RGB unless `alpha` is set.
std::unique_ptr<Raster> FormatTIFF::ReadCurrentPage(File& file)
{
    file.errors = false;
    if (!TakePageInfo(file)) {
        return nullptr;
    }
    std::unique_ptr<Raster> raster = ReadPage(file);
    const bool damaged = file.errors;
    if (!raster) {
        return nullptr;
    }
    OptionsTIFF& options = GetTIFFOptions();
    raster->SetResolution(options.xResolution, options.yResolution);
    if ((raster->IsKind("cmyk") && !options.keepCMYK) || (raster->IsKind("rgba") && !options.alpha)) {
        raster = formatio::ConvertedCopy(*raster, "rgb");
        if (!raster) {
            Fail(FormatError::TooLarge);
            return nullptr;
        }
    }
    // The damaged page is still returned together with its error, so a caller gets a partial
    // image.
    if (damaged) {
        // libtiff read what it could of a damaged page; the rest is blank.
        Fail(FormatError::Corrupt);
    }
    return raster;
}

// Picks the raster kind whose row layout matches the page, so that decoded scanlines or tiles can
// be copied in directly; any other layout goes to ReadRGBAFallback. The branches are tested in
// order, which is why an 8-bit palette page is caught before the gray branch would take it.
std::unique_ptr<Raster> FormatTIFF::ReadPage(File& file)
{
    TIFF* tif = file.tif;
    OptionsTIFF& options = GetTIFFOptions();
    uint16_t bitsPerSample = 1;
    uint16_t samplesPerPixel = 1;
    uint16_t photometric = 0;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    options.photometric = photometric;

    std::unique_ptr<Raster> raster;
    if (samplesPerPixel == 4 && bitsPerSample == 8 && photometric == PHOTOMETRIC_SEPARATED
        && planar == PLANARCONFIG_CONTIG) {
        raster = std::make_unique<RasterCMYK>();
    } else if (samplesPerPixel == 3 && bitsPerSample == 8 && photometric == PHOTOMETRIC_RGB
        && planar == PLANARCONFIG_CONTIG) {
        raster = std::make_unique<RasterRGB>();
    } else if (samplesPerPixel == 4 && bitsPerSample == 8 && photometric == PHOTOMETRIC_RGB
        && planar == PLANARCONFIG_CONTIG && HasUnassociatedAlpha(tif)) {
        // Straight alpha, as an rgba raster holds it (libtiff's RGBA reader
        // would premultiply it).
        raster = std::make_unique<RasterRGBA>();
    } else if (samplesPerPixel == 1 && (bitsPerSample == 8 || bitsPerSample == 4)
        && photometric == PHOTOMETRIC_PALETTE) {
        raster = std::make_unique<RasterIndexed8>();
    } else if (samplesPerPixel == 1 && bitsPerSample == 8) {
        raster = std::make_unique<RasterGray>();
    } else if (samplesPerPixel == 1 && bitsPerSample == 1) {
        raster = std::make_unique<RasterMono>();
    } else {
        return ReadRGBAFallback(file);
    }
    const int32_t width = options.width;
    const int32_t height = options.height;
    // Checked before allocating, so an oversized page fails as TooLarge instead of allocating.
    if (!DecodedRasterFits(width, height, raster->GetBitsPerPixel()) || !raster->Create(width, height, 1)) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    // Gray rows hold MinIsBlack values and mono rows hold MinIsWhite bits, the same photometrics
    // WritePageTags writes for them, so pages stored the other way are inverted.
    const bool invert = (photometric == PHOTOMETRIC_MINISWHITE && raster->IsKind("gray"))
        || (photometric == PHOTOMETRIC_MINISBLACK && raster->IsKind("mono"));
    const bool mono = raster->IsKind("mono");
    const auto stride = static_cast<uint64_t>(raster->GetRowStride());

    if (raster->IsKind("indexed8")) {
        uint16_t* red = nullptr;
        uint16_t* green = nullptr;
        uint16_t* blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue)) {
            return ReadRGBAFallback(file);
        }
        // 16 entries for 4-bit pages and 256 for 8-bit ones. Keeping the high byte maps 0xFFFF to
        // 255 and 0x8080 to 128.
        std::vector<PaletteEntry> palette(size_t(1) << bitsPerSample);
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {static_cast<uint8_t>(red[i] >> 8), static_cast<uint8_t>(green[i] >> 8),
                static_cast<uint8_t>(blue[i] >> 8), 255};
        }
        SetPalette(*raster, palette);
        const uint64_t scanline = TIFFScanlineSize64(tif);
        // TIFFReadScanline writes a whole scanline into the row, so a scanline longer than the
        // stride, or a tiled page, goes to the fallback.
        if (TIFFIsTiled(tif) || scanline == 0 || scanline > stride) {
            return ReadRGBAFallback(file);
        }
        // A 4-bit page is read into `packed` and then split high nibble first; for example, byte
        // 0x3A gives pixels 3 and 10.
        std::vector<uint8_t> packed(bitsPerSample == 4 ? static_cast<size_t>(scanline) : 0);
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = raster->GetRow(y);
            // A negative result is a read error; the fallback then re-reads the whole page through
            // libtiff's RGBA reader.
            if (TIFFReadScanline(tif, bitsPerSample == 4 ? packed.data() : row, static_cast<uint32_t>(y), 0) < 0) {
                return ReadRGBAFallback(file);
            }
            if (bitsPerSample == 4) {
                for (int32_t x = 0; x < width && static_cast<size_t>(x / 2) < packed.size(); ++x) {
                    row[x] = (x & 1) ? packed[x / 2] & 15 : packed[x / 2] >> 4;
                }
            }
        }
        return raster;
    }

    // Each tile is decoded whole, and its rows are copied into the raster rows at byte offset
    // tileRowSize times the tile column. For example, 16-pixel-wide RGB tiles have 48-byte rows,
    // so the tile at x = 32 lands at offset 96. The check that tileRowSize * tileLength fits in
    // tileSize keeps every row copy inside `tile`.
    if (TIFFIsTiled(tif)) {
        uint32_t tileWidth = 0;
        uint32_t tileLength = 0;
        TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength);
        const uint64_t tileRowSize = TIFFTileRowSize64(tif);
        const uint64_t tileSize = TIFFTileSize64(tif);
        if (tileWidth == 0 || tileLength == 0 || tileRowSize == 0 || tileSize == 0
            || tileSize > static_cast<uint64_t>(kMaxTiffAllocation) || tileRowSize * tileLength > tileSize) {
            return ReadRGBAFallback(file);
        }
        std::vector<uint8_t> tile(static_cast<size_t>(tileSize));
        for (uint32_t y = 0; y < static_cast<uint32_t>(height); y += tileLength) {
            for (uint32_t x = 0; x < static_cast<uint32_t>(width); x += tileWidth) {
                if (TIFFReadTile(tif, tile.data(), x, y, 0, 0) < 0) {
                    return ReadRGBAFallback(file);
                }
                if (invert) {
                    InvertBytes(tile.data(), tile.size());
                }
                const uint64_t offset = tileRowSize * (x / tileWidth);
                if (offset >= stride) {
                    continue;
                }
                // Tiles on the right edge are clipped to the stride, and their rows below `height`
                // are skipped.
                const auto count = static_cast<size_t>(std::min(tileRowSize, stride - offset));
                for (uint32_t r = 0; r < tileLength && y + r < static_cast<uint32_t>(height); ++r) {
                    std::memcpy(
                        raster->GetRow(static_cast<int32_t>(y + r)) + offset, tile.data() + r * tileRowSize, count);
                }
            }
        }
    } else {
        // Each scanline is decoded straight into its raster row, so it must fit in the stride.
        const uint64_t scanline = TIFFScanlineSize64(tif);
        if (scanline == 0 || scanline > stride) {
            return ReadRGBAFallback(file);
        }
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = raster->GetRow(y);
            if (TIFFReadScanline(tif, row, static_cast<uint32_t>(y), 0) < 0) {
                return ReadRGBAFallback(file);
            }
            // The whole stride is inverted, which turns zero padding bits into ones; for mono
            // pages, the pass below clears them again.
            if (invert) {
                InvertBytes(row, stride);
            }
        }
    }
    if (mono) {
        for (int32_t y = 0; y < height; ++y) {
            ClearMonoPadding(raster->GetRow(y), width);
        }
    }
    return raster;
}

// Decodes any layout that TIFFRGBAImageOK accepts through libtiff's RGBA reader, into RGBA when
// `alpha` is set and into RGB otherwise. Asking for ORIENTATION_TOPLEFT puts the top row first, so
// buffer row y maps to raster row y. libtiff writes its reason for refusing into the 1024-byte
// `message`, which is not used further. Any raster that ReadPage had already made is dropped.
std::unique_ptr<Raster> FormatTIFF::ReadRGBAFallback(File& file)
{
    TIFF* tif = file.tif;
    const OptionsTIFF& options = GetTIFFOptions();
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif, message)) {
        Fail(FormatError::Unsupported);
        return nullptr;
    }
    const int32_t width = options.width;
    const int32_t height = options.height;
    std::unique_ptr<Raster> raster
        = options.alpha ? std::unique_ptr<Raster>(std::make_unique<RasterRGBA>()) : std::make_unique<RasterRGB>();
    // The reader's buffer takes four bytes a pixel.
    if (!DecodedRasterFits(width, height, 32) || !raster->Create(width, height, 1)) {
        Fail(FormatError::TooLarge);
        return nullptr;
    }
    // One 32-bit packed pixel per image pixel; the DecodedRasterFits check above covers this size.
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    if (!TIFFReadRGBAImageOriented(
            tif, static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        Fail(FormatError::Corrupt);
        return nullptr;
    }
    const bool alpha = raster->IsKind("rgba");
    const int step = alpha ? 4 : 3;
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = raster->GetRow(y);
        const uint32_t* in = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = row + step * x;
            p[0] = static_cast<uint8_t>(TIFFGetR(in[x]));
            p[1] = static_cast<uint8_t>(TIFFGetG(in[x]));
            p[2] = static_cast<uint8_t>(TIFFGetB(in[x]));
            if (alpha) {
                p[3] = static_cast<uint8_t>(TIFFGetA(in[x]));
            }
        }
    }
    return raster;
}

int32_t FormatTIFF::CountPages(OxaInStream& stream)
{
    File file;
    if (!OpenForRead(file, stream, 0)) {
        return 0;
    }
    // Capped at the same page limit that ReadAllPages stops at.
    return std::min<int32_t>(TIFFNumberOfDirectories(file.tif), kMaxTiffPages);
}

// --- Writing ----------------------------------------------------------------

bool FormatTIFF::DoBeginWrite(OxaOutStream& stream)
{
    // The File lives in `m_writing` across every page until DoEndWrite or Abandon. The requested
    // depth is saved now, because DoWritePage may later fill `bitsPerPixel` from a page. A stream
    // that cannot seek, or that cannot also be read as an OxaInStream, is written to a memory
    // spill instead, since libtiff seeks and reads back while writing.
    m_writing = std::make_unique<File>();
    m_askedBitsPerPixel = GetTIFFOptions().bitsPerPixel;
    File& file = *m_writing;
    file.output = &stream;
    file.input = dynamic_cast<OxaInStream*>(&stream);
    if (!stream.IsSeekable() || !file.input) {
        file.spill = std::make_unique<OxaMemoryStream>();
        file.target = &stream;
        file.output = file.spill.get();
        file.input = file.spill.get();
    }
    // Opening in "w" mode writes the header; a failure drops the File, and its error is taken
    // before the reset.
    if (!OpenFile(file, "w")) {
        const FormatError error = ErrorOf(*m_writing, FormatError::Io);
        m_writing.reset();
        return Fail(error);
    }
    return true;
}

bool FormatTIFF::DoWritePage(const Raster& raster, int32_t index, int32_t count)
{
    OptionsTIFF& options = GetTIFFOptions();
    // Halftoning is a choice of the caller's, made before the write began;
    // a depth taken from an earlier page of the chain never halftones a
    // later one.
    if (options.convert && m_askedBitsPerPixel == 1 && !raster.IsKind("mono")) {
        RasterMono mono;
        MethodHalftone halftone;
        halftone.SetType(kHalftoneOrderedDither);
        halftone.SetThreshold(127);
        halftone.SetFactor(1.0);
        halftone.SetMatrixSize(4);
        if (!halftone.Apply(raster, mono)) {
            return Fail(FormatError::TooLarge) || Abandon();
        }
        return WritePageTags(mono, index, count) || Abandon();
    }
    // Zero means no depth was asked for, so the first page's depth is stored; later pages keep it.
    if (options.bitsPerPixel == 0) {
        options.bitsPerPixel = raster.GetBitsPerPixel();
        options.bitsPerSample = raster.GetBitsPerSample();
    }
    return WritePageTags(raster, index, count) || Abandon();
}

// Always returns false, so `... || Abandon()` yields failure. Afterwards `m_writing` is null, so
// any later page fails in WritePageTags and DoEndWrite fails with Unsupported.
bool FormatTIFF::Abandon()
{
    // A failed page ends the write while its stream is still there.
    if (m_writing) {
        m_writing->Close();
        m_writing.reset();
    }
    return false;
}

// Sets the current directory's tags, writes the rows, and then calls TIFFWriteDirectory, which
// finishes the page and lets the next page start a new directory. A CMYK page is written only when
// `keepCMYK` is set, and raster kinds with no case here are refused.
bool FormatTIFF::WritePageTags(const Raster& raster, int32_t index, int32_t count)
{
    if (!m_writing || !m_writing->tif) {
        return Fail(FormatError::Unsupported);
    }
    const OptionsTIFF& options = GetTIFFOptions();
    const RasterKind kind = KindOf(raster);
    uint16_t photometric = 0;
    switch (kind) {
    case RasterKind::RGB:
    case RasterKind::RGBA:
        photometric = PHOTOMETRIC_RGB;
        break;
    case RasterKind::Mono:
        photometric = PHOTOMETRIC_MINISWHITE;
        break;
    case RasterKind::Indexed8:
        photometric = PHOTOMETRIC_PALETTE;
        break;
    case RasterKind::Gray:
        photometric = PHOTOMETRIC_MINISBLACK;
        break;
    case RasterKind::CMYK:
        if (!options.keepCMYK) {
            return Fail(FormatError::Unsupported);
        }
        photometric = PHOTOMETRIC_SEPARATED;
        break;
    default:
        return Fail(FormatError::Unsupported);
    }
    const int32_t width = raster.GetWidth();
    const int32_t height = raster.GetHeight();
    if (width <= 0 || height <= 0) {
        return Fail(FormatError::Unsupported);
    }
    TIFF* tif = m_writing->tif;
    const bool mono = kind == RasterKind::Mono;
    const auto bitsPerSample = static_cast<uint16_t>(raster.GetBitsPerSample());
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
    // Example: RGBA with 32 bits per pixel and 8 bits per sample gives 4 samples.
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(raster.GetBitsPerPixel() / bitsPerSample));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    if (kind == RasterKind::RGBA) {
        // Declaring straight alpha is what lets ReadPage read the page back as an rgba raster
        // rather than through the fallback.
        const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    }

    uint16_t compression = COMPRESSION_NONE;
    // Mapping: 0 picks CCITT RLE for mono and PackBits otherwise; 2 picks PackBits; 3 and 4 pick
    // the fax codecs for mono only; 5 picks LZW only when allowed; 7 picks JPEG except for mono.
    // Every unmatched case, and every other value, writes uncompressed.
    switch (options.compression) {
    case 0:
        compression = mono ? COMPRESSION_CCITTRLE : COMPRESSION_PACKBITS;
        break;
    case 2:
        compression = COMPRESSION_PACKBITS;
        break;
    case 3:
        compression = mono ? COMPRESSION_CCITTFAX3 : COMPRESSION_NONE;
        break;
    case 4:
        compression = mono ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE;
        break;
    case 5:
        compression = options.lzw ? COMPRESSION_LZW : COMPRESSION_NONE;
        break;
    case 7:
        compression = mono ? COMPRESSION_NONE : COMPRESSION_JPEG;
        break;
    default:
        break;
    }
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (mono) {
        TIFFSetField(tif, TIFFTAG_FILLORDER, options.fillOrder ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
    }
    double xResolution = 72.0;
    double yResolution = 72.0;
    // 72 stays only if GetResolution leaves the values unchanged.
    raster.GetResolution(xResolution, yResolution);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(xResolution));
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(yResolution));
    // A negative index writes no page-number tags.
    if (index >= 0) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(index), static_cast<uint16_t>(count));
    }
    // TIFFDefaultStripSize(-1) lets libtiff choose the strip height. Fax4 takes the whole page as
    // a single strip. JPEG always rises to the next multiple of 16 above: 20 gives 32, and 16 also
    // gives 32.
    if (options.rowsPerStrip) {
        uint32_t strip = TIFFDefaultStripSize(tif, static_cast<uint32_t>(-1));
        if (strip <= 1) {
            strip = 1;
        }
        if (compression == COMPRESSION_CCITTFAX4) {
            strip = static_cast<uint32_t>(height);
        } else if (compression == COMPRESSION_JPEG) {
            strip = strip - strip % 16 + 16;
        }
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, strip);
    }
    // The colormap always has 256 entries, with those the palette lacks left white. Multiplying by
    // 257 widens 8 bits to 16: 255 becomes 65535, and 128 becomes 32896.
    if (const RasterIndexed8* indexed = AsIndexed8(raster)) {
        std::vector<uint16_t> red(256, 65535);
        std::vector<uint16_t> green(256, 65535);
        std::vector<uint16_t> blue(256, 65535);
        const std::vector<PaletteEntry>& palette = indexed->Palette();
        for (size_t i = 0; i < std::min<size_t>(palette.size(), 256); ++i) {
            red[i] = static_cast<uint16_t>(palette[i].red * 257);
            green[i] = static_cast<uint16_t>(palette[i].green * 257);
            blue[i] = static_cast<uint16_t>(palette[i].blue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // PackBits rows are packed here, faster than libtiff packs them and to
    // the same bytes; bit-reversed mono pages and rows wider than the
    // raster's stride go through libtiff.
    const uint64_t rowBytes = TIFFScanlineSize64(tif);
    uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Zero is taken as the whole page, and any larger value is clamped to `height`; for example,
    // 64 rows per strip on a 10-row page gives 10.
    rowsPerStrip
        = rowsPerStrip == 0 ? static_cast<uint32_t>(height) : std::min(rowsPerStrip, static_cast<uint32_t>(height));
    // The bound is computed in double so that the product cannot wrap; packing is capped by the
    // same allocation limit that libtiff reading uses.
    if (compression == COMPRESSION_PACKBITS && !(mono && options.fillOrder) && rowBytes > 0
        && rowBytes <= static_cast<uint64_t>(raster.GetRowStride())
        && rowsPerStrip * double(PackBitsRowBound(rowBytes)) <= double(kMaxTiffAllocation)) {
        if (!WritePackBitsStrips(tif, raster, static_cast<size_t>(rowBytes), rowsPerStrip)) {
            return Fail(ErrorOf(*m_writing, FormatError::Io));
        }
    } else {
        for (int32_t y = 0; y < height; ++y) {
            // libtiff's signature takes a non-const buffer, hence the cast.
            if (TIFFWriteScanline(tif, const_cast<uint8_t*>(raster.GetRow(y)), static_cast<uint32_t>(y), 0) < 0) {
                // A row libtiff refuses (a palette page in JPEG) fails the page.
                return Fail(ErrorOf(*m_writing, FormatError::Unsupported));
            }
        }
    }
    // A stream refusal may surface only through `writeFailed`, not through TIFFWriteDirectory's
    // return value.
    if (!TIFFWriteDirectory(tif) || m_writing->writeFailed) {
        return Fail(ErrorOf(*m_writing, FormatError::Io));
    }
    return true;
}

bool FormatTIFF::DoEndWrite()
{
    // A write that was abandoned or never began ends here as Unsupported.
    if (!m_writing || !m_writing->tif) {
        m_writing.reset();
        return Fail(FormatError::Unsupported);
    }
    File& file = *m_writing;
    // Close comes after the flush and before the spill copy, because TIFFClose may still write
    // through WriteProc. The spill is copied only when nothing failed, so a failed write leaves no
    // partial TIFF on a non-seekable target.
    const bool flushed = TIFFFlush(file.tif) != 0;
    file.Close();
    if (flushed && !file.writeFailed && file.spill && !formatio::WriteAll(*file.target, file.spill->GetBytes())) {
        file.writeFailed = true;
    }
    const bool failed = !flushed || file.writeFailed;
    // The error is taken before the reset, because the reset destroys the File.
    const FormatError error = ErrorOf(file, FormatError::Io);
    m_writing.reset();
    return failed ? Fail(error) : true;
}

// Copies the first page's strips exactly as stored, compressed, back to back into `target`; only
// an LSB2MSB fill order is reversed, so the output is MSB first. TakePageInfo runs first, so its
// checks, including the LZW refusal, also apply here and the options describe the page.
bool FormatTIFF::CopyStripsToStream(OxaInStream& source, OxaOutStream& target)
{
    File file;
    if (!OpenForRead(file, source, 0) || !TakePageInfo(file)) {
        return false;
    }
    TIFF* tif = file.tif;
    uint64_t* byteCounts = nullptr;
    const uint32_t strips = TIFFNumberOfStrips(tif);
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byteCounts) || !byteCounts || strips == 0) {
        return Fail(FormatError::Corrupt);
    }
    // Byte counts are checked against the stream before anything is
    // allocated for them.
    const int64_t size = source.GetSize() - file.base;
    uint64_t largest = 0;
    for (uint32_t i = 0; i < strips; ++i) {
        if (byteCounts[i] > static_cast<uint64_t>(std::max<int64_t>(size, 0))) {
            return Fail(FormatError::Corrupt);
        }
        largest = std::max(largest, byteCounts[i]);
    }
    if (largest == 0) {
        return Fail(FormatError::Corrupt);
    }
    uint16_t fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tif, TIFFTAG_FILLORDER, &fillOrder);
    // One buffer sized for the largest strip serves every strip.
    std::vector<uint8_t> buffer(static_cast<size_t>(largest));
    for (uint32_t i = 0; i < strips; ++i) {
        // `n` may be fewer than the stated count, and only `n` bytes are reversed and written.
        const tmsize_t n = TIFFReadRawStrip(tif, i, buffer.data(), static_cast<tmsize_t>(byteCounts[i]));
        if (n < 0) {
            return Fail(FormatError::Corrupt);
        }
        if (fillOrder == FILLORDER_LSB2MSB) {
            TIFFReverseBits(buffer.data(), n);
        }
        if (!formatio::WriteAll(target, buffer.data(), n)) {
            return Fail(FormatError::Io);
        }
    }
    return true;
}

} // namespace KelvGraphics
