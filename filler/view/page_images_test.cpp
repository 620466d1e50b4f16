// Saving the pages of a sample package as images, read back with Qt's
// readers and checked by their file signatures.
#include "filler/view/page_images.h"

#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/docview/command_ids.h"
#include "filler/model/form.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/view/form_controls.h"
#include "filler/view/pxt_view.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_test_support.h"
#include "testing/sample_copy.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Open appends the sample's file name directly to this folder, with no separator added.
const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
// The host is given this folder before the document is made from it.
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");

// Returns at most n bytes, or an empty array when the file cannot be opened, so a missing file
// fails the comparison with a signature instead of the read.
QByteArray Head(const QString& path, int n)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(n) : QByteArray();
}

class PageImages : public ::testing::Test {
protected:
    // Runs once for the suite, before any fixture builds a view.
    static void SetUpTestSuite() { RegisterFormControls(); }
    // The order follows the dependencies: the host's schema folder, then the document over the
    // host, then the service over the document, then the view over the service, the frame and the
    // host's messages. The view is resized to a fixed size, so the layout does not depend on the
    // screen.
    PageImages()
    {
        host.schemaFolder = kSchemas;
        document = std::make_unique<CPXTDocument>(host);
        service = std::make_unique<CPackageViewDocument>(*document);
        view = std::make_unique<CPXTView>(*service, frame, host.Messages());
        view->SetDocument(document.get());
        view->resize(860, 1000);
    }
    // The view goes first, as it was made over the service and holds the document.
    ~PageImages() override
    {
        view.reset();
        document.reset();
        service.reset();
    }
    // Messages raised while opening are cleared, so that a test counts only those raised by
    // saving. Showing the view lets it lay its page out.
    void Open(const char* sample)
    {
        ASSERT_TRUE(document->OnOpenDocument(kSamples + QString::fromUtf8(sample)));
        host.messages.clear();
        view->show();
    }
    // The visible pages of the form, in order.
    std::vector<CPage*> VisiblePages()
    {
        std::vector<CPage*> pages;
        CForm* form = document->GetForm();
        for (int i = 0; form && i < form->GetPageCount(); ++i) {
            if (form->GetPage(i) && form->GetPage(i)->GetVisibleState() != 0) {
                pages.push_back(form->GetPage(i));
            }
        }
        return pages;
    }

    // Each test writes its images into this folder, which is removed together with the fixture.
    QTemporaryDir folder;
    CTestHost host;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CPackageViewDocument> service;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};

} // namespace

// ImagePath puts "_n" before the extension, so "form.png" with 1 gives "form_1.png". FormatForPath
// ignores case, maps "tif" to "tiff", and falls back to "png" when there is no extension.
TEST(PageImageNames, NumberedBesideTheChosenName)
{
    EXPECT_EQ(CPageImageExporter::ImagePath(QStringLiteral("/tmp/x/form.png"), 1), QStringLiteral("/tmp/x/form_1.png"));
    EXPECT_EQ(
        CPageImageExporter::ImagePath(QStringLiteral("/tmp/x/form.tiff"), 12), QStringLiteral("/tmp/x/form_12.tiff"));
    EXPECT_EQ(CPageImageExporter::FormatForPath(QStringLiteral("a.TIFF")), QByteArray("tiff"));
    EXPECT_EQ(CPageImageExporter::FormatForPath(QStringLiteral("a.tif")), QByteArray("tiff"));
    EXPECT_EQ(CPageImageExporter::FormatForPath(QStringLiteral("a.png")), QByteArray("png"));
    EXPECT_EQ(CPageImageExporter::FormatForPath(QStringLiteral("a")), QByteArray("png"));
}

// The zoom and scale of 1.5 show that the images do not follow the view's scale: each image is the
// page's pixel size plus 40 in both directions.
TEST_F(PageImages, OneImagePerVisiblePageOfThePageSizePlusABand)
{
    Open("control-gallery.pxtp");
    const std::vector<CPage*> pages = VisiblePages();
    ASSERT_FALSE(pages.empty());
    CPage* shown = view->GetPage();
    view->GetNavigator().SetZoom(1.5);
    view->SetScaleFactors(1.5);
    // Cleared so that the last check shows the export itself modified nothing.
    document->SetModifiedFlag(false);

    const QString path = folder.filePath(QStringLiteral("form.png"));
    // SaveAsImages returns the number of files written.
    EXPECT_EQ(CPageImageExporter(*view).SaveAsImages(path), int(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        const QString file = folder.filePath(QStringLiteral("form_%1.png").arg(i + 1));
        SCOPED_TRACE(file.toStdString());
        // This is the eight-byte PNG file signature.
        EXPECT_EQ(Head(file, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        const QImage image(file);
        ASSERT_FALSE(image.isNull());
        const QRect size = pages[i]->GetPixelSize();
        EXPECT_EQ(image.width(), size.width() + 40);
        EXPECT_EQ(image.height(), size.height() + 40);
        // The band beyond the page is white; the page holds some ink.
        EXPECT_EQ(image.pixel(image.width() - 1, image.height() - 1) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(image.pixel(image.width() - 20, 5) & 0xFFFFFF, 0xFFFFFFu);
        bool ink = false;
        // Every third pixel of the page area is sampled, and any pixel with a gray below 128
        // counts as ink.
        for (int y = 0; y < size.height() && !ink; y += 3) {
            for (int x = 0; x < size.width() && !ink; x += 3) {
                ink = qGray(image.pixel(x, y)) < 128;
            }
        }
        EXPECT_TRUE(ink);
    }
    // No file is written past the last visible page.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("form_%1.png").arg(pages.size() + 1))));
    // The view is back as it was, and the document is still unmodified.
    EXPECT_EQ(view->GetPage(), shown);
    EXPECT_DOUBLE_EQ(view->GetScale(), 1.5);
    EXPECT_DOUBLE_EQ(view->GetNavigator().GetZoom(), 1.5);
    EXPECT_FALSE(document->IsModified());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PageImages, FieldHighlightingStaysOffThePage)
{
    // The screen highlights the fields (the default settings); the images
    // show the form as printed, so no pixel has the highlight colour.
    Open("control-gallery.pxtp");
    // The highlight is turned on through the frame.
    frame.highlightFields = 1;
    const QRgb highlight = qRgb(pgdi::GetRValue(frame.highlightColour), pgdi::GetGValue(frame.highlightColour),
        pgdi::GetBValue(frame.highlightColour));
    // Checks the colour first, so that a count of zero below means the highlight was not drawn.
    ASSERT_EQ(highlight & 0xFFFFFF, qRgb(255, 255, 210) & 0xFFFFFF);
    // RenderPageImages returns the images without writing any file.
    const std::vector<QImage> images = CPageImageExporter(*view).RenderPageImages();
    ASSERT_FALSE(images.empty());
    int highlighted = 0;
    for (const QImage& image : images) {
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                highlighted += (image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(highlighted, 0);
    // After rendering, the canvas is no longer exporting and the frame's setting is unchanged.
    EXPECT_FALSE(view->Canvas().IsExportingImages());
    EXPECT_EQ(frame.highlightFields, 1);
}

TEST_F(PageImages, TiffNameGetsTiffData)
{
    Open("control-gallery.pxtp");
    const QString path = folder.filePath(QStringLiteral("form.tiff"));
    ASSERT_GE(CPageImageExporter(*view).SaveAsImages(path), 1);
    const QString first = folder.filePath(QStringLiteral("form_1.tiff"));
    const QByteArray head = Head(first, 4);
    // These are the little-endian and big-endian TIFF signatures. The bytes are printed in hex
    // when neither matches.
    EXPECT_TRUE(head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4)) << head.toHex().toStdString();
    const QImage image(first, "tiff");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), VisiblePages().front()->GetPixelSize().width() + 40);
}

TEST_F(PageImages, ExistingFileIsReplacedOnlyAfterYes)
{
    Open("control-gallery.pxtp");
    const std::vector<CPage*> pages = VisiblePages();
    ASSERT_FALSE(pages.empty());
    const QString first = folder.filePath(QStringLiteral("form_1.png"));
    {
        QFile file(first);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const QString path = folder.filePath(QStringLiteral("form.png"));

    // The sink answers each question with the next answer in this list. A single No refuses the
    // one file that already exists.
    host.sink.m_answers = {MessageAnswer::No};
    // The refused page is not counted, so the count is one less than the number of pages.
    EXPECT_EQ(CPageImageExporter(*view).SaveAsImages(path), int(pages.size()) - 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].stringId, IDS_IMAGE_OVERWRITE);
    EXPECT_EQ(host.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_TRUE(host.messages[0].arguments.contains(first));
    EXPECT_EQ(Head(first, 7), QByteArray("keep me"));
    if (pages.size() > 1) {
        EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("form_2.png"))));
    }

    host.messages.clear();
    // After the first pass every page's file exists, so each page asks once. Eight queued Yes
    // answers cover a sample of up to eight pages.
    host.sink.m_answers = {MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes,
        MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes, MessageAnswer::Yes};
    EXPECT_EQ(CPageImageExporter(*view).SaveAsImages(path), int(pages.size()));
    EXPECT_EQ(host.messages.size(), pages.size());
    EXPECT_EQ(Head(first, 8), QByteArray("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(PageImages, CommandAsksForTheNameAndACancelWritesNothing)
{
    Open("control-gallery.pxtp");
    QString offeredFilter;
    QString offeredName;
    QString answer;
    // The chooser records what it was offered and returns `answer`. While `answer` is empty, the
    // command writes nothing.
    view->Output().SetImagePathChooser([&](const QString& filter, const QString& name) {
        offeredFilter = filter;
        offeredName = name;
        return answer;
    });
    ASSERT_TRUE(view->HandlesCommand(ID_SAVE_AS_IMAGE));
    view->OnCommand(ID_SAVE_AS_IMAGE);
    EXPECT_EQ(offeredName, QStringLiteral("control-gallery"));
    // Each name shows its pattern once: the string table's names carry theirs.
    EXPECT_EQ(offeredFilter, QStringLiteral("PNG File(*.png);;Tiff File(*.tiff)"));
    EXPECT_TRUE(QDir(folder.path()).isEmpty());

    // With a path chosen, the command starts an exporter and returns; the files are written as the
    // event loop runs.
    answer = folder.filePath(QStringLiteral("g.png"));
    view->OnCommand(ID_SAVE_AS_IMAGE);
    // The pages are written from the event loop.
    ASSERT_NE(view->Output().GetImageExporter(), nullptr);
    // Waits at most 20 seconds for the exporter to stop running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->Output().GetImageExporter()->IsRunning(); }, 20000));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("g_1.png"))));
    // The end is told (the cancelled command told nothing), naming the
    // first file written and how many were: the files in the folder.
    const auto written
        = [this] { return int(QDir(folder.path()).entryList({QStringLiteral("g_*.png")}, QDir::Files).size()); };
    const int pages = int(VisiblePages().size());
    ASSERT_GE(pages, 1);
    EXPECT_EQ(written(), pages);
    using Told = std::vector<std::pair<QString, int>>;
    // The frame records one entry per finished run: the first path written and the number of
    // files.
    EXPECT_EQ(frame.imagesSaved, (Told {{folder.filePath(QStringLiteral("g_1.png")), pages}}));

    // Again, keeping the first file: the second is the first written.
    frame.imagesSaved.clear();
    // A No keeps g_1.png, and Yes replaces each later file. With a single page nothing is written,
    // and so nothing is recorded.
    host.sink.m_answers = {MessageAnswer::No};
    for (int n = 2; n <= pages; ++n) {
        host.sink.m_answers.push_back(MessageAnswer::Yes);
    }
    view->OnCommand(ID_SAVE_AS_IMAGE);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view->Output().GetImageExporter()->IsRunning(); }, 20000));
    const Told keptFirst = pages > 1 ? Told {{folder.filePath(QStringLiteral("g_2.png")), pages - 1}} : Told {};
    EXPECT_EQ(frame.imagesSaved, keptFirst);
}
