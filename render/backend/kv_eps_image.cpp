/*
 * Finds the PostScript and TIFF preview of an EPS file, either behind the DOS binary header or as
 * plain PostScript, as subspans of the caller's bytes, and reads the size from the bounding box
 * comment. KvImageBuf is a byte buffer with a size cap that the encoders append to. KvEpsImage
 * extends it: m_file keeps the whole file and m_header its sections, so the preview can be found
 * again, while m_data holds only the PostScript text. The encoders write ASCIIHex, ASCII85 or
 * PackBits into a KvImageBuf.
 */
#include "render/backend/kv_eps_image.h"

#include "platform/io/byte_reader.h"
#include "platform/text/number.h"
#include "render/base/oxa_path.h"

#include <algorithm>
#include <cmath>
#include <fstream>

// ---------------------------------------------------------------------------
// EPS structure

bool KvReadEpsHeader(std::span<const uint8_t> bytes, KvEpsHeader& header)
{
    // Reset first, so every false return leaves a header of zeros rather than partly read values.
    header = KvEpsHeader();
    pio::ByteReader r(bytes);
    if (r.U32LE() == KvEpsHeader::kMagic) {
        header.psOffset = r.U32LE();
        header.psLength = r.U32LE();
        header.wmfOffset = r.U32LE();
        header.wmfLength = r.U32LE();
        header.tiffOffset = r.U32LE();
        header.tiffLength = r.U32LE();
        const uint64_t size = bytes.size();
        // The sum is taken in 64 bits, so an offset of 0xFFFFFFF0 with a length of 0x20 gives
        // 0x100000010 and is refused instead of wrapping to 0x10.
        auto fits = [size](uint32_t offset, uint32_t length) { return uint64_t(offset) + length <= size; };
        // A WMF or TIFF section of length 0 at offset 0 passes, as 0 + 0 fits any size; only the
        // PostScript must be non-empty.
        return r.Ok() && header.psLength != 0 && fits(header.psOffset, header.psLength)
            && fits(header.wmfOffset, header.wmfLength) && fits(header.tiffOffset, header.tiffLength);
    }
    // Only the first 20 bytes are searched, so some leading bytes before the marker are allowed
    // but a marker further in is not. Empty input gives an empty head and is refused.
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 20));
    if (head.find("%!PS-Adobe-") == std::string_view::npos || bytes.size() > UINT32_MAX) {
        return false;
    }
    // The offset stays 0 and both preview lengths stay 0, so the whole input is the PostScript and
    // there is no preview.
    header.psLength = static_cast<uint32_t>(bytes.size());
    return true;
}

std::span<const uint8_t> KvEpsPostScript(std::span<const uint8_t> bytes, const KvEpsHeader& header)
{
    // The bounds are checked again here, so a header that does not match these bytes gives an
    // empty span rather than a read out of range.
    if (uint64_t(header.psOffset) + header.psLength > bytes.size()) {
        return {};
    }
    return bytes.subspan(header.psOffset, header.psLength);
}

std::span<const uint8_t> KvEpsTiffPreview(std::span<const uint8_t> bytes, const KvEpsHeader& header)
{
    if (header.tiffLength == 0 || uint64_t(header.tiffOffset) + header.tiffLength > bytes.size()) {
        return {};
    }
    return bytes.subspan(header.tiffOffset, header.tiffLength);
}

namespace {

// The number after the next blanks, and where it ends.
bool NextNumber(std::string_view& text, double& value)
{
    size_t at = 0;
    // Only spaces and tabs are skipped, so the four numbers must be on the comment's own line.
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
        ++at;
    }
    size_t end = at;
    // Only characters a decimal number can hold are taken, so "100 200" stops at the space. A run
    // such as "1-2" reaches ParseDouble whole, and its verdict decides.
    while (end < text.size()
        && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' || text[end] == '+'
            || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
        ++end;
    }
    if (end == at || !ptext::ParseDouble(text.substr(at, end - at), value) || !std::isfinite(value)) {
        return false;
    }
    // The text moves past the number only on success, so four calls read llx, lly, urx and ury in
    // turn.
    text.remove_prefix(end);
    return true;
}

} // namespace

bool KvParseBoundingBox(std::string_view text, KvBoundingBox& box)
{
    constexpr std::string_view kComment = "%%BoundingBox:";
    size_t at = text.find(kComment);
    // At most two comments are examined: the first and, when its value is "(atend)", the one after
    // it. A second "(atend)" ends the loop with false.
    for (int tries = 0; at != std::string_view::npos && tries < 2; ++tries) {
        std::string_view value = text.substr(at + kComment.size());
        const size_t firstNonBlank = value.find_first_not_of(" \t");
        if (firstNonBlank != std::string_view::npos && value.substr(firstNonBlank).starts_with("(atend)")) {
            at = text.find(kComment, at + kComment.size());
            continue;
        }
        KvBoundingBox b;
        // A failure in the first comment with real values returns at once. A zero urx or ury
        // counts as no box, so "1 2 0 4" is refused.
        if (!NextNumber(value, b.llx) || !NextNumber(value, b.lly) || !NextNumber(value, b.urx)
            || !NextNumber(value, b.ury) || b.urx == 0.0 || b.ury == 0.0) {
            return false;
        }
        // Corners given in any order are put in order: "100 200 50 20" becomes 50 20 100 200.
        if (b.urx < b.llx) {
            std::swap(b.llx, b.urx);
        }
        if (b.lly > b.ury) {
            std::swap(b.lly, b.ury);
        }
        box = b;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// KvImageBuf

bool KvImageBuf::ReadFile(const OxaWString& path, std::vector<uint8_t>& bytes)
{
    return KvReadWholeFile(OxaToNativePath(path), kMaxBytes, bytes);
}

void KvImageBuf::CopyBufInto(KvImageBuf& target) const
{
    CopyBaseInto(target);
    target.m_data = m_data;
    target.m_dataFormat = m_dataFormat;
    target.m_rowOrder = m_rowOrder;
    target.m_bitsPerPixel = m_bitsPerPixel;
    target.m_resolution = m_resolution;
}

std::unique_ptr<KvImage> KvImageBuf::Clone() const
{
    auto clone = std::make_unique<KvImageBuf>();
    CopyBufInto(*clone);
    return clone;
}

bool KvImageBuf::LoadStream(std::span<const uint8_t> bytes, int32_t)
{
    Unload();
    // The bytes no longer come from the path, so a later Load with the cleared path returns false.
    m_path = OxaWString();
    if (static_cast<int64_t>(bytes.size()) > kMaxBytes) {
        return false;
    }
    m_data.assign(bytes.begin(), bytes.end());
    return true;
}

bool KvImageBuf::Unload()
{
    m_data.clear();
    m_data.shrink_to_fit();
    return true;
}

bool KvImageBuf::Load()
{
    if (m_path.IsEmpty() || !ReadFile(m_path, m_data)) {
        return false;
    }
    m_modified = false;
    RecordFileTime();
    return true;
}

bool KvImageBuf::AppendBytes(std::span<const uint8_t> bytes)
{
    // The limit covers the total after the append. An append that would pass it changes nothing
    // and returns false.
    if (static_cast<int64_t>(m_data.size() + bytes.size()) > kMaxBytes) {
        return false;
    }
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    m_modified = true;
    return true;
}

bool KvImageBuf::AppendText(std::string_view text)
{
    return AppendBytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool KvImageBuf::AppendByte(uint8_t byte)
{
    return AppendBytes(std::span(&byte, 1));
}

bool KvImageBuf::InvertBytes()
{
    if (m_data.empty()) {
        return false;
    }
    for (uint8_t& b : m_data) {
        b = static_cast<uint8_t>(~b);
    }
    m_modified = true;
    return true;
}

// ---------------------------------------------------------------------------
// KvEpsImage

std::unique_ptr<KvImage> KvEpsImage::Clone() const
{
    auto clone = std::make_unique<KvEpsImage>();
    CopyBufInto(*clone);
    clone->m_file = m_file;
    clone->m_header = m_header;
    return clone;
}

bool KvEpsImage::LoadStream(std::span<const uint8_t> bytes, int32_t)
{
    Unload();
    // m_file is cleared as well, so after a refused stream the old m_header finds nothing in it
    // and HasTiffPreview answers false.
    m_file.clear();
    KvEpsHeader header;
    if (static_cast<int64_t>(bytes.size()) > kMaxBytes || !KvReadEpsHeader(bytes, header)) {
        return false;
    }
    const auto ps = KvEpsPostScript(bytes, header);
    // The whole file and the PostScript are both kept, so the PostScript is held twice in memory.
    m_file.assign(bytes.begin(), bytes.end());
    m_header = header;
    m_data.assign(ps.begin(), ps.end());
    return !m_data.empty();
}

bool KvEpsImage::Load()
{
    std::vector<uint8_t> bytes;
    if (m_path.IsEmpty() || !ReadFile(m_path, bytes) || !LoadStream(bytes, 0)) {
        return false;
    }
    // Prepared for embedding in a print job: the page set-up, trailer and
    // end comments of the EPS must not be taken for the job's own.
    auto replace = [this](std::string_view pattern, size_t index, char by, bool all) {
        std::string_view text(reinterpret_cast<const char*>(m_data.data()), m_data.size());
        size_t at = text.find(pattern);
        while (at != std::string_view::npos) {
            m_data[at + index] = static_cast<uint8_t>(by);
            if (!all) {
                break;
            }
            at = text.find(pattern, at + pattern.size());
        }
    };
    // Only the first occurrence changes: index 3, the 'B', becomes 'c', so the comment no longer
    // matches.
    replace("%%BeginPageSetup", 3, 'c', false);
    // In every "%%Trailer" and "%%EOF" the second '%' becomes a space, leaving an ordinary
    // PostScript comment.
    replace("%%Trailer", 1, ' ', true);
    replace("%%EOF", 1, ' ', true);
    // These edits do not mark the image modified, and m_file is left untouched, so GetFileBytes
    // still returns the file as read.
    m_modified = false;
    RecordFileTime();
    return true;
}

std::string_view KvEpsImage::GetText() const
{
    return std::string_view(reinterpret_cast<const char*>(m_data.data()), m_data.size());
}

bool KvEpsImage::HasTiffPreview() const
{
    return !KvEpsTiffPreview(m_file, m_header).empty();
}

bool KvEpsImage::GetSize(double& width, double& height) const
{
    KvBoundingBox box;
    if (!IsLoaded() || !KvParseBoundingBox(GetText(), box)) {
        return false;
    }
    width = box.urx - box.llx;
    height = box.ury - box.lly;
    return true;
}

bool KvEpsImage::GetPixelSize(uint32_t& width, uint32_t& height) const
{
    double w = 0.0;
    double h = 0.0;
    // Sides of 2^32-1 or more are refused before the cast. Otherwise they are rounded half up:
    // 100.5 gives 101.
    if (!GetSize(w, h) || w >= 4294967295.0 || h >= 4294967295.0) {
        return false;
    }
    width = static_cast<uint32_t>(std::floor(w + 0.5));
    height = static_cast<uint32_t>(std::floor(h + 0.5));
    return true;
}

bool KvEpsImage::RasterizeInto(KvRasterImage* target)
{
    const auto preview = KvEpsTiffPreview(m_file, m_header);
    // Only a TIFF preview can give pixels; without one this is false, and the target's own
    // LoadStream decodes the preview.
    return target && !preview.empty() && target->LoadStream(preview, 0);
}

// ---------------------------------------------------------------------------
// Encoders

bool KvEncodeAsciiHex(std::span<const uint8_t> input, KvImageBuf& output)
{
    if (input.empty()) {
        return false;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(input.size() * 2 + input.size() * 2 / 77 + 2);
    int column = 0;
    for (uint8_t b : input) {
        for (char c : {kDigits[b >> 4], kDigits[b & 15]}) {
            text.push_back(c);
            // A newline follows every 78th digit and none is added at the end: 40 bytes give 80
            // digits plus one newline, 81 characters.
            if (++column == 78) {
                text.push_back('\n');
                column = 0;
            }
        }
    }
    return output.AppendText(text);
}

bool KvEncodeAscii85(std::span<const uint8_t> input, KvImageBuf& output)
{
    if (input.empty()) {
        return false;
    }
    std::string text;
    int column = 0;
    auto put = [&](char c) {
        text.push_back(c);
        if (++column == 78) {
            text.push_back('\n');
            column = 0;
        }
    };
    for (size_t at = 0; at < input.size(); at += 4) {
        const size_t n = std::min<size_t>(4, input.size() - at);
        uint32_t group = 0;
        for (size_t i = 0; i < 4; ++i) {
            // Groups are read big-endian, and a short last group is padded with zero bytes. It
            // then writes only n + 1 digits: one zero byte gives "!!".
            group = group << 8 | (i < n ? input[at + i] : 0);
        }
        // 'z' stands for four zero bytes, so a short group of zeros must still be written as
        // digits.
        if (n == 4 && group == 0) {
            put('z');
            continue;
        }
        char digits[5];
        for (int i = 4; i >= 0; --i) {
            digits[i] = static_cast<char>('!' + group % 85);
            group /= 85;
        }
        for (size_t i = 0; i < n + 1; ++i) {
            put(digits[i]);
        }
    }
    // With 76 or 77 characters already on the line, "~>" starts a new one, so no line holding it
    // passes 77.
    if (column > 75) {
        text.push_back('\n');
    }
    text += "~>";
    return output.AppendText(text);
}

bool KvEncodePackBits(std::span<const uint8_t> input, KvImageBuf& output)
{
    if (input.empty()) {
        return false;
    }
    std::vector<uint8_t> out;
    size_t at = 0;
    while (at < input.size()) {
        size_t run = 1;
        while (at + run < input.size() && run < 128 && input[at + run] == input[at]) {
            ++run;
        }
        if (run >= 2) {
            // A run of n equal bytes is stored as the byte 1 - n, then the value: 128 gives 0x81
            // and 72 gives 0xB9.
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(1 - static_cast<int>(run))));
            out.push_back(input[at]);
            at += run;
            continue;
        }
        size_t literal = 1;
        // A literal stops at 127 bytes or just before two equal bytes, which then start a run: 1 2
        // 3 3 becomes 1, 1, 2 and then 0xFF, 3.
        while (at + literal < input.size() && literal < 127
            && !(at + literal + 1 < input.size() && input[at + literal] == input[at + literal + 1])) {
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
            input.begin() + static_cast<std::ptrdiff_t>(at + literal));
        at += literal;
    }
    // The format is set before the append, so it holds even when the append is refused.
    output.SetDataFormat(1);
    return output.AppendBytes(out);
}
