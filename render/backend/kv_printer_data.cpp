// Raster images converted into data for PostScript and PCL printers: raw
// pixel rows encoded as ASCIIHex or ASCII85, and the PCL raster sequence
// with PackBits rows. Printer drivers that ask for these target kinds are
// outside this system; the drivers here ask for kinds 1 and 9.
#include "render/backend/kv_eps_image.h"
#include "render/backend/kv_image.h"
#include "render/base/oxa_log.h"
#include "render/graphics/method.h"

#include <string>

std::unique_ptr<KvImage> KvPsImage::Clone() const
{
    auto clone = std::make_unique<KvPsImage>(m_variant);
    CopyBufInto(*clone);
    clone->m_components = m_components;
    return clone;
}

std::unique_ptr<KvImage> KvPclImage::Clone() const
{
    auto clone = std::make_unique<KvPclImage>(m_compressed);
    CopyBufInto(*clone);
    return clone;
}

bool KvRasterImage::WriteRowsInto(KvImageBuf& buffer, int32_t rowOrder)
{
    if (!m_raster) {
        return false;
    }
    const int32_t height = m_raster->GetHeight();
    const int64_t rowBytes = GetRowBytes();
    std::vector<uint8_t> rows(static_cast<size_t>(rowBytes * height));
    for (int32_t i = 0; i < height; ++i) {
        const int32_t y = rowOrder == 0 ? i : height - 1 - i;
        CopyRowBytes(rowBytes, rows.data() + static_cast<size_t>(i) * static_cast<size_t>(rowBytes), y);
    }
    if (m_raster->GetBitsPerPixel() == 1) {
        for (uint8_t& b : rows) {
            b = static_cast<uint8_t>(~b);
        }
    }
    if (!buffer.AppendBytes(rows)) {
        return false;
    }
    buffer.SetBitsPerPixel(m_raster->GetBitsPerPixel());
    const uint32_t width = m_raster->GetBitsPerPixel() == 1 ? static_cast<uint32_t>(rowBytes * 8)
                                                            : static_cast<uint32_t>(m_raster->GetWidth());
    buffer.SetPixelSize(width, static_cast<uint32_t>(height));
    buffer.SetPath(m_path);
    buffer.SetResolution(GetResolution());
    return true;
}

bool KvRasterImage::ConvertToPs(KvPsImage* target)
{
    if (!target || !m_raster) {
        return false;
    }
    FlattenOnWhite();
    int32_t components = 3;
    const int32_t bits = m_raster->GetBitsPerPixel();
    if (bits == 1) {
        components = 1;
    } else if (bits == 8 && IsGreyOrMono()) {
        components = 1;
    } else if (bits == 32) {
        components = 4;
    } else if (!ToRGB()) {
        return false;
    }
    if (m_raster->IsKind("rgb") && m_raster->HasTransparentColor()) {
        // Pixels of the transparent colour become paper.
        const uint32_t transparent = m_raster->ColorToPixel(m_raster->GetTransparentColor());
        const uint32_t white = m_raster->ColorToPixel(OxaColorValue::RGB(255, 255, 255));
        for (int32_t y = 0; y < m_raster->GetHeight(); ++y) {
            for (int32_t x = 0; x < m_raster->GetWidth(); ++x) {
                if (m_raster->GetPixel(x, y) == transparent) {
                    m_raster->SetPixel(x, y, white);
                }
            }
        }
        m_dib.reset();
    }
    // The rows go raw (data code 0); the TIFF encodings of codes 5 and 8 are
    // not made here.
    KvImageBuf rows;
    if (!WriteRowsInto(rows)) {
        return false;
    }
    uint32_t w = 0;
    uint32_t h = 0;
    GetPixelSize(w, h);
    target->SetPixelSize(w, h);
    double pw = 0.0;
    double ph = 0.0;
    GetSize(pw, ph);
    target->SetSize(pw, ph);
    target->SetDataFormat(0);
    target->SetBitsPerPixel(rows.GetBitsPerPixel());
    target->SetComponents(components);
    target->SetPath(m_path);
    target->SetResolution(GetResolution());
    return target->GetVariant() == 1 ? KvEncodeAsciiHex(rows.GetData(), *target)
                                     : KvEncodeAscii85(rows.GetData(), *target);
}

bool KvRasterImage::ConvertToPcl(KvPclImage* target)
{
    if (!target || !m_raster) {
        return false;
    }
    FlattenOnWhite();
    const bool compressed = target->IsCompressed();
    if (!compressed || IsGreyOrMono() || m_raster->GetBitsPerPixel() == 1) {
        if (!ToMono()) {
            OxaLogMessage("Failed to halftone image  ", m_path);
            return false;
        }
    } else if (m_raster->GetBitsPerPixel() != 24 && !ToRGB()) {
        return false;
    }
    const int32_t bits = m_raster->GetBitsPerPixel();
    target->SetBitsPerPixel(bits);
    target->SetDataFormat(1);
    const int32_t w = m_raster->GetWidth();
    const int32_t h = m_raster->GetHeight();
    const int64_t r = GetRowBytes();
    if (w == 0 || h == 0) {
        return false;
    }
    const bool cursor = compressed && bits == 1;
    const std::string esc(1, '\x1B');
    const auto resolution = static_cast<unsigned long>(target->GetResolution());
    std::string head;
    if (cursor) {
        head += esc + "*p0P" + esc + "*r1U";
    }
    head += esc + "*v1N" + esc + "*v1O" + esc + "*v0T";
    head += esc + "*r0F" + esc + "*t" + std::to_string(resolution) + "R" + esc + "*r" + std::to_string(h) + "t"
        + std::to_string(w) + "s1A";
    head += esc + "*b2M";
    if (!target->AppendText(head)) {
        return false;
    }
    std::vector<uint8_t> row(static_cast<size_t>(r));
    for (int32_t y = 0; y < h; ++y) {
        CopyRowBytes(r, row.data(), y);
        if (bits == 1) {
            for (uint8_t& b : row) {
                b = static_cast<uint8_t>(~b); // 1 is black
            }
        }
        KvImageBuf packed;
        if (!KvEncodePackBits(row, packed)
            || !target->AppendText(esc + "*b" + std::to_string(packed.GetData().size()) + "W")
            || !target->AppendBytes(packed.GetData())) {
            return false;
        }
    }
    std::string tail = esc + "*rC" + esc + "*r65535t65535S" + esc + "*v0N" + esc + "*v0O" + esc + "*v0T";
    if (cursor) {
        tail += esc + "*p1P";
    }
    target->SetDataFormat(1);
    target->SetPath(m_path);
    target->SetPixelSize(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    return target->AppendText(tail);
}
