// The raster library's codecs against the libraries underneath them, on the
// same bytes in memory with the same settings: PNG against libpng, JPEG
// against libjpeg-turbo, TIFF against libtiff (each called directly),
// decoding and encoding; our GIF decoder against giflib's DGifSlurp and our
// BMP decoder against gdk-pixbuf's BMP loader. Pages: A4 at 300 dpi rgb
// (a photograph and lines of text) and at 600 dpi mono.
#include "bench/raster/raster_bench.h"

#include "render/graphics/bmp_format.h"
#include "render/graphics/gif_format.h"
#include "render/graphics/jpeg_format.h"
#include "render/graphics/png_format.h"
#include "render/graphics/tiff_format.h"

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <jpeglib.h>

using namespace KelvGraphics;

namespace {

using Bytes = std::vector<uint8_t>;

// Runs our codec's Write into a memory stream and copies the result into a plain byte vector.
// Every benchmark needs its input file, so a failed encode stops the process instead of returning
// an empty vector.
Bytes Encode(Format& format, const Raster& raster)
{
    OxaMemoryStream out;
    if (!format.Write(out, &raster, -1)) {
        std::fprintf(stderr, "encoding failed\n");
        std::abort();
    }
    return {out.GetBytes().begin(), out.GetBytes().end()};
}

// Encoded files that the decode benchmarks and CheckCodecs read. The two png and tiff files come
// in rgb and mono pairs; the jpeg, gif and bmp files come only from the rgb page.
struct Files {
    Bytes pngRgb;
    Bytes pngMono;
    Bytes jpegRgb;
    Bytes tiffRgb;
    Bytes tiffMono;
    Bytes gifRgb;
    Bytes bmpRgb;
};

// The function-local static is built once, on the first call, and C++ makes that first build
// thread-safe. RegisterCodecs passes TheFiles() as an argument, so it is evaluated before the
// benchmark's timing loop starts and the encoding cost stays out of the measurements.
const Files& TheFiles()
{
    static const Files files = [] {
        Files f;
        FormatPNG png;
        f.pngRgb = Encode(png, BenchRgbPage());
        f.pngMono = Encode(png, BenchMonoPage());
        FormatJPEG jpeg;
        f.jpegRgb = Encode(jpeg, BenchRgbPage());
        FormatTIFF tiff;
        f.tiffRgb = Encode(tiff, BenchRgbPage());
        // A second TIFF codec gets compression option 4 so that only the mono file uses it, which
        // is the same setting the g4 lambda in RegisterCodecs gives the mono encode bench.
        FormatTIFF g4;
        g4.GetTIFFOptions().compression = 4;
        f.tiffMono = Encode(g4, BenchMonoPage());
        FormatGIF gif;
        f.gifRgb = Encode(gif, BenchRgbPage());
        FormatBMP bmp;
        f.bmpRgb = Encode(bmp, BenchRgbPage());
        return f;
    }();
    return files;
}

// --- Our side ---------------------------------------------------------------

void OursDecode(benchmark::State& state, const Bytes& file, const std::function<std::unique_ptr<Format>()>& make)
{
    // Each iteration makes a fresh stream and a fresh codec, so setting them up is timed along
    // with the decode. The libpng, libjpeg and libtiff decoders also create their state once per
    // iteration.
    for (auto _ : state) {
        OxaViewInStream in(file);
        std::unique_ptr<Format> format = make();
        std::unique_ptr<Raster> raster = format->Read(in, 0);
        if (!raster) {
            state.SkipWithError("decoding failed");
        }
        // DoNotOptimize keeps the decoded pixels observed, so the compiler cannot drop the decode
        // as unused work.
        benchmark::DoNotOptimize(raster->GetPixels());
    }
}

// A new output stream on each iteration makes every encode start from an empty buffer, which
// matches the fresh Bytes used by the reference encoders.
void OursEncode(benchmark::State& state, const Raster& page, const std::function<std::unique_ptr<Format>()>& make)
{
    for (auto _ : state) {
        OxaMemoryStream out;
        std::unique_ptr<Format> format = make();
        if (!format->Write(out, &page, -1)) {
            state.SkipWithError("encoding failed");
        }
        benchmark::DoNotOptimize(out.GetBytes().data());
    }
}

// --- libpng -----------------------------------------------------------------

struct MemoryIn {
    // Borrowed pointer to the input bytes, read from the position in `at`. The libpng and giflib
    // read callbacks share this struct, and the vector must outlive the decoder that reads it.
    const Bytes* bytes;
    size_t at = 0;
};

// libpng asks for an exact number of bytes, so a request that runs past the end calls png_error.
// png_error long-jumps back to the setjmp in LibpngDecode. For example, with a 100-byte file, at =
// 96 and length = 8, the request ends at 104, which is past 100, so the read fails.
void PngReadMemory(png_structp png, png_bytep out, size_t length)
{
    auto* in = static_cast<MemoryIn*>(png_get_io_ptr(png));
    if (in->at + length > in->bytes->size()) {
        png_error(png, "short");
    }
    std::memcpy(out, in->bytes->data() + in->at, length);
    in->at += length;
}

// Appends each chunk libpng produces to the Bytes vector registered as the io pointer.
void PngWriteMemory(png_structp png, png_bytep data, size_t length)
{
    static_cast<Bytes*>(png_get_io_ptr(png))
        ->insert(static_cast<Bytes*>(png_get_io_ptr(png))->end(), data, data + length);
}

// Output goes to memory, so there is nothing to flush.
void PngFlush(png_structp) { }

// If libpng fails, png_error jumps back to the setjmp branch. Either way, the read struct is
// destroyed at the end of the iteration.
void LibpngDecode(benchmark::State& state, const Bytes& file, bool mono)
{
    for (auto _ : state) {
        MemoryIn in {&file};
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        std::vector<png_bytep> rows;
        std::unique_ptr<uint8_t[]> pixels;
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
        } else {
            png_set_read_fn(png, &in, PngReadMemory);
            png_read_info(png, info);
            // Transforms must be requested before png_read_update_info, because that call
            // recomputes the row size with them applied. LibpngEncode sets the same invert when it
            // writes.
            if (mono) {
                png_set_invert_mono(png);
            }
            png_read_update_info(png, info);
            // The row size is measured after the transforms are set. For 8-bit RGB it is width ×
            // 3; for 1-bit gray a width of 10 gives 2 bytes.
            const size_t rowBytes = png_get_rowbytes(png, info);
            const png_uint_32 height = png_get_image_height(png, info);
            // One zero-filled block holds the whole image, and rows[y] points at the start of row
            // y inside it.
            pixels.reset(new uint8_t[rowBytes * height]());
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y) {
                rows[y] = pixels.get() + y * rowBytes;
            }
            png_read_image(png, rows.data());
            benchmark::DoNotOptimize(pixels.get());
        }
        png_destroy_read_struct(&png, &info, nullptr);
    }
}

void LibpngEncode(benchmark::State& state, const Raster& page)
{
    // The row pointers are built once, outside the timing loop, and point straight into the page's
    // own rows. A mono page is written as 1-bit gray and any other page as 8-bit RGB.
    const bool mono = page.IsKind("mono");
    std::vector<png_bytep> rows(static_cast<size_t>(page.GetHeight()));
    for (int32_t y = 0; y < page.GetHeight(); ++y) {
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(page.GetRow(y));
    }
    for (auto _ : state) {
        Bytes out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
        } else {
            png_set_write_fn(png, &out, PngWriteMemory, PngFlush);
            png_set_IHDR(png, info, static_cast<png_uint_32>(page.GetWidth()),
                static_cast<png_uint_32>(page.GetHeight()), mono ? 1 : 8,
                mono ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                PNG_FILTER_TYPE_DEFAULT);
            // 2835 pixels per metre is 72 / 0.0254 ≈ 2834.6 rounded up, so the file records about
            // 72 dpi, like the JPEG and TIFF reference encoders.
            png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
            if (mono) {
                png_set_invert_mono(png);
            }
            png_write_info(png, info);
            png_write_image(png, rows.data());
            png_write_end(png, nullptr);
            benchmark::DoNotOptimize(out.data());
        }
        png_destroy_write_struct(&png, &info);
    }
}

// --- libjpeg-turbo ----------------------------------------------------------

void LibjpegDecode(benchmark::State& state, const Bytes& file)
{
    // jpeg_std_error installs libjpeg's default handler, which ends the process on a fatal error,
    // because no longjmp recovery is set up here.
    for (auto _ : state) {
        jpeg_decompress_struct cinfo {};
        jpeg_error_mgr error {};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_decompress(&cinfo);
        jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
        jpeg_read_header(&cinfo, TRUE);
        // The output colour space is set after the header is read and before
        // jpeg_start_decompress, which is when libjpeg applies it. output_components is then 3.
        cinfo.out_color_space = JCS_RGB;
        jpeg_start_decompress(&cinfo);
        // Bytes per output row. For example, a width of 100 with 3 components gives 300.
        const size_t stride = size_t(cinfo.output_width) * cinfo.output_components;
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * cinfo.output_height]());
        std::vector<JSAMPROW> rows(cinfo.output_height);
        for (JDIMENSION y = 0; y < cinfo.output_height; ++y) {
            rows[y] = pixels.get() + y * stride;
        }
        // jpeg_read_scanlines may return fewer rows than requested, so the loop continues from
        // output_scanline until every row has been filled.
        while (cinfo.output_scanline < cinfo.output_height) {
            jpeg_read_scanlines(
                &cinfo, rows.data() + cinfo.output_scanline, cinfo.output_height - cinfo.output_scanline);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.get());
    }
}

// jpeg_mem_dest lets libjpeg allocate and grow `buffer` itself. The buffer is released with free
// at the end of each iteration.
void LibjpegEncode(benchmark::State& state, const Raster& page)
{
    for (auto _ : state) {
        jpeg_compress_struct cinfo {};
        jpeg_error_mgr error {};
        cinfo.err = jpeg_std_error(&error);
        jpeg_create_compress(&cinfo);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&cinfo, &buffer, &size);
        cinfo.image_width = static_cast<JDIMENSION>(page.GetWidth());
        cinfo.image_height = static_cast<JDIMENSION>(page.GetHeight());
        // The page rows must be packed 3-byte RGB, so this encoder is used only with the rgb page.
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // input_components and in_color_space are set before jpeg_set_defaults, because the
        // defaults depend on them. Quality and density are set afterwards so that
        // jpeg_set_defaults does not overwrite them.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 80, TRUE);
        // density_unit 1 means dots per inch in the JFIF header.
        cinfo.density_unit = 1;
        cinfo.X_density = 72;
        cinfo.Y_density = 72;
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) {
            // Rows are passed one at a time, in the order given by next_scanline, which
            // jpeg_write_scanlines advances.
            JSAMPROW row = const_cast<JSAMPROW>(page.GetRow(static_cast<int32_t>(cinfo.next_scanline)));
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        benchmark::DoNotOptimize(buffer);
        std::free(buffer);
    }
}

// --- libtiff ----------------------------------------------------------------

struct TiffMemory {
    // Owns its bytes, so LibtiffDecode's `TiffMemory memory {file}` copies the whole file inside
    // the timed loop. The field `at` is the current position for reads, writes and seeks.
    Bytes bytes;
    size_t at = 0;
};

tmsize_t TiffRead(thandle_t h, void* out, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    // The count is clamped to what remains, and a position beyond the end counts as nothing left.
    // For example, with 100 bytes and at = 120, min(120, 100) = 100, so the count is 0.
    const size_t count = std::min<size_t>(static_cast<size_t>(n), m->bytes.size() - std::min(m->at, m->bytes.size()));
    std::memcpy(out, m->bytes.data() + m->at, count);
    m->at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t h, void* data, tmsize_t n)
{
    auto* m = static_cast<TiffMemory*>(h);
    // libtiff may seek back and rewrite earlier bytes, or write past the end. The vector grows
    // only when a write runs past its end. For example, with size 50, at = 40 and n = 20, it is
    // resized to 60.
    if (m->at + static_cast<size_t>(n) > m->bytes.size()) {
        m->bytes.resize(m->at + static_cast<size_t>(n));
    }
    std::memcpy(m->bytes.data() + m->at, data, static_cast<size_t>(n));
    m->at += static_cast<size_t>(n);
    return n;
}

toff_t TiffSeek(thandle_t h, toff_t offset, int whence)
{
    auto* m = static_cast<TiffMemory*>(h);
    // SEEK_SET is absolute, SEEK_CUR is relative to `at`, and anything else counts from the end of
    // the bytes. The new position is returned.
    m->at = whence == SEEK_SET ? offset : (whence == SEEK_CUR ? m->at + offset : m->bytes.size() + offset);
    return m->at;
}

int TiffClose(thandle_t)
{
    // The TiffMemory belongs to the caller, so closing releases nothing here.
    return 0;
}

toff_t TiffSize(thandle_t h)
{
    return static_cast<TiffMemory*>(h)->bytes.size();
}

int TiffMap(thandle_t, void**, toff_t*)
{
    // Returning 0 tells libtiff the data is not mapped, so every access goes through TiffRead.
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) { }

// `memory` is the client handle, so it must outlive the returned TIFF.
TIFF* TiffOpen(TiffMemory& memory, const char* mode)
{
    return TIFFClientOpen(
        "memory", mode, &memory, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap, TiffUnmap);
}

void LibtiffDecode(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state) {
        TiffMemory memory {file};
        TIFF* tif = TiffOpen(memory, "r");
        uint32_t width = 0;
        uint32_t height = 0;
        TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
        const tmsize_t scanline = TIFFScanlineSize(tif);
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[static_cast<size_t>(scanline) * height]());
        const tstrip_t strips = TIFFNumberOfStrips(tif);
        uint8_t* at = pixels.get();
        // Strips are decoded in order, and each one lands where the previous one ended. Passing -1
        // decodes the whole strip, and the byte count it returns moves `at` forward.
        for (tstrip_t s = 0; s < strips; ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(tif, s, at, -1);
            if (n < 0) {
                state.SkipWithError("libtiff failed");
                break;
            }
            at += n;
        }
        TIFFClose(tif);
        benchmark::DoNotOptimize(pixels.get());
    }
}

void LibtiffEncode(benchmark::State& state, const Raster& page, uint16_t compression)
{
    const bool mono = page.IsKind("mono");
    // All tags are set before the first TIFFWriteScanline, and the rows go in increasing order, as
    // libtiff requires for compressed strips.
    for (auto _ : state) {
        TiffMemory memory;
        TIFF* tif = TiffOpen(memory, "w");
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(page.GetWidth()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(page.GetHeight()));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, mono ? 1 : 8);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, mono ? 1 : 3);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // For mono, MINISWHITE means a 0 bit is white.
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, mono ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, 72.0f);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, 72.0f);
        for (int32_t y = 0; y < page.GetHeight(); ++y) {
            TIFFWriteScanline(tif, const_cast<uint8_t*>(page.GetRow(y)), static_cast<uint32_t>(y), 0);
        }
        // The directory is written before closing, so the tags and strip offsets end up in
        // `memory.bytes`.
        TIFFWriteDirectory(tif);
        TIFFClose(tif);
        benchmark::DoNotOptimize(memory.bytes.data());
    }
}

// --- giflib and gdk-pixbuf --------------------------------------------------

int GifReadMemory(GifFileType* gif, GifByteType* out, int n)
{
    auto* in = static_cast<MemoryIn*>(gif->UserData);
    const size_t count = std::min<size_t>(static_cast<size_t>(n), in->bytes->size() - in->at);
    std::memcpy(out, in->bytes->data() + in->at, count);
    in->at += count;
    return static_cast<int>(count);
}

// DGifSlurp reads every image in the file into SavedImages, and the first image's raster is what
// gets observed.
void GiflibDecode(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state) {
        MemoryIn in {&file};
        int error = 0;
        GifFileType* gif = DGifOpen(&in, GifReadMemory, &error);
        if (!gif || DGifSlurp(gif) != GIF_OK) {
            state.SkipWithError("giflib failed");
        }
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits);
        DGifCloseFile(gif, &error);
    }
}

// Naming the "bmp" type picks gdk-pixbuf's BMP loader without sniffing the data. The whole file is
// written in one call, and closing the loader finishes the parse. The pixbuf belongs to the loader
// and is released with it by g_object_unref.
void PixbufBmpDecode(benchmark::State& state, const Bytes& file)
{
    for (auto _ : state) {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
        if (!loader || !gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr)
            || !gdk_pixbuf_loader_close(loader, nullptr)) {
            state.SkipWithError("gdk-pixbuf failed");
        }
        benchmark::DoNotOptimize(gdk_pixbuf_get_pixels(gdk_pixbuf_loader_get_pixbuf(loader)));
        g_object_unref(loader);
    }
}

// Builds a factory that creates a fresh codec of type F on each call and then runs the optional
// setup on it. The setup is captured by value, so the factory stays usable after the call that
// made it returns.
template <class F> std::function<std::unique_ptr<Format>()> Make(std::function<void(F&)> setup = {})
{
    return [setup] {
        auto format = std::make_unique<F>();
        if (setup) {
            setup(*format);
        }
        return std::unique_ptr<Format>(std::move(format));
    };
}

} // namespace

// Each "ours" name is paired with a "reference" name under the same prefix. Decode benchmarks read
// the shared files from TheFiles, and encode benchmarks read the pages directly. The reference
// TIFF encoders get their compression as an argument, while ours take it from FormatTIFF's
// options.
void RegisterCodecs()
{
    // Applied to each fresh FormatTIFF in the mono encode bench, the same way TheFiles configures
    // the codec for the mono file.
    auto g4 = [](FormatTIFF& f) { f.GetTIFFOptions().compression = 4; };
    RegisterBench("codecs/png_decode_rgb/ours", [](auto& s) { OursDecode(s, TheFiles().pngRgb, Make<FormatPNG>()); });
    RegisterBench("codecs/png_decode_rgb/reference", [](auto& s) { LibpngDecode(s, TheFiles().pngRgb, false); });
    RegisterBench("codecs/png_encode_rgb/ours", [](auto& s) { OursEncode(s, BenchRgbPage(), Make<FormatPNG>()); });
    RegisterBench("codecs/png_encode_rgb/reference", [](auto& s) { LibpngEncode(s, BenchRgbPage()); });
    RegisterBench("codecs/png_decode_mono/ours", [](auto& s) { OursDecode(s, TheFiles().pngMono, Make<FormatPNG>()); });
    RegisterBench("codecs/png_decode_mono/reference", [](auto& s) { LibpngDecode(s, TheFiles().pngMono, true); });
    RegisterBench("codecs/png_encode_mono/ours", [](auto& s) { OursEncode(s, BenchMonoPage(), Make<FormatPNG>()); });
    RegisterBench("codecs/png_encode_mono/reference", [](auto& s) { LibpngEncode(s, BenchMonoPage()); });
    RegisterBench(
        "codecs/jpeg_decode_rgb/ours", [](auto& s) { OursDecode(s, TheFiles().jpegRgb, Make<FormatJPEG>()); });
    RegisterBench("codecs/jpeg_decode_rgb/reference", [](auto& s) { LibjpegDecode(s, TheFiles().jpegRgb); });
    RegisterBench("codecs/jpeg_encode_rgb/ours", [](auto& s) { OursEncode(s, BenchRgbPage(), Make<FormatJPEG>()); });
    RegisterBench("codecs/jpeg_encode_rgb/reference", [](auto& s) { LibjpegEncode(s, BenchRgbPage()); });
    RegisterBench(
        "codecs/tiff_decode_rgb/ours", [](auto& s) { OursDecode(s, TheFiles().tiffRgb, Make<FormatTIFF>()); });
    RegisterBench("codecs/tiff_decode_rgb/reference", [](auto& s) { LibtiffDecode(s, TheFiles().tiffRgb); });
    RegisterBench("codecs/tiff_encode_rgb/ours", [](auto& s) { OursEncode(s, BenchRgbPage(), Make<FormatTIFF>()); });
    RegisterBench(
        "codecs/tiff_encode_rgb/reference", [](auto& s) { LibtiffEncode(s, BenchRgbPage(), COMPRESSION_PACKBITS); });
    RegisterBench(
        "codecs/tiff_decode_mono_g4/ours", [](auto& s) { OursDecode(s, TheFiles().tiffMono, Make<FormatTIFF>()); });
    RegisterBench("codecs/tiff_decode_mono_g4/reference", [](auto& s) { LibtiffDecode(s, TheFiles().tiffMono); });
    // [=] copies g4 into the lambda, since the registered callable may run after this function has
    // returned.
    RegisterBench(
        "codecs/tiff_encode_mono_g4/ours", [=](auto& s) { OursEncode(s, BenchMonoPage(), Make<FormatTIFF>(g4)); });
    RegisterBench("codecs/tiff_encode_mono_g4/reference",
        [](auto& s) { LibtiffEncode(s, BenchMonoPage(), COMPRESSION_CCITTFAX4); });
    RegisterBench("codecs/gif_decode_rgb/ours", [](auto& s) { OursDecode(s, TheFiles().gifRgb, Make<FormatGIF>()); });
    RegisterBench("codecs/gif_decode_rgb/reference", [](auto& s) { GiflibDecode(s, TheFiles().gifRgb); });
    RegisterBench("codecs/bmp_decode_rgb/ours", [](auto& s) { OursDecode(s, TheFiles().bmpRgb, Make<FormatBMP>()); });
    RegisterBench("codecs/bmp_decode_rgb/reference", [](auto& s) { PixbufBmpDecode(s, TheFiles().bmpRgb); });
}

// Decodes five of the files with our codecs and compares each result, byte for byte, with the page
// it was encoded from. JPEG and GIF are not compared. Mismatches are printed, not fatal, so the
// benchmarks still run.
void CheckCodecs()
{
    // Our decoders give back the pages the files were written from.
    struct Check {
        const char* name;
        // The references point at the static Files and the pages, which outlive the checks array.
        const Bytes& file;
        const Raster& page;
        std::function<std::unique_ptr<Format>()> make;
    };
    const Files& files = TheFiles();
    const Check checks[] = {
        {"png rgb", files.pngRgb, BenchRgbPage(), Make<FormatPNG>()},
        {"png mono", files.pngMono, BenchMonoPage(), Make<FormatPNG>()},
        {"tiff rgb", files.tiffRgb, BenchRgbPage(), Make<FormatTIFF>()},
        {"tiff mono", files.tiffMono, BenchMonoPage(), Make<FormatTIFF>()},
        {"bmp rgb", files.bmpRgb, BenchRgbPage(), Make<FormatBMP>()},
    };
    for (const Check& check : checks) {
        OxaViewInStream in(check.file);
        std::unique_ptr<Raster> back = check.make()->Read(in, 0);
        // Short-circuiting means a null result or a size mismatch skips memcmp, so the comparison
        // reads only as many bytes as both buffers hold.
        const bool same = back && back->GetBufferSize() == check.page.GetBufferSize()
            && std::memcmp(back->GetPixels(), check.page.GetPixels(), static_cast<size_t>(back->GetBufferSize())) == 0;
        std::fprintf(stderr, "check: %s %s its page\n", check.name, same ? "gives back" : "DIFFERS FROM");
    }
}
