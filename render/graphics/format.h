// The image format framework: every file format is a Format that reads pages
// from an OxaInStream into rasters and writes rasters to an OxaOutStream.
//
// Reading: a caller reads page n with Read(stream, n) on a stream positioned
// at the start of the file, rewinds before asking for the next page and
// stops at the first null. Single-page formats answer null (and ReadInfo
// false) for every page after the first and read a negative page as the
// first. ReadInfo parses a page's header into the options without decoding
// pixels.
//
// Writing: single-page formats write the first raster of a chain as one
// file. Multi-page formats (MultiPageFormat) follow one protocol on a
// seekable stream: page -1 writes the whole chain as BeginWrite, WritePage
// (raster i, i, n) for each of the n pages, EndWrite; a page p >= 0 writes
// only the p-th raster of the chain, as page 0 of 1.
//
// Every failure answers null or false and leaves a FormatError readable
// through GetLastError until the next call; nothing is thrown to the caller.
// A read that answers an image whose data was damaged or ended early (the
// part not reached left blank, as the formats' readers allow) leaves the
// error as well: Truncated or Corrupt beside the image.
// The format's options (options.h) are the only channel between a caller and
// a format.
#pragma once

#include "render/base/oxa_stream.h"
#include "render/graphics/options.h"
#include "render/graphics/raster.h"

#include <memory>
#include <string>

namespace KelvGraphics {

enum class FormatError : int32_t {
    None = 0,
    NotThisFormat, // the bytes are not of this format
    Unsupported, // a variant or request this format does not handle
    Truncated, // the data ends early
    Corrupt, // the data contradicts itself
    TooLarge, // the image passes a named limit
    Io, // the stream failed
};

// An English description of an error, for logs and messages.
const char* FormatErrorText(FormatError error);

class Format {
public:
    Format(const Format&) = delete;
    Format& operator=(const Format&) = delete;
    virtual ~Format();

    virtual int32_t GetFormatNumber() const = 0;
    // A new format of the same kind whose options carry copies of this
    // format's option values.
    std::unique_ptr<Format> Clone() const;
    Options& GetOptions() { return *m_options; }
    const Options& GetOptions() const { return *m_options; }

    bool ReadInfo(OxaInStream& stream, int32_t page);
    // A new raster holding the page, or null. The caller owns it.
    std::unique_ptr<Raster> Read(OxaInStream& stream, int32_t page);
    bool Write(OxaOutStream& stream, const Raster* raster, int32_t page);
    std::string GetExtension() const { return ExtensionOfFormat(GetFormatNumber()); }
    virtual bool IsMultiPage() const { return false; }
    // Writing page by page; single-page formats answer false.
    bool BeginWrite(OxaOutStream& stream);
    bool WritePage(const Raster& raster, int32_t index, int32_t count);
    bool EndWrite();

    // Why the last call answered null or false, or why the image it answered
    // is incomplete; None after a clean success.
    FormatError GetLastError() const { return m_lastError; }

protected:
    explicit Format(std::unique_ptr<Options> options);

    // A new format of the same kind with default options.
    virtual std::unique_ptr<Format> NewFormat() const = 0;
    virtual bool DoReadInfo(OxaInStream& stream, int32_t page) = 0;
    virtual std::unique_ptr<Raster> DoRead(OxaInStream& stream, int32_t page) = 0;
    // The raster is never null here.
    virtual bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) = 0;
    virtual bool DoBeginWrite(OxaOutStream& stream);
    virtual bool DoWritePage(const Raster& raster, int32_t index, int32_t count);
    virtual bool DoEndWrite();

    // Records why the call fails; answers false.
    bool Fail(FormatError error);
    // Starts a call of a format's own that the framework does not run.
    void ClearError() { m_lastError = FormatError::None; }
    // The multi-page protocol over BeginWrite, WritePage and EndWrite: page
    // -1 the whole chain, page p alone as page 0 of 1.
    bool WriteChain(OxaOutStream& stream, const Raster& raster, int32_t page);

private:
    // Runs one call: clears the error before it and names a reason after a
    // failure whose code did not say.
    template <typename Call> auto Run(FormatError fallback, Call call);

    std::unique_ptr<Options> m_options;
    FormatError m_lastError = FormatError::None;
};

// Formats whose files hold several pages (TIFF, DCX): Write follows the
// multi-page protocol over BeginWrite, WritePage and EndWrite.
class MultiPageFormat : public Format {
public:
    bool IsMultiPage() const override { return true; }

protected:
    using Format::Format;

    bool DoWrite(OxaOutStream& stream, const Raster& raster, int32_t page) override;
};

} // namespace KelvGraphics
