// rasterconv: what an image file holds, and conversions between the raster
// library's formats.
//
//   rasterconv info FILE
//       the format, the number of pages and each page's kind and size; a
//       file that does not read (or reads damaged) prints its error code
//       and exits with 1
//   rasterconv convert IN OUT [--page N]
//       reads every page of IN (or page N, counted from 0) and writes OUT
//       in the format its extension names (png, jpg, jpeg, tif, tiff, bmp,
//       gif, dcx, pcx); single-page formats take the first page read. A
//       damaged input writes nothing and exits with 1.
//
// Exit codes: 0 done, 1 the image failed, 2 wrong usage.
#include "render/graphics/detect.h"

#include "platform/cli/standard_options.h"
#include "platform/io/atomic_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

using namespace KelvGraphics;

namespace {

constexpr char kUsage[] = "usage: rasterconv info FILE\n"
                          "       rasterconv convert IN OUT [--page N]\n"
                          "       rasterconv --help | --version\n";

int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Failure(const std::string& file, FormatError error)
{
    std::fprintf(
        stderr, "rasterconv: %s: error %d (%s)\n", file.c_str(), static_cast<int>(error), FormatErrorText(error));
    return 1;
}

struct OpenImage {
    OxaFileInStream stream;
    std::unique_ptr<Format> format;
};

// Opens the file and picks its format; false (with a message) otherwise.
bool Open(const std::string& path, OpenImage& image)
{
    OxaWString widePath;
    if (!widePath.FromUtf8(path) || !image.stream.OpenQuietly(widePath)) {
        std::fprintf(stderr, "rasterconv: %s: cannot open the file\n", path.c_str());
        return false;
    }
    image.format = CreateFormatForStream(image.stream);
    if (!image.format) {
        std::fprintf(stderr, "rasterconv: %s: error %d (%s)\n", path.c_str(),
            static_cast<int>(FormatError::NotThisFormat), "not an image of a known format");
        return false;
    }
    return true;
}

int Info(const std::string& path)
{
    OpenImage image;
    if (!Open(path, image)) {
        return 1;
    }
    FormatError error = FormatError::None;
    std::unique_ptr<Raster> pages = ReadImagePages(*image.format, image.stream, -1, error);
    std::printf("format: %s\n", image.format->GetExtension().c_str());
    std::printf("pages: %lld\n", pages ? static_cast<long long>(pages->CountPages()) : 0LL);
    int32_t index = 0;
    for (const Raster* page = pages.get(); page; page = page->GetNext(), ++index) {
        std::printf("page %d: %s %dx%d\n", index, page->GetKindName(), page->GetWidth(), page->GetHeight());
    }
    if (!pages || error != FormatError::None) {
        std::printf("error: %d %s\n", static_cast<int>(error), FormatErrorText(error));
        return 1;
    }
    return 0;
}

int Convert(const std::string& in, const std::string& out, int32_t page)
{
    const int32_t number = FormatNumberOfFileName(out);
    std::unique_ptr<Format> writer = CreateFormat(number);
    if (!writer) {
        std::fprintf(stderr, "rasterconv: %s: no format has this extension\n", out.c_str());
        return 2;
    }
    OpenImage image;
    if (!Open(in, image)) {
        return 1;
    }
    FormatError error = FormatError::None;
    std::unique_ptr<Raster> pages = ReadImagePages(*image.format, image.stream, page, error);
    if (!pages || error != FormatError::None) {
        return Failure(in, error == FormatError::None ? FormatError::Corrupt : error);
    }
    OxaMemoryStream bytes;
    if (!writer->Write(bytes, pages.get(), writer->IsMultiPage() ? -1 : 0)) {
        return Failure(out, writer->GetLastError());
    }
    std::string message;
    if (!pio::WriteFileAtomically(out, bytes.GetBytes(), message)) {
        std::fprintf(stderr, "rasterconv: %s: %s\n", out.c_str(), message.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "rasterconv", kUsage, status)) {
        return status;
    }
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "info" && argc == 3) {
        return Info(argv[2]);
    }
    if (command == "convert" && (argc == 4 || argc == 6)) {
        int32_t page = -1;
        if (argc == 6) {
            const std::string_view flag = argv[4];
            const char* text = argv[5];
            const char* end = text + std::strlen(text);
            const auto [rest, failure] = std::from_chars(text, end, page);
            if (flag != "--page" || failure != std::errc() || rest != end || page < 0) {
                return Usage();
            }
        }
        return Convert(argv[2], argv[3], page);
    }
    return Usage();
}
