// The text field in the form view, on the bundled vehicle registration
// package: clicks, typing, Tab, the data row, what is drawn.
#include "filler/view/text_control.h"

#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/page.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_test_support.h"

#include <QAccessible>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString kSamples = QStringLiteral(TESS_SAMPLE_DIR "/");
const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");

// The view's document service over a package document, as the shell's.
class CTestViewDocument final : public IViewDocument {
public:
    explicit CTestViewDocument(CPXTDocument& document)
        : m_document(document)
    {
    }
    CForm* GetForm() override { return m_document.GetForm(); }
    CInstance* GetCurrentInstance() override
    {
        return m_document.GetForm() ? m_document.GetCurrentInstance() : nullptr;
    }
    QString GetWorkFolder() override { return m_document.GetWorkFolder(); }
    QString GetLayoutFileName(const QString& path) override { return m_document.GetLayoutFileName(path); }
    const QByteArray* FindLayoutMember(const QString& key) override { return m_document.FindLayoutMember(key); }
    const QByteArray* FindPackageFile(const QString&) override { return nullptr; }
    bool IsPrinting() override { return m_document.IsPrinting(); }
    void SetModifiedFlag(bool modified) override { m_document.SetModifiedFlag(modified); }
    bool IsModified() override { return m_document.IsModified(); }
    void OnDataChanged() override { ++dataChanges; }
    void ZoomIn() override { ++zoomIns; }
    void ZoomOut() override { ++zoomOuts; }

    int dataChanges = 0;
    int zoomIns = 0;
    int zoomOuts = 0;

private:
    CPXTDocument& m_document;
};

class CTestFrame final : public IViewFrame {
public:
    double GetZoom() override { return 1.0; }
    pgdi::COLORREF GetWorkspaceColour() override { return pgdi::RGB(128, 128, 128); }
    int GetHighlightFields() override { return 0; }
    int GetHighlightMandatory() override { return 0; }
    int GetBorderHover() override { return 0; }
    int GetShowErrorsInWindow() override { return 0; }
    pgdi::COLORREF GetMandatoryFieldColour() override { return pgdi::RGB(255, 255, 200); }
    pgdi::COLORREF GetHighlightFieldColour() override { return pgdi::RGB(220, 230, 255); }
    pgdi::COLORREF GetErrorConditionColour() override { return pgdi::RGB(255, 200, 200); }
    pgdi::COLORREF GetBorderHoverColour() override { return pgdi::RGB(0, 0, 255); }
    void FillPageCombo(CForm*, CPage*) override { }
    void EnablePageCombo(bool) override { }
    void SpeakText(const QString& text) override { spoken.append(text); }
    QStringList spoken;
};

// One open package with its document service and form view.
struct COpenPackage {
    explicit COpenPackage(CTestHost& host)
        : document(std::make_unique<CPXTDocument>(host))
        , service(*document)
        , view(std::make_unique<CPXTView>(service, frame, host.Messages()))
    {
        view->SetDocument(document.get());
        view->resize(900, 700);
    }
    ~COpenPackage()
    {
        view.reset();
        document.reset();
    }
    bool Open(const QString& path)
    {
        const bool ok = document->OnOpenDocument(path);
        view->show();
        view->viewport()->repaint();
        return ok;
    }
    CTextControl* Field(const QString& name) const
    {
        return dynamic_cast<CTextControl*>(static_cast<CControl*>(view->FindControlByName(name)));
    }
    QString Value(const QString& element) const
    {
        return document->GetCurrentInstance()->GetDataRow().GetValues().value(element);
    }
    // The centre of a field in viewport coordinates.
    QPoint Centre(const QString& name) const
    {
        const CTextControl* field = Field(name);
        return view->ControlRectToView(field->GetRect()).center() - view->ScrollPosition();
    }
    QImage Shot() const
    {
        view->viewport()->repaint();
        return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QImage FieldPixels(const QString& name) const
    {
        const QRect r = view->ControlRectToView(Field(name)->GetRect()).translated(-view->ScrollPosition());
        return Shot().copy(r);
    }

    std::unique_ptr<CPXTDocument> document;
    CTestViewDocument service;
    CTestFrame frame;
    std::unique_ptr<CPXTView> view;
};

class TextControlView : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterTextControl(); }
    TextControlView() { host.schemaFolder = QStringLiteral(TESS_BINARY_DIR "/bin/schemas"); }

    std::unique_ptr<COpenPackage> Open(const QString& name = QStringLiteral("vehicle-registration.pxtp"))
    {
        auto open = std::make_unique<COpenPackage>(host);
        EXPECT_TRUE(open->Open(kSamples + name));
        return open;
    }
    void Fill(COpenPackage& open, const QString& name, const QString& text)
    {
        QTest::mouseClick(open.view->viewport(), Qt::LeftButton, {}, open.Centre(name));
        QTest::keyClick(open.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(open.view.get(), text);
        QTest::keyClick(open.view.get(), Qt::Key_Tab);
    }

    CTestHost host;
};

TEST_F(TextControlView, TypedValuesReachTheDataRow)
{
    auto open = Open();
    ASSERT_NE(open->view->GetPage(), nullptr);
    for (const UserMessage& m : host.messages) {
        ADD_FAILURE() << m.text.toStdString();
    }
    // Fields without a "select" child are text fields, not comboboxes.
    ASSERT_NE(open->Field(QStringLiteral("make")), nullptr);
    EXPECT_EQ(open->Field(QStringLiteral("make"))->GetKind(), kControlText);
    const QImage before = open->FieldPixels(QStringLiteral("make"));

    Fill(*open, QStringLiteral("make"), QStringLiteral("Kestrel GT"));
    EXPECT_EQ(open->Value(QStringLiteral("make")), QStringLiteral("Kestrel GT"));
    Fill(*open, QStringLiteral("power"), QStringLiteral("1234"));
    EXPECT_EQ(open->Value(QStringLiteral("power")), QStringLiteral("1234"));
    Fill(*open, QStringLiteral("firstRegistration"), QStringLiteral("5.3.24"));
    EXPECT_EQ(open->Field(QStringLiteral("firstRegistration"))->GetEditText(), QStringLiteral("05.03.2024"));
    EXPECT_EQ(open->Value(QStringLiteral("firstRegistration")).left(10), QStringLiteral("05.03.2024"));
    EXPECT_TRUE(open->document->IsModified());

    const QImage filled = open->Shot();
    QDir().mkpath(kArtifacts);
    EXPECT_TRUE(filled.save(kArtifacts + QStringLiteral("vehicle-registration-filled.png")));

    // What the field shows equals what a fresh view of the same values
    // shows, and differs from the field before.
    const QImage typed = open->FieldPixels(QStringLiteral("make"));
    CPXTView fresh(open->service, open->frame, host.Messages());
    fresh.resize(900, 700);
    fresh.SetPage(open->view->GetPage());
    fresh.LoadInstanceValues();
    fresh.show();
    fresh.viewport()->repaint();
    const QImage freshShot = fresh.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = fresh.ControlRectToView(open->Field(QStringLiteral("make"))->GetRect());
    EXPECT_EQ(typed, freshShot.copy(r.translated(-fresh.ScrollPosition())));
    EXPECT_NE(typed, before);
    fresh.SetPage(nullptr);
    open->view->SetPage(open->view->GetPage());
}

} // namespace
