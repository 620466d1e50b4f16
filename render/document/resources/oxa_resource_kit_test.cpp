// Files named by documents, in a temporary tree: absolute, "..", drive and
// UNC names, a FIFO and a key file are never opened or embedded; names
// found in the document's folder are, and only regular files of bounded
// size are read.
#include "render/document/resources/oxa_resource_kit.h"

#include "render/base/oxa_application.h"
#include "render/base/oxa_path.h"
#include "render/base/oxa_test_support.h"
#include "render/document/resources/oxa_image_data.h"
#include "render/document/resources/oxa_overlay.h"
#include "render/document/resources/oxa_resource_test_support.h"
#include "render/document/resources/oxa_type_resource.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

class Tree : public testing::Test {
protected:
    void SetUp() override
    {
        m_root.Touch("docs/here.png");
        m_root.Touch("docs/img/nested.png");
        m_root.Touch("outside/secret.png");
        std::filesystem::create_directories(m_root / "docs/folder.png");
        std::filesystem::create_directories(m_root / "fonts");
        ASSERT_EQ(::mkfifo((m_root / "docs/pipe.png").c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo((m_root / "fonts/pipe.ttf").c_str(), 0600), 0);
        std::ofstream(m_root / "fonts/id_rsa", std::ios::binary) << "-----BEGIN OPENSSH PRIVATE KEY-----";
        std::ofstream(m_root / "docs/overlay.oxa", std::ios::binary) << "<s-oxa><page/></s-oxa>";
        std::ofstream(m_root / "outside/overlay.oxa", std::ios::binary) << "<s-oxa><page/></s-oxa>";
        std::ofstream(m_root / "outside/away.oxa", std::ios::binary) << "<s-oxa><page/></s-oxa>";
        OxaGetApplication().GetFontsPath(m_fontsBefore);
        OxaGetApplication().SetFontsPath(m_root.Wide("fonts/"));
    }
    void TearDown() override { OxaGetApplication().SetFontsPath(m_fontsBefore); }

    OxaWString DocumentBase() const { return m_root.Wide("docs/"); }

    TempDir m_root;
    CapturedLog m_log;
    OxaWString m_fontsBefore;
};

TEST_F(Tree, OnlyNamesInsideTheFoldersAreFound)
{
    const std::string outside = (m_root / "outside/secret.png").string();
    const struct {
        std::u16string name;
        bool found;
        const char* resolved; // below the root
    } cases[] = {
        {u"here.png", true, "docs/here.png"},
        {u"C:\\forms\\here.png", true, "docs/here.png"}, // by its name in the folder
        {u"img/nested.png", true, "docs/img/nested.png"},
        {u"img\\nested.png", true, "docs/img/nested.png"},
        {u"nested.png", false, nullptr},
        {std::u16string(outside.begin(), outside.end()), false, nullptr},
        {u"../outside/secret.png", false, nullptr},
        {u"img/../../outside/secret.png", false, nullptr},
        {u"C:secret.png", false, nullptr},
        {u"\\\\server\\share\\secret.png", false, nullptr},
        {u"//server/share/outside/secret.png", false, nullptr},
        {u"pipe.png", false, nullptr}, // a FIFO: no regular file
        {u"folder.png", false, nullptr},
        {u"", false, nullptr},
    };
    for (const auto& test : cases) {
        OxaWString path(test.name);
        EXPECT_EQ(OxaFindDocumentFile(path, DocumentBase()), test.found) << OxaToNativePath(OxaWString(test.name));
        if (test.resolved) {
            EXPECT_EQ(OxaToNativePath(path), (m_root / test.resolved).string());
        } else {
            EXPECT_EQ(path.Str(), test.name);
        }
    }
    // The plain search stops at the FIFO; the document search refuses it.
    OxaWString fifo(u"pipe.png");
    EXPECT_TRUE(OxaSearchFile(fifo, DocumentBase()));
}

TEST_F(Tree, OnlyRegularFilesOfBoundedSizeAreRead)
{
    OxaMemoryStream bytes;
    EXPECT_TRUE(OxaReadRegularFile(m_root.Wide("docs/here.png"), 1, bytes));
    EXPECT_EQ(std::string(bytes.GetText()), "x");
    EXPECT_FALSE(OxaReadRegularFile(m_root.Wide("docs/here.png"), 0, bytes));
    EXPECT_EQ(bytes.GetLength(), 0);
    EXPECT_FALSE(OxaReadRegularFile(m_root.Wide("docs/pipe.png"), 100, bytes)); // returns at once
    EXPECT_FALSE(OxaReadRegularFile(m_root.Wide("docs/folder.png"), 100, bytes));
    EXPECT_FALSE(OxaReadRegularFile(m_root.Wide("docs/missing.png"), 100, bytes));
    EXPECT_NE(m_log.Text().find("Not a regular file: "), std::string::npos);
    EXPECT_NE(m_log.Text().find("The file is larger than allowed: "), std::string::npos);
}

TEST_F(Tree, LinkedImagesResolveOnlyInsideTheDocumentsFolder)
{
    OxaImageDataTable images;
    images.SetLinkBase(DocumentBase());
    OxaResource* outside = images.FindOrAddLink(OxaWString(u"../outside/secret.png"));
    EXPECT_EQ(outside->AsImageData()->GetSource().Str(), u"../outside/secret.png"); // kept as given, unresolved
    OxaResource* fifo = images.FindOrAddLink(OxaWString(u"pipe.png"));
    EXPECT_EQ(fifo->AsImageData()->GetSource().Str(), u"pipe.png");
    OxaResource* here = images.FindOrAddLink(OxaWString(u"D:\\x\\here.png"));
    EXPECT_EQ(here->AsImageData()->GetSource().Str(), u"D:\\x\\here.png"); // kept as written
    OxaWString found(here->AsImageData()->GetSource());
    ASSERT_TRUE(images.ResolveLink(found));
    EXPECT_EQ(OxaToNativePath(found), (m_root / "docs/here.png").string());
    EXPECT_EQ(images.FindOrAddLink(OxaWString(u"here.png")), here);
}

TEST_F(Tree, LinkedOverlaysLoadOnlyFromInsideTheFolders)
{
    OxaDocument document;
    document.EnsureDefaultResources();
    document.SetLinkBase(DocumentBase());
    const std::string absolute = (m_root / "outside/overlay.oxa").string();
    const std::string away = (m_root / "outside/away.oxa").string();
    const std::u16string refused[] = {
        u"../outside/away.oxa",
        std::u16string(away.begin(), away.end()),
        u"\\\\host\\share\\other.oxa",
        u"pipe.png",
        u"folder.png",
    };
    for (const std::u16string& source : refused) {
        auto* overlay = static_cast<OxaOverlay*>(document.GetOverlayTable()->CreateChild("overlay"));
        overlay->SetType(OxaOverlay::kLinked);
        overlay->SetSource(OxaWString(source));
        EXPECT_FALSE(overlay->LoadContent()) << OxaToNativePath(OxaWString(source));
        EXPECT_FALSE(overlay->HasContent());
    }
    // An absolute name is looked for by its file name in the document's
    // folder, never where it points.
    auto* named = static_cast<OxaOverlay*>(document.GetOverlayTable()->CreateChild("overlay"));
    named->SetType(OxaOverlay::kLinked);
    named->SetSource(OxaWString(std::u16string(absolute.begin(), absolute.end())));
    EXPECT_TRUE(named->LoadContent());
    std::filesystem::remove(m_root / "docs/overlay.oxa");
    named->DeleteChildren();
    EXPECT_FALSE(named->LoadContent());
}

TEST_F(Tree, TypeResourcesEmbedOnlyFontFilesFromTheFontsFolder)
{
    const std::string absolute = (m_root / "outside/secret.png").string();
    const std::u16string sources[] = {
        u"id_rsa", // in the fonts folder, but no font
        u"pipe.ttf", // a FIFO in the fonts folder
        u"../outside/secret.png",
        std::u16string(absolute.begin(), absolute.end()),
        u"C:\\Windows\\Fonts\\id_rsa",
    };
    for (const std::u16string& source : sources) {
        OxaTypeResource resource;
        resource.SetMode(OxaTypeResource::kEmbedded);
        resource.SetSource(OxaWString(source));
        OxaMemoryStream text;
        EXPECT_FALSE(resource.PrepareEmbedded(text)) << OxaToNativePath(OxaWString(source));
        EXPECT_EQ(resource.GetContent().GetLength(), 0);
        const std::string xml = oxatest::WriteXml(resource);
        EXPECT_EQ(xml.find("BEGIN"), std::string::npos);
        EXPECT_EQ(xml.find("LS0t"), std::string::npos) << xml; // base64 of "---"
    }
}

TEST(OxaResourceKit, NamesTextsAndHints)
{
    const OxaNamedValue table[] = {{"normal", 0}, {"bold", 1}, {"italic", 2}};
    EXPECT_EQ(OxaFormatFlags(table, 0), "normal");
    EXPECT_EQ(OxaFormatFlags(table, 3), "bold|italic");
    EXPECT_EQ(OxaParseFlags(table, "Italic, BOLD"), 3u);
    EXPECT_EQ(OxaParseFlags(table, "normal"), 0u);
    EXPECT_EQ(OxaParseFlags(table, nullptr), 0u);
    int32_t value = -1;
    EXPECT_TRUE(OxaValueOfName(table, "BOLD", value));
    EXPECT_EQ(value, 1);
    EXPECT_FALSE(OxaValueOfExactName(table, "BOLD", value));
    EXPECT_EQ(OxaNameOfValue(table, 5), nullptr);

    OxaWString source(u"C:\\dir/sub\\na*me?.png");
    OxaReduceToFileName(source);
    EXPECT_EQ(source.Str(), u"na_me_.png");
    OxaWString bare(u"a:b|c\"d<e>f");
    OxaReduceToFileName(bare);
    EXPECT_EQ(bare.Str(), u"a_b_c_d_e_f");

    const struct {
        const char* text;
        int64_t room;
    } hints[] = {
        {"100", 134 + 2 * (134 / 76) + 512},
        {"0", 0},
        {"-100", 0},
        {"", 0},
        {"abc", 0},
        {"1000000000", kOxaMaxContentHint},
        {"9223372036854775807", kOxaMaxContentHint},
        {"99999999999999999999999999", kOxaMaxContentHint},
    };
    for (const auto& hint : hints) {
        EXPECT_EQ(OxaContentSizeHint(hint.text, kOxaMaxContentHint), hint.room) << hint.text;
    }
    EXPECT_EQ(OxaContentSizeHint(nullptr, kOxaMaxContentHint), 0);
}

} // namespace
