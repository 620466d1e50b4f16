// quarvel-convert: the rendering library's converter program. It reads an
// image that no raster format of the library reads and answers on standard
// output, as the library's delegate asks:
//
//   quarvel-convert -in PATH -query      the 52-byte answer record (width at
//                                        byte 12, height at 16, dots per
//                                        inch at 36, little-endian)
//   quarvel-convert -format BMP -in PATH the image as a BMP file
//   quarvel-convert -format BMP          the same for the bytes on stdin
//
// Metafiles (EMF, placeable WMF) are played by the library's own player
// onto an image; PostScript, EPS and PDF go through Ghostscript (absolute
// path, -dSAFER, first page, EPS cropped to its box, working files in a
// private folder, its own CPU time-out, resolution cut to the pixel cap); a
// raster picture through the program's picture decoder, which reads only the
// kinds a package may hold (GIF, BMP, TIFF, and the PNG and JPEG the library
// reads itself), told by their first bytes: an SVG, an icon or a WebP is
// refused, never handed to a reader that could follow a reference out of it.
// Failure writes nothing on standard output and a line on standard error.
#include "platform/cli/standard_options.h"
#include "platform/gdi-qt/image_reader.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/io/atomic_file.h"
#include "platform/process/child_process.h"
#include "render/backend/kv_eps_image.h"
#include "render/backend/metafile/oxa_metafile.h"
#include "render/backend/oxa_console_filter.h"
#include "render/backend/oxa_dib.h"
#include "render/backend/oxa_magick_delegate.h"
#include "render/base/oxa_stream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kGhostscript = "/usr/bin/gs";
constexpr double kResolution = 150.0;
// Ghostscript's CPU time: the library bounds this program by the CPU time
// of everything it runs, Ghostscript included, so this is only a bound for
// a caller that sets none.
constexpr int32_t kGhostscriptCpuMs = 120000;
constexpr int64_t kMaxInput = OxaMagickDelegate::kMaxInputBytes;

constexpr char kUsage[] = "usage: quarvel-convert -in PATH -query\n"
                          "       quarvel-convert -format BMP [-in PATH]\n"
                          "       quarvel-convert --help | --version\n";

int Fail(const char* message)
{
    std::fprintf(stderr, "quarvel-convert: %s\n", message);
    return 1;
}

bool WriteOut(std::span<const uint8_t> bytes)
{
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(1, bytes.data() + at, bytes.size() - at);
        if (n <= 0) {
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

bool ReadInput(const std::string* path, std::vector<uint8_t>& bytes)
{
    if (path) {
        return KvReadWholeFile(*path, kMaxInput, bytes);
    }
    uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return !bytes.empty();
        }
        if (static_cast<int64_t>(bytes.size()) + n > kMaxInput) {
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
}

void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

bool Answer(uint32_t width, uint32_t height, uint32_t dpi)
{
    uint8_t record[OxaConverterAnswer::kSize] = {};
    PutU32(record + 12, width);
    PutU32(record + 16, height);
    PutU32(record + 36, dpi);
    return WriteOut(record);
}

bool WriteBitmap(const pgdi::Bitmap& bitmap)
{
    OxaDIB dib;
    OxaMemoryStream out;
    return dib.FromBitmap(bitmap) && dib.WriteBmp(out) > 0 && WriteOut(out.GetBytes());
}

bool IsPostScript(std::span<const uint8_t> bytes)
{
    KvEpsHeader header;
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min<size_t>(bytes.size(), 8));
    return KvReadEpsHeader(bytes, header) || head.starts_with("%!") || head.starts_with("%PDF-");
}

// The metafile played onto a white image of its natural size at the
// resolution (cut to the pixel cap).
int ConvertMetafile(std::span<const uint8_t> bytes)
{
    double w = 0.0;
    double h = 0.0;
    if (!OxaMetafile::GetSizeInPoints(bytes, w, h)) {
        return Fail("the metafile has no size");
    }
    double resolution = kResolution;
    const double pixels = (w * resolution / 72.0) * (h * resolution / 72.0);
    if (pixels > double(OxaMagickDelegate::kMaxPixels)) {
        resolution *= std::sqrt(double(OxaMagickDelegate::kMaxPixels) / pixels);
    }
    const int width = std::max(1, static_cast<int>(std::floor(w * resolution / 72.0 + 0.5)));
    const int height = std::max(1, static_cast<int>(std::floor(h * resolution / 72.0 + 0.5)));
    pgdi::EnsureGuiApplication();
    auto dc = pgdi::CreateMemoryDC(static_cast<int>(resolution));
    auto bitmap = dc->CreateCompatibleBitmap(width, height);
    if (!bitmap) {
        return Fail("the image is too large");
    }
    dc->SelectBitmap(bitmap);
    if (!OxaMetafile::Play(bytes, *dc, pgdi::RECT {0, 0, width, height})) {
        return Fail("the metafile is damaged");
    }
    return WriteBitmap(*dc->GetSelectedBitmap()) ? 0 : Fail("cannot write the image");
}

// PostScript, EPS or PDF through Ghostscript: the first page as a BMP in
// the private folder.
int ConvertPostScript(std::span<const uint8_t> bytes, bool query)
{
    OxaPrivateFolder folder;
    if (!folder.IsValid()) {
        return Fail("no temporary folder");
    }
    KvEpsHeader header;
    const bool eps = KvReadEpsHeader(bytes, header);
    std::span<const uint8_t> program = eps ? KvEpsPostScript(bytes, header) : bytes;
    const std::string_view text(reinterpret_cast<const char*>(program.data()), program.size());
    const bool pdf = text.starts_with("%PDF-");
    double resolution = query ? 72.0 : kResolution;
    KvBoundingBox box;
    double w = 595.0;
    double h = 842.0;
    if (!pdf && KvParseBoundingBox(text, box)) {
        w = std::max(1.0, box.urx - box.llx);
        h = std::max(1.0, box.ury - box.lly);
    }
    if (query && eps && !pdf && KvParseBoundingBox(text, box)) {
        return Answer(static_cast<uint32_t>(std::floor(w + 0.5)), static_cast<uint32_t>(std::floor(h + 0.5)), 72)
            ? 0
            : Fail("cannot write the answer");
    }
    const double pixels = (w * resolution / 72.0) * (h * resolution / 72.0);
    if (pixels > double(OxaMagickDelegate::kMaxPixels)) {
        resolution *= std::sqrt(double(OxaMagickDelegate::kMaxPixels) / pixels);
    }
    const std::string input = folder.GetPath() + (pdf ? "/input.pdf" : "/input.ps");
    const std::string output = folder.GetPath() + "/page.bmp";
    std::string error;
    if (!pio::WriteFileAtomically(input, program, error)) {
        return Fail("cannot copy the input");
    }
    std::vector<std::string> arguments {"-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET", "-dNOPROMPT", "-sDEVICE=bmp16m",
        "-dTextAlphaBits=4", "-dGraphicsAlphaBits=4", "-dFirstPage=1", "-dLastPage=1",
        "-r" + std::to_string(static_cast<int>(std::max(1.0, std::floor(resolution)))), "-sOutputFile=" + output};
    if (eps || KvParseBoundingBox(text, box)) {
        arguments.push_back("-dEPSCrop");
    }
    arguments.insert(arguments.end(), {"-f", input});
    OxaConsoleLimits limits;
    limits.cpuTimeoutMs = kGhostscriptCpuMs;
    limits.maxCpuSeconds = kGhostscriptCpuMs / 1000 + 2;
    limits.maxOutput = 64 * 1024;
    OxaMemoryStream talk;
    std::string errors;
    OxaConsoleFilter ghostscript(kGhostscript, std::move(arguments), folder.GetPath(), limits);
    if (!ghostscript.Run({}, talk, &errors)) {
        return Fail("Ghostscript did not finish");
    }
    std::vector<uint8_t> page;
    if (!ReadInput(&output, page) || static_cast<int64_t>(page.size()) > OxaMagickDelegate::kMaxBmpBytes) {
        if (!errors.empty()) {
            std::fprintf(stderr, "%s\n", errors.c_str());
        }
        return Fail("Ghostscript made no page");
    }
    OxaDIB dib;
    OxaViewInStream in(page);
    if (dib.ReadBmp(in) == 0) {
        return Fail("Ghostscript's page cannot be read");
    }
    if (query) {
        return Answer(static_cast<uint32_t>(dib.GetWidth()), static_cast<uint32_t>(dib.GetHeight()),
                   static_cast<uint32_t>(resolution))
            ? 0
            : Fail("cannot write the answer");
    }
    return WriteOut(page) ? 0 : Fail("cannot write the image");
}

int ConvertRaster(std::span<const uint8_t> bytes, bool query)
{
    pgdi::EnsureGuiApplication();
    if (query) {
        int width = 0;
        int height = 0;
        double dpiX = 0.0;
        double dpiY = 0.0;
        if (!pgdi::ReadImageInfo(bytes, width, height, dpiX, dpiY)) {
            return Fail("no reader takes the image");
        }
        return Answer(static_cast<uint32_t>(width), static_cast<uint32_t>(height), static_cast<uint32_t>(dpiX))
            ? 0
            : Fail("cannot write the answer");
    }
    pgdi::DecodedImage image;
    if (!pgdi::DecodeImage(bytes, OxaMagickDelegate::kMaxPixels * 4, image)) {
        return Fail("no reader takes the image");
    }
    return WriteBitmap(*image.bitmap) ? 0 : Fail("cannot write the image");
}

} // namespace

int main(int argc, char** argv)
{
    // Ghostscript stopping early must not end the converter.
    pproc::IgnoreSigpipe();
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "quarvel-convert", kUsage, status)) {
        return status;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string* path = nullptr;
    bool query = false;
    if (args.size() == 3 && args[0] == "-in" && args[2] == "-query") {
        path = &args[1];
        query = true;
    } else if (args.size() == 4 && args[0] == "-format" && args[1] == "BMP" && args[2] == "-in") {
        path = &args[3];
    } else if (!(args.size() == 2 && args[0] == "-format" && args[1] == "BMP")) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!ReadInput(path, bytes)) {
        return Fail("cannot read the input");
    }
    if (OxaMetafile::IsEmf(bytes) || OxaMetafile::IsWmf(bytes)) {
        if (query) {
            double w = 0.0;
            double h = 0.0;
            if (!OxaMetafile::GetSizeInPoints(bytes, w, h)) {
                return Fail("the metafile has no size");
            }
            return Answer(static_cast<uint32_t>(std::floor(w + 0.5)), static_cast<uint32_t>(std::floor(h + 0.5)), 72)
                ? 0
                : Fail("cannot write the answer");
        }
        return ConvertMetafile(bytes);
    }
    if (IsPostScript(bytes)) {
        return ConvertPostScript(bytes, query);
    }
    return ConvertRaster(bytes, query);
}
