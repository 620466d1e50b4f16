/*
 * Maps format numbers to extensions and errors to text, and implements the Format base. Each
 * public call runs its virtual Do* hook through Run, which clears the error first and names a
 * fallback reason when the hook fails silently. The default page-by-page hooks refuse with
 * Unsupported. WriteChain drives the multi-page protocol, and MultiPageFormat uses it only on
 * seekable streams.
 */
#include "render/graphics/format.h"

namespace KelvGraphics {

const char* ExtensionOfFormat(int32_t number)
{
    // Unknown numbers, kFormatNone included, give an empty string. JPEG and TIFF give their
    // three-letter forms, so GetExtension builds names such as "page.jpg".
    switch (number) {
    case kFormatPNG:
        return "png";
    case kFormatJPEG:
        return "jpg";
    case kFormatTIFF:
        return "tif";
    case kFormatBMP:
        return "bmp";
    case kFormatGIF:
        return "gif";
    case kFormatDCX:
        return "dcx";
    default:
        return "";
    }
}

const char* FormatErrorText(FormatError error)
{
    switch (error) {
    case FormatError::None:
        return "no error";
    case FormatError::NotThisFormat:
        return "not an image of this format";
    case FormatError::Unsupported:
        return "unsupported image variant or request";
    case FormatError::Truncated:
        return "image data ends early";
    case FormatError::Corrupt:
        return "corrupt image data";
    case FormatError::TooLarge:
        return "image too large";
    case FormatError::Io:
        return "stream error";
    }
    // Reached only for a value outside the named enumerators.
    return "unknown error";
}

Format::Format(std::unique_ptr<Options> options)
    : m_options(std::move(options))
{
}

Format::~Format() = default;

std::unique_ptr<Format> Format::Clone() const
{
    // NewFormat gives default options, which are then replaced by a clone of this format's
    // options. A null NewFormat gives a null clone.
    std::unique_ptr<Format> copy = NewFormat();
    if (copy) {
        copy->m_options = m_options->Clone();
    }
    return copy;
}

bool Format::Fail(FormatError error)
{
    m_lastError = error;
    return false;
}

template <typename Call> auto Format::Run(FormatError fallback, Call call)
{
    // An error a hook records survives a non-null or true result. This is how an image that ended
    // early comes back with Truncated beside it.
    m_lastError = FormatError::None;
    auto result = call();
    // The test works for both bool and unique_ptr results. For example, DoRead returning null
    // without calling Fail leaves Corrupt.
    if (!result && m_lastError == FormatError::None) {
        m_lastError = fallback;
    }
    return result;
}

bool Format::ReadInfo(OxaInStream& stream, int32_t page)
{
    return Run(FormatError::Corrupt, [&] { return DoReadInfo(stream, page); });
}

std::unique_ptr<Raster> Format::Read(OxaInStream& stream, int32_t page)
{
    return Run(FormatError::Corrupt, [&] { return DoRead(stream, page); });
}

bool Format::Write(OxaOutStream& stream, const Raster* raster, int32_t page)
{
    return Run(
        FormatError::Io, [&] { return raster ? DoWrite(stream, *raster, page) : Fail(FormatError::Unsupported); });
}

bool Format::BeginWrite(OxaOutStream& stream)
{
    return Run(FormatError::Io, [&] { return DoBeginWrite(stream); });
}

bool Format::WritePage(const Raster& raster, int32_t index, int32_t count)
{
    return Run(FormatError::Io, [&] { return DoWritePage(raster, index, count); });
}

bool Format::EndWrite()
{
    return Run(FormatError::Io, [&] { return DoEndWrite(); });
}

bool Format::DoBeginWrite(OxaOutStream& /*stream*/)
{
    return Fail(FormatError::Unsupported);
}

bool Format::DoWritePage(const Raster& /*raster*/, int32_t /*index*/, int32_t /*count*/)
{
    return Fail(FormatError::Unsupported);
}

bool Format::DoEndWrite()
{
    return Fail(FormatError::Unsupported);
}

bool Format::WriteChain(OxaOutStream& stream, const Raster& raster, int32_t page)
{
    // Calls the Do* hooks directly rather than the public wrappers, so the enclosing Run keeps any
    // error they record.
    if (page < 0) {
        if (!DoBeginWrite(stream)) {
            return false;
        }
        const int64_t count = raster.CountPages();
        // Page indices and counts travel as int32_t, so a longer chain is refused.
        if (count > INT32_MAX) {
            return Fail(FormatError::TooLarge);
        }
        int32_t index = 0;
        // Each raster gets its index and the total, e.g. for three pages (r0,0,3), (r1,1,3),
        // (r2,2,3).
        for (const Raster* current = &raster; current; current = current->GetNext(), ++index) {
            if (!DoWritePage(*current, index, static_cast<int32_t>(count))) {
                return false;
            }
        }
        return DoEndWrite();
    }
    const Raster* chosen = &raster;
    // Follows page links from the head. With three pages, page 2 is the third raster, and page 3
    // runs off the end and fails with Unsupported.
    for (int32_t i = 0; i < page && chosen; ++i) {
        chosen = chosen->GetNext();
    }
    if (!chosen) {
        return Fail(FormatError::Unsupported);
    }
    // The short-circuit stops at the first failing step, which leaves that step's error.
    return DoBeginWrite(stream) && DoWritePage(*chosen, 0, 1) && DoEndWrite();
}

bool MultiPageFormat::DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page)
{
    // Refuses before anything is written.
    if (!stream.IsSeekable()) {
        return Fail(FormatError::Unsupported);
    }
    return WriteChain(stream, raster, page);
}

} // namespace KelvGraphics
