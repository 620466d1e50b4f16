// oxa-render: loads a layout document (layout XML, KvDF or an image)
// through Quarvel's public interface, prints its pages and their sizes, and
// draws a page into a PNG image and a PDF file or writes the document back
// as layout XML. Runs without a display.
//
//   oxa-render DOCUMENT [--page N] [--dpi D] [--png FILE] [--pdf FILE] [--save FILE]
//
// Pages count from 1; the page drawn is 1 unless --page says otherwise, at
// 96 dots per inch unless --dpi says otherwise. The PDF page has the page's
// size, drawn at 1200 dots per inch. Every file is written beside its
// target and renamed over it, so a failure leaves what was there.
//
// Every failure is one line on standard error and a non-zero exit status:
// 1 for a document or file that cannot be handled, 2 for a wrong command
// line. A document past its budget (Quarvel's settings) is drawn without
// what did not fit, said in one line on standard error.
#include "platform/gdi/hdc.h"
#include "quarvel/oxa.h"

#include "platform/cli/standard_options.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/device_context.h"
#include "platform/io/atomic_file.h"
#include "platform/process/child_process.h"
#include "platform/text/number.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QStringList>
#include <QTemporaryDir>

#include <png.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

// The largest resolution and image the tool draws.
constexpr int kMaxDpi = 2400;
constexpr double kMaxImagePixels = 400e6;
// The PDF is drawn at this resolution.
constexpr int kPdfDpi = 1200;

constexpr char kUsage[] = "usage: oxa-render DOCUMENT [--page N] [--dpi D] [--png FILE] [--pdf FILE] [--save FILE]\n"
                          "       oxa-render --help | --version\n";

// A wrong command line: the usage on standard error, status 2.
int Usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int Fail(const QString& message)
{
    std::fprintf(stderr, "oxa-render: %s\n", message.toUtf8().constData());
    return 1;
}

// A drawing's answer: 2 tells that the document's budget left something
// out (the page is drawn without it), said once on standard error.
bool Drawn(int answer)
{
    static bool told = false;
    if (answer == 2 && !told) {
        told = true;
        std::fputs("oxa-render: the document holds more than its budget (the settings maxLayoutElements, "
                   "maxPathPoints, maxTextCharacters, maxDocumentPixels and maxOutputConversionMs): what did not "
                   "fit is left out\n",
            stderr);
    }
    return answer != 0;
}

// Two decimals, trailing zeros cut, never through the C locale.
std::string Number(double value)
{
    std::string text = ptext::FormatFixed(value, 2);
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

// A layout handle released at the end.
class Document {
public:
    Document()
        : m_handle(OXA_Create())
    {
    }
    ~Document() { OXA_Release(m_handle); }
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
    operator OXA_DOCUMENT() const { return m_handle; }

private:
    OXA_DOCUMENT m_handle;
};

bool WriteFile(const QString& target, const QByteArray& bytes, QString& error)
{
    std::string reason;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (!pio::WriteFileAtomically(QFile::encodeName(target).toStdString(),
            std::span<const uint8_t>(data, static_cast<size_t>(bytes.size())), reason)) {
        error = QStringLiteral("cannot write %1: %2").arg(target, QString::fromStdString(reason));
        return false;
    }
    return true;
}

void UnmapPixels(void* info)
{
    const auto* block = static_cast<std::pair<void*, size_t>*>(info);
    munmap(block->first, block->second);
    delete block;
}

// An RGB32 image whose pixels lie in memory of their own, in large pages
// where the system has them: a page at 300 dpi is 35 MB, and touching it
// in small pages costs the kernel more than drawing it. Null when there is
// no memory.
QImage PageImage(int columns, int rows)
{
    const size_t bytesPerLine = size_t(columns) * 4;
    const size_t size = bytesPerLine * size_t(rows);
    void* pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED) {
        return {};
    }
    madvise(pixels, size, MADV_HUGEPAGE);
    auto* block = new std::pair<void*, size_t>(pixels, size);
    QImage image(
        static_cast<uchar*>(pixels), columns, rows, qsizetype(bytesPerLine), QImage::Format_RGB32, UnmapPixels, block);
    if (image.isNull()) {
        UnmapPixels(block);
    }
    return image;
}

void AppendPngBytes(png_structp png, png_bytep data, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(length));
}

void FlushPngBytes(png_structp) { }

[[noreturn]] void OnPngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) { }

// Writes the rows; a libpng error jumps back here and answers false (no
// object with a destructor lives in this frame).
bool WritePngRows(png_structp png, png_infop info, const QImage& image, int dpi)
{
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 8, PNG_COLOR_TYPE_RGB,
        PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = png_uint_32(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    // A drawn page is mostly runs of one colour: unfiltered rows at a low
    // compression level make a file about as small as the adaptive filters
    // at the default level, in a third of the time (choosing a filter for
    // every row is most of the cost of writing a page).
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    // The image holds 0xffRRGGBB words: bytes B, G, R and a filler.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < image.height(); ++y) {
        png_write_row(png, image.constScanLine(y));
    }
    png_write_end(png, info);
    return true;
}

// The PNG file of an RGB32 image, with its resolution.
bool EncodePng(const QImage& image, int dpi, QByteArray& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!png) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    out.clear();
    png_set_write_fn(png, &out, AppendPngBytes, FlushPngBytes);
    const bool ok = info && image.format() == QImage::Format_RGB32 && WritePngRows(png, info, image, dpi);
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool DrawPng(OXA_DOCUMENT doc, double width, double height, int dpi, const QString& target, QString& error)
{
    const double columns = std::round(width * dpi / 72.0);
    const double rows = std::round(height * dpi / 72.0);
    if (columns < 1 || rows < 1 || columns * rows > kMaxImagePixels) {
        error = QStringLiteral("a page of %1 x %2 pixels cannot be drawn")
                    .arg(QString::fromStdString(Number(columns)), QString::fromStdString(Number(rows)));
        return false;
    }
    QImage image = PageImage(static_cast<int>(columns), static_cast<int>(rows));
    if (image.isNull()) {
        error = QStringLiteral("no memory for the image");
        return false;
    }
    image.fill(Qt::white);
    {
        // An image is output: OXA_Print waits for the pictures' conversions,
        // at the factors OXA_Draw would take from the context.
        std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreateImageDC(image, dpi);
        double scale = 1.0;
        OXA_GetScale(doc, &scale);
        const double factor = dpi / 72.0 * scale;
        if (!Drawn(OXA_Print(doc, pgdi::ToHdc(dc.get()), 0, 0, factor, factor))) {
            error = QStringLiteral("the page cannot be drawn");
            return false;
        }
    }
    QByteArray png;
    if (!EncodePng(image, dpi, png)) {
        error = QStringLiteral("the image cannot be encoded");
        return false;
    }
    return WriteFile(target, png, error);
}

bool DrawPdf(OXA_DOCUMENT doc, double width, double height, const QString& target, QString& error)
{
    QTemporaryDir folder;
    if (!folder.isValid()) {
        error = QStringLiteral("no temporary folder for the PDF");
        return false;
    }
    const QString drawn = folder.filePath(QStringLiteral("page.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(drawn);
        printer.setResolution(kPdfDpi);
        printer.setFullPage(true);
        printer.setPageLayout(
            QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch),
                QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        std::unique_ptr<pgdi::DeviceContext> dc = pgdi::CreatePrinterDC(printer);
        const double factor = kPdfDpi / 72.0;
        const bool printed = dc->StartDoc(u"oxa-render") && dc->StartPage()
            && Drawn(OXA_Print(doc, pgdi::ToHdc(dc.get()), 0, 0, factor, factor)) && dc->EndPage() && dc->EndDoc();
        if (!printed) {
            error = QStringLiteral("the page cannot be printed");
            return false;
        }
    }
    QFile file(drawn);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the PDF was not made");
        return false;
    }
    return WriteFile(target, file.readAll(), error);
}

// Qt's own notes about the headless session (no runtime folder, no fonts
// of the platform) are not the tool's output; failures still show.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "oxa-render: %s\n", message.toUtf8().constData());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A converter that stops reading what we write to it must not end us.
    pproc::IgnoreSigpipe();
    if (int status = 0; pcli::AnswerStandardOption(argc, argv, "oxa-render", kUsage, status)) {
        return status;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(QuietQtMessages);
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);

    QString documentPath;
    QString pageText = QStringLiteral("1");
    QString dpiText = QStringLiteral("96");
    QString pngPath;
    QString pdfPath;
    QString savePath;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        QString* value = nullptr;
        if (arg == QLatin1String("--page")) {
            value = &pageText;
        } else if (arg == QLatin1String("--dpi")) {
            value = &dpiText;
        } else if (arg == QLatin1String("--png")) {
            value = &pngPath;
        } else if (arg == QLatin1String("--pdf")) {
            value = &pdfPath;
        } else if (arg == QLatin1String("--save")) {
            value = &savePath;
        } else if (arg.startsWith(QLatin1String("--")) || !documentPath.isEmpty()) {
            return Usage();
        } else {
            documentPath = arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return Usage();
        }
        *value = args[++i];
    }
    if (documentPath.isEmpty()) {
        return Usage();
    }
    int pageNumber = 0;
    if (!ptext::ParseInt(pageText.toStdString(), pageNumber) || pageNumber < 1) {
        return Fail(QStringLiteral("--page takes a page number from 1, not %1").arg(pageText));
    }
    int dpi = 0;
    if (!ptext::ParseInt(dpiText.toStdString(), dpi) || dpi < 1 || dpi > kMaxDpi) {
        return Fail(QStringLiteral("--dpi takes a resolution from 1 to %1, not %2").arg(kMaxDpi).arg(dpiText));
    }

    Document doc;
    if (!doc) {
        return Fail(QStringLiteral("the layout library cannot make a document"));
    }
    const std::u16string path = documentPath.toStdU16String();
    if (!OXA_LoadFromFile(doc, path.c_str())) {
        return Fail(QStringLiteral("cannot read %1").arg(documentPath));
    }
    int count = 0;
    if (!OXA_IsLoaded(doc) || !OXA_GetPageCount(doc, &count) || count < 1) {
        return Fail(QStringLiteral("%1 holds no layout document").arg(documentPath));
    }
    if (pageNumber > count) {
        return Fail(QStringLiteral("%1 has %2 %3; there is no page %4")
                        .arg(documentPath)
                        .arg(count)
                        .arg(count == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
                        .arg(pageNumber));
    }
    std::printf("%d %s\n", count, count == 1 ? "page" : "pages");
    for (int page = 0; page < count; ++page) {
        double width = 0;
        double height = 0;
        if (OXA_SetCurrentPage(doc, page) && OXA_GetDimensions(doc, &width, &height)) {
            std::printf("page %d: %s x %s pt, %s x %s mm\n", page + 1, Number(width).c_str(), Number(height).c_str(),
                Number(width * 25.4 / 72.0).c_str(), Number(height * 25.4 / 72.0).c_str());
        }
    }
    std::fflush(stdout);

    if (!savePath.isEmpty()) {
        const std::u16string target = savePath.toStdU16String();
        if (!OXA_SaveToFile(doc, target.c_str())) {
            return Fail(QStringLiteral("cannot write %1").arg(savePath));
        }
    }
    if (pngPath.isEmpty() && pdfPath.isEmpty()) {
        return 0;
    }
    double width = 0;
    double height = 0;
    if (!OXA_SetCurrentPage(doc, pageNumber - 1) || !OXA_GetDimensions(doc, &width, &height) || width <= 0
        || height <= 0) {
        return Fail(QStringLiteral("page %1 has no size to draw").arg(pageNumber));
    }
    QString error;
    if (!pngPath.isEmpty() && !DrawPng(doc, width, height, dpi, pngPath, error)) {
        return Fail(error);
    }
    if (!pdfPath.isEmpty() && !DrawPdf(doc, width, height, pdfPath, error)) {
        return Fail(error);
    }
    return 0;
}
