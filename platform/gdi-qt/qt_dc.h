// The device context over QPainter: windows, images, memory contexts
// (back buffers), printers and PDF files.
//
// Geometry reaches QPainter in device pixels with an identity transform, so
// that pens, hatches and regions keep GDI's pixel rules whatever the mapping
// mode or world transform. Text is drawn from the font file that fontconfig
// finds for the face, with the advances that were measured from the same
// file.
#pragma once

#include "platform/gdi/device_context.h"

#include <memory>
#include <string>

class QImage;
class QPainter;
class QPaintDevice;
class QPrinter;

namespace pgdi {

// Capabilities of a paint device: its resolution and size.
DeviceCaps CapsOf(const QPaintDevice& device);

// A context drawing through a painter that the caller has begun on a widget
// or any other device and keeps alive for the context's lifetime.
std::unique_ptr<DeviceContext> CreatePainterDC(QPainter& painter, const DeviceCaps& caps);

// A context drawing into an image (any format QPainter paints on); the
// image must outlive the context. dpi 0 takes the image's own resolution.
std::unique_ptr<DeviceContext> CreateImageDC(QImage& image, int dpi = 0);

// A memory context of the given resolution with its 1 x 1 bitmap; select a
// bitmap (CreateCompatibleBitmap) to draw into it.
std::unique_ptr<DeviceContext> CreateMemoryDC(int dpi = 96);

// A printer context over a printer that the caller configured (printer
// name or PDF output file, page size, resolution). Pages are delimited with
// StartDoc, StartPage, EndPage and EndDoc.
std::unique_ptr<DeviceContext> CreatePrinterDC(QPrinter& printer);

// Why a printer context's PDF file could not be written (its first
// StartPage or its EndDoc failed): the document is drawn into a new file
// beside the file named, which takes its place once the document is whole,
// so the folder must let a new file be made; a link to a file that does not
// exist is not followed. kNone where nothing failed so, or for a printer.
struct PrintFileProblem {
    enum Kind { kNone, kFolderRefusesNewFile, kLinkToNothing, kOther };
    Kind kind = kNone;
    std::string detail; // the writer's words (the system's reason)
};
PrintFileProblem PrintFileProblemOf(const DeviceContext& dc);

// A copy of a bitmap's pixels as an image (RGB32, or premultiplied ARGB32
// when the bitmap carries alpha).
QImage ToQImage(const Bitmap& bitmap);
// A bitmap of an image's pixels: premultiplied ARGB32 carrying alpha when the
// image has an alpha channel, else RGB32. Null for a null image or when the
// pixels cannot be allocated.
std::shared_ptr<Bitmap> FromQImage(const QImage& image);

// The font file fontconfig picks for a face, weight and slant ("" when none).
std::string ResolveFontFile(const std::u16string& face, int weight, bool italic);

} // namespace pgdi
