#include "filler/view/pxt_view.h"

#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/model/page.h"
#include "filler/model/string_table.h"
#include "filler/script/script_host.h"
#include "filler/view/accessibility_test_support.h"
#include "filler/view/barcode_control.h"
#include "filler/view/control.h"
#include "filler/view/control_factory.h"
#include "filler/view/form_controls.h"
#include "filler/view/image_control.h"
#include "filler/view/page_images.h"
#include "filler/view/print_test_support.h"
#include "filler/view/text_control.h"
#include "filler/view/view_test_support.h"
#include "filler/widgets/tooltip.h"
#include "platform/clock/work_clock.h"
#include "platform/clock/work_pause.h"
#include "platform/gdi-qt/picture_decoder.h"
#include "platform/gdi-qt/qt_dc.h"
#include "platform/gdi/hdc.h"
#include "platform/gdi/recording_dc.h"
#include "platform/stream/c_stream.h"
#include "platform/stream/memory_stream.h"
#include "testing/png_chunks.h"
#include "testing/sample_copy.h"

#include <QAccessible>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const QString& kSamples = tesstest::PrivateSampleFolder(QStringLiteral(TESS_SAMPLE_DIR));
const QString kSchemas = QStringLiteral(TESS_BINARY_DIR "/bin/schemas");
const QString kArtifacts = QStringLiteral(TESS_ARTIFACT_DIR "/");

// The view's document handing on the package's other members as the
// program's does: its image fields read them.
class CPackageFilesViewDocument final : public CPackageViewDocument {
public:
    explicit CPackageFilesViewDocument(CPXTDocument& document)
        : CPackageViewDocument(document)
        , m_package(document)
    {
    }
    std::optional<QByteArray> FindPackageFile(const QString& key) override { return m_package.FindPackageFile(key); }
    bool HasPackageFile(const QString& key) override { return FindPackageMember(m_package, key) != nullptr; }
    std::optional<QByteArray> PackageFileIdentity(const QString& key) override
    {
        const PackageMemberData* member = FindPackageMember(m_package, key);
        return member ? std::optional<QByteArray>(member->name.toUtf8() + ':' + QByteArray::number(member->crc))
                      : std::nullopt;
    }
    bool StreamPackageFile(
        const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take) override
    {
        return m_package.StreamPackageFile(key, take);
    }

private:
    CPXTDocument& m_package;
};

// The view over a sample package opened by the package document.
class ViewOnPackage : public ::testing::Test {
protected:
    ~ViewOnPackage() override { Close(); }

    bool Open(const QString& sample, const QString& password = {}, const OxaFunctions* oxa = nullptr)
    {
        Close();
        host.schemaFolder = kSchemas;
        host.passwords = {password};
        document = std::make_unique<CPXTDocument>(host);
        viewDocument = withPackageFiles ? std::make_unique<CPackageFilesViewDocument>(*document)
                                        : std::make_unique<CPackageViewDocument>(*document);
        view = std::make_unique<CPXTView>(*viewDocument, frame, host.Messages());
        view->SetFormLanguages(*viewDocument);
        if (oxa) {
            view->SetOxaFunctions(*oxa);
        }
        view->SetDocument(document.get());
        view->resize(1000, 800);
        return document->OnOpenDocument(QDir::isAbsolutePath(sample) ? sample : kSamples + sample);
    }
    void Close()
    {
        view.reset();
        document.reset();
        viewDocument.reset();
    }
    // Paints the viewport and gives the back buffer's pixels.
    QImage Paint()
    {
        view->viewport()->grab();
        const CMemDC* buffer = view->Canvas().GetBackBuffer();
        return buffer && buffer->GetBitmap() ? pgdi::ToQImage(*buffer->GetBitmap()) : QImage();
    }

    CTestHost host;
    // The view document hands the package's other members (pictures) on.
    bool withPackageFiles = false;
    std::unique_ptr<CPXTDocument> document;
    std::unique_ptr<CPackageViewDocument> viewDocument;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};

QRgb Rgb(pgdi::COLORREF c)
{
    return qRgb(pgdi::GetRValue(c), pgdi::GetGValue(c), pgdi::GetBValue(c));
}

} // namespace

// --- Geometry ---------------------------------------------------------------------

TEST_F(ViewOnForm, PageToViewTruncatesAtTheZoomAndControlsGetTheMargin)
{
    view->GetNavigator().SetZoom(1.5);
    EXPECT_EQ(view->Canvas().PageToView({101, 7}), QPoint(151, 10));
    EXPECT_EQ(view->Canvas().ControlRectToView(QRect(101, 7, 10, 10)).topLeft(), QPoint(171, 30));
    EXPECT_EQ(view->Canvas().ViewToPage({151, 10}), QPoint(100, 6));
    const QRectF f = view->Canvas().ControlRectToViewF(QRectF(101, 7, 10, 10));
    EXPECT_DOUBLE_EQ(f.x(), 171.5);
    EXPECT_DOUBLE_EQ(f.width(), 15.0);
}

TEST_F(ViewOnForm, ScrollRangesFollowThePageTimesTheScale)
{
    view->SetScaleFactors(2.0);
    ASSERT_TRUE(view->SetPage(Page()));
    const QRect page = Page()->GetPixelSize();
    const QSize client = view->GetClientSize();
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), page.width() * 2 + 40 - client.width());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), page.height() * 2 + 40 - client.height());
    EXPECT_EQ(view->verticalScrollBar()->pageStep(), client.height());
    EXPECT_EQ(view->verticalScrollBar()->singleStep(), client.height() / 20);

    // Without a page every size is 0.
    ASSERT_TRUE(view->SetPage(nullptr));
    EXPECT_EQ(view->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(view->GetPage(), nullptr);
}

TEST_F(ViewOnForm, BufferOfAnA4PageAtZoomTwoAndRatioTwo)
{
    CPage* page = form->GetPage(1);
    ASSERT_EQ(page->GetPixelSize().size(), QSize(794, 1123));
    view->GetNavigator().SetZoom(2.0);
    view->SetScaleFactors(2.0);
    ASSERT_TRUE(view->SetPage(page));
    EXPECT_EQ(view->Canvas().FullBufferRect(), QRect(0, 0, 1618, 2306));
    for (double ratio : {1.0, 2.0}) {
        view->Canvas().SetPixelRatioOverride(ratio);
        view->viewport()->grab();
        ASSERT_NE(view->Canvas().GetBackBuffer(), nullptr);
        EXPECT_EQ(*view->Canvas().BufferRect(), QRect(0, 0, 1618, 2306));
        const auto& bitmap = view->Canvas().GetBackBuffer()->GetBitmap();
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(QSize(bitmap->Width(), bitmap->Height()), QSize(int(1618 * ratio), int(2306 * ratio)));
    }
}

TEST_F(ViewOnForm, APaintOfPartOfTheViewportShowsWhatAWholePaintShows)
{
    ASSERT_TRUE(view->SetPage(Page()));
    const QSize client = view->viewport()->size();
    for (double ratio : {1.0, 1.5, 2.0}) {
        SCOPED_TRACE(testing::Message() << "ratio " << ratio);
        view->Canvas().SetPixelRatioOverride(ratio);
        const QImage whole = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (const QRect& part :
            {QRect(0, 0, 50, 40), QRect(37, 23, 101, 57), QRect(client.width() - 31, client.height() - 29, 31, 29)}) {
            const QImage piece = view->viewport()->grab(part).toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(piece, whole.copy(part)) << part.x() << "," << part.y();
        }
    }
}

TEST_F(ViewOnForm, ABufferBeyondTheLimitHoldsTheVisibleAreaAndFollowsTheScroll)
{
    view->GetNavigator().SetZoom(5.0);
    view->SetScaleFactors(5.0);
    view->Canvas().SetPixelRatioOverride(2.0);
    ASSERT_TRUE(view->SetPage(Page()));
    view->viewport()->grab();
    const QRect full = view->Canvas().FullBufferRect();
    QRect held = *view->Canvas().BufferRect();
    EXPECT_LT(held.height(), full.height());
    const auto& bitmap = view->Canvas().GetBackBuffer()->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_LE(std::int64_t(bitmap->Width()) * bitmap->Height(), CViewCanvas::kMaxBufferPixels);
    EXPECT_TRUE(held.contains(QRect(QPoint(0, 0), view->GetClientSize())));

    // Scrolling to the bottom leaves it: the next paint holds the new area.
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->viewport()->grab();
    held = *view->Canvas().BufferRect();
    const QRect visible(QPoint(0, view->verticalScrollBar()->value()), view->GetClientSize());
    EXPECT_TRUE(held.contains(visible.intersected(full)));
}

// --- Controls ------------------------------------------------------------------------

TEST_F(ViewOnForm, TheFactoryMakesEachKindItHasACreatorFor)
{
    CTestKinds kinds {kControlText, kControlCombobox, kControlCheckbox, kControlBarcode};
    ASSERT_TRUE(view->SetPage(Page()));
    QStringList made;
    for (const auto& control : view->Controls().GetControls()) {
        made.append(control->GetName() + u':' + QString::number(control->GetKind()));
    }
    // The label has no creator; the image without its file makes nothing; an
    // image with "BarcodeCode" becomes a barcode; "KEY-VALUE" a combobox.
    EXPECT_EQ(made.join(u' '), QStringLiteral("name:0 amount:0 choice:6 flag:1 codeImage:7 hiddenName:0 hiddenCode:7"));
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("choice"))->listText, QStringLiteral("KEY-VALUE"));
    // The props point back at their controls, and no more once the page goes.
    CControlProps* props = FindTestControl(*view, QStringLiteral("name"))->GetProps();
    EXPECT_EQ(props->GetControl(), FindTestControl(*view, QStringLiteral("name")));
    ASSERT_TRUE(view->SetPage(nullptr));
    EXPECT_EQ(props->GetControl(), nullptr);
}

// Making a page's controls is charged to the work that shows the page: past
// its time the rest are left out, and the page says so once; shown again
// within its time, it has them all.
TEST_F(ViewOnForm, APageCutOffByItsTimeSaysSoOnce)
{
    CTestKinds kinds {kControlText, kControlCombobox, kControlCheckbox, kControlBarcode};
    {
        const pclock::WorkScope work;
        pclock::StopWork();
        for (int shown = 0; shown < 2; ++shown) {
            ASSERT_TRUE(view->SetPage(nullptr));
            view->SetPage(Page());
            EXPECT_TRUE(view->Controls().GetControls().empty());
        }
    }
    ASSERT_EQ(sink.m_messages.size(), 1u);
    EXPECT_EQ(sink.m_messages[0].stringId, IDS_CONTROLS_PAST_WORK_LIMIT);
    EXPECT_EQ(sink.m_messages[0].arguments.value(1), QStringLiteral("0"));
    ASSERT_TRUE(view->SetPage(nullptr));
    ASSERT_TRUE(view->SetPage(Page()));
    EXPECT_EQ(view->Controls().GetControls().size(), 7u);
    EXPECT_EQ(sink.m_messages.size(), 1u);
}

// Showing a page takes the time its document gives it: under no time at all
// the controls are left out and the page says so; under the default it has
// them all.
TEST_F(ViewOnForm, APageTakesTheTimeItsDocumentGivesIt)
{
    CTestKinds kinds {kControlText, kControlCombobox, kControlCheckbox, kControlBarcode};
    for (const auto limit : {std::chrono::milliseconds(0), pclock::kDefaultWorkLimit}) {
        sink.m_messages.clear();
        document.pageWorkLimit = limit;
        ASSERT_TRUE(view->SetPage(nullptr));
        view->SetPage(Page());
        const bool cut = limit.count() == 0;
        EXPECT_EQ(view->Controls().GetControls().size() < 7u, cut) << limit.count();
        EXPECT_EQ(!sink.m_messages.empty() && sink.m_messages[0].stringId == IDS_CONTROLS_PAST_WORK_LIMIT, cut)
            << limit.count();
    }
}

// A page makes at most the document's budget of controls, the first in tab
// order, and says once that it left the others out; the tools of the
// controls it made still answer.
TEST_F(ViewOnForm, APageMakesNoMoreControlsThanItsBudget)
{
    CTestKinds kinds {kControlText, kControlCombobox, kControlCheckbox, kControlBarcode};
    const auto made = [this] {
        QStringList names;
        for (const auto& control : view->Controls().GetControls()) {
            names.append(control->GetName());
        }
        return names.join(u' ');
    };
    document.maxControls = 3;
    ASSERT_TRUE(view->SetPage(Page()));
    EXPECT_EQ(made(), QStringLiteral("name amount choice"));
    ASSERT_EQ(sink.m_messages.size(), 1u);
    EXPECT_EQ(sink.m_messages[0].stringId, IDS_CONTROLS_PAST_BUDGET);
    EXPECT_EQ(sink.m_messages[0].arguments.mid(1),
        (QStringList {QStringLiteral("3"), QStringLiteral("Package/MaxControls")}));
    const QRect rect = view->Canvas().ControlRectToView(FindTestControl(*view, QStringLiteral("name"))->GetRect());
    EXPECT_EQ(
        view->Controls().ToolTextAt(rect.center()), QStringLiteral("This is a mandatory field.  \r\nYour full name"));

    ASSERT_TRUE(view->SetPage(nullptr));
    ASSERT_TRUE(view->SetPage(Page()));
    EXPECT_EQ(made(), QStringLiteral("name amount choice"));
    EXPECT_EQ(sink.m_messages.size(), 1u);

    document.maxControls = 7;
    ASSERT_TRUE(view->SetPage(nullptr));
    ASSERT_TRUE(view->SetPage(Page()));
    EXPECT_EQ(made(), QStringLiteral("name amount choice flag codeImage hiddenName hiddenCode"));
    EXPECT_EQ(sink.m_messages.size(), 1u);
}

TEST_F(ViewOnForm, MandatoryTooltipsAndValuesInTheirFormat)
{
    CTestKinds kinds {kControlText, kControlCheckbox};
    instance.SetValue(QStringLiteral("amount"), QStringLiteral("3.5"));
    instance.SetValue(QStringLiteral("name"), QStringLiteral("Ada"));
    ASSERT_TRUE(view->SetPage(Page()));
    view->Controls().LoadInstanceValues();
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("amount"))->value, QStringLiteral("3,5"));
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("name"))->value, QStringLiteral("Ada"));
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("name"))->GetTooltipText(),
        QStringLiteral("This is a mandatory field.  \r\nYour full name"));

    // A field marked invalid shows the record's number in its format too:
    // its check says nothing of how the number reads.
    FindTestControl(*view, QStringLiteral("amount"))->SetValid(false);
    view->Controls().LoadInstanceValues();
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("amount"))->value, QStringLiteral("3,5"));

    // The tool record of a windowless field answers over its rectangle.
    const QRect rect = view->Canvas().ControlRectToView(FindTestControl(*view, QStringLiteral("name"))->GetRect());
    EXPECT_EQ(
        view->Controls().ToolTextAt(rect.center()), QStringLiteral("This is a mandatory field.  \r\nYour full name"));
    EXPECT_EQ(view->Controls().ToolTextAt(QPoint(2, 2)), QString());

    // The markup tooltip shows that text once the pointer rests on the field.
    CPPToolTip& tip = *view->Controls().ToolTip();
    tip.SetManualClock(true);
    const QPoint at = view->viewport()->mapToGlobal(rect.center() - view->Canvas().ScrollPosition());
    tip.SetCursorSource([at] { return at; });
    tip.SetWidgetAt([&](QPoint) { return view->viewport(); });
    tip.RelayMouseMove(at);
    tip.AdvanceClock(500);
    EXPECT_EQ(tip.ShownText(), u"This is a mandatory field.  \r\nYour full name");
    EXPECT_EQ(tip.DisplayState(), CPPToolTip::kShown);
    // Another document's window becomes active: the tooltip of this one does
    // not stay over it.
    view->OnActivateView(false);
    EXPECT_EQ(tip.DisplayState(), CPPToolTip::kHidden);
    tip.SetWidgetAt([](QPoint) { return nullptr; });
    tip.RelayMouseMove(QPoint(1, 1));
    tip.AdvanceClock(500);
    tip.SetWidgetAt([&](QPoint) { return view->viewport(); });
    tip.RelayMouseMove(at);
    tip.AdvanceClock(500);
    EXPECT_EQ(tip.DisplayState(), CPPToolTip::kShown);
    // Nor when the view is hidden.
    view->show();
    view->hide();
    EXPECT_EQ(tip.DisplayState(), CPPToolTip::kHidden);
}

// The view follows the data document as its observer: a value set in the
// instance it shows reaches the controls bound to it (an invalid field keeps
// what was typed when the value is emptied), a change of another instance
// does not, a whole instance replaced shows anew; the controls' values and
// titles for mail texts, and the page chosen in the frame's selector.
TEST_F(ViewOnForm, ValuesChangedInTheDataReachBoundControlsAndTheSelectedPage)
{
    CTestKinds kinds {kControlText, kControlBarcode};
    form->SetFormData(std::make_unique<CFormData>(form.get(), nullptr));
    CFormData& data = *form->GetFormData();
    CInstance shown(form.get(), &data);
    CInstance other(form.get(), &data);
    document.instance = &shown;
    data.AddObserver(view.get());
    ASSERT_TRUE(view->SetPage(Page()));
    CTestControl* name = FindTestControl(*view, QStringLiteral("name"));
    CTestControl* amount = FindTestControl(*view, QStringLiteral("amount"));
    ASSERT_NE(name, nullptr);
    ASSERT_NE(amount, nullptr);

    shown.SetValue(QStringLiteral("name"), QStringLiteral("Grace"));
    EXPECT_EQ(name->value, QStringLiteral("Grace"));
    other.SetValue(QStringLiteral("name"), QStringLiteral("Other"));
    EXPECT_EQ(name->value, QStringLiteral("Grace"));

    amount->SetValid(false);
    shown.SetValue(QStringLiteral("amount"), QStringLiteral("2"));
    EXPECT_EQ(amount->value, QStringLiteral("2"));
    amount->value = QStringLiteral("typed");
    shown.RemoveValue(QStringLiteral("amount"));
    EXPECT_EQ(amount->value, QStringLiteral("typed"));

    // Another instance copied in: every control shows it.
    other.SetValue(QStringLiteral("amount"), QStringLiteral("7.5"));
    amount->SetValid(true);
    shown.CopyFrom(other);
    EXPECT_EQ(name->value, QStringLiteral("Other"));
    EXPECT_EQ(amount->value, QStringLiteral("7,5"));

    bool sawName = false;
    for (const ViewControlValue& control : view->Controls().GetControlValues()) {
        if (control.name == u"name") {
            sawName = true;
            EXPECT_EQ(control.kind, kControlText);
            EXPECT_EQ(control.value, QStringLiteral("Other"));
        }
    }
    EXPECT_TRUE(sawName);
    // Mail texts take the values of the page's controls.
    QString text = QStringLiteral("${value:name}: ${value:amount} ${value:unknown} EUR");
    view->ExpandValuePlaceholders(text);
    EXPECT_EQ(text, QStringLiteral("Other: 7,5 EUR"));

    // No choice, or the page shown: nothing changes; another page is shown.
    view->ShowSelectedPage();
    EXPECT_EQ(view->GetPage(), Page());
    view->GetNavigator().SetShownPage(form->GetPage(2));
    view->ShowSelectedPage();
    EXPECT_EQ(view->GetPage(), form->GetPage(2));
    data.RemoveObserver(view.get());
}

TEST_F(ViewOnForm, ABarcodeHiddenByAConditionIsNotDrawn)
{
    CTestKinds kinds {kControlText, kControlBarcode};
    ASSERT_TRUE(view->SetPage(Page()));
    view->Controls().LoadInstanceValues();
    view->viewport()->grab();
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("hiddenCode"))->drawn.size(), 0u);
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("hiddenName"))->drawn.size(), 0u);
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("codeImage"))->drawn.size(), 1u);

    instance.SetValue(QStringLiteral("flag"), QStringLiteral("true"));
    view->Controls().LoadInstanceValues();
    view->viewport()->grab();
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("hiddenCode"))->drawn.size(), 1u);
    EXPECT_EQ(FindTestControl(*view, QStringLiteral("hiddenName"))->drawn.size(), 1u);
}

TEST_F(ViewOnForm, ControlsPointedAtForRepaintDoNotOutliveTheirPage)
{
    CTestKinds kinds {kControlText};
    ASSERT_TRUE(view->SetPage(Page()));
    view->viewport()->grab();
    view->Commands().SetActiveControl(FindTestControl(*view, QStringLiteral("name")));
    view->Commands().SetActiveControl(FindTestControl(*view, QStringLiteral("amount")));
    view->Canvas().SetRememberedControl(FindTestControl(*view, QStringLiteral("name")));
    // A page change without ResetPaintState: the next paint must not reach
    // the controls of the page that went (AddressSanitizer would tell).
    ASSERT_TRUE(view->SetPage(Page()));
    view->Canvas().RequestRedraw(1);
    view->viewport()->grab();
    EXPECT_EQ(view->GetActiveControl(), nullptr);
}

TEST_F(ViewOnForm, RedrawLevels)
{
    CTestKinds kinds {kControlText};
    ASSERT_TRUE(view->SetPage(Page()));
    CTestControl* name = FindTestControl(*view, QStringLiteral("name"));
    view->viewport()->grab();
    EXPECT_EQ(view->Canvas().GetRedrawLevel(), 1);
    ASSERT_EQ(name->drawn.size(), 1u);

    // Uncovering copies only.
    view->viewport()->grab();
    EXPECT_EQ(name->drawn.size(), 1u);

    // Level 2 redraws the active control and stays at 2.
    view->Commands().SetActiveControl(name);
    view->Canvas().RequestRedraw(2);
    view->viewport()->grab();
    EXPECT_EQ(name->drawn.size(), 2u);
    EXPECT_EQ(view->Canvas().GetRedrawLevel(), 2);

    // Level 2 asked while 4 is pending keeps 4: one full rebuild.
    view->Canvas().RequestRedraw(4);
    view->Canvas().RequestRedraw(2);
    EXPECT_EQ(view->Canvas().GetRedrawLevel(), 4);
    view->viewport()->grab();
    EXPECT_EQ(view->Canvas().GetRedrawLevel(), 1);

    // Level 3 draws the remembered control, then goes on as level 2; the
    // active control, remembered by its own edit, is drawn once.
    ASSERT_EQ(view->GetActiveControl(), name);
    const size_t before = name->drawn.size();
    view->Canvas().SetRememberedControl(name);
    view->Canvas().RequestRedraw(3, view->Canvas().ControlRectToView(name->GetRect()));
    view->viewport()->grab();
    EXPECT_EQ(view->Canvas().GetRedrawLevel(), 2);
    EXPECT_EQ(name->drawn.size(), before + 1);

    // Another remembered control is drawn besides the active one.
    CTestControl* amount = FindTestControl(*view, QStringLiteral("amount"));
    ASSERT_NE(amount, nullptr);
    const size_t nameBefore = name->drawn.size();
    const size_t amountBefore = amount->drawn.size();
    view->Canvas().SetRememberedControl(amount);
    view->Canvas().RequestRedraw(3, view->Canvas().ControlRectToView(amount->GetRect()));
    view->viewport()->grab();
    EXPECT_EQ(amount->drawn.size(), amountBefore + 1);
    EXPECT_EQ(name->drawn.size(), nameBefore + 1);
}

TEST_F(ViewOnForm, PageVisibilityPassRefillsTheSelectorOnChangeAndSetsPrintability)
{
    CPage* second = form->GetPage(1); // visible when "code" is filled
    CPage* third = form->GetPage(2); // the same, printable when "name" is filled
    // The page bar observes the navigator: each new list of pages.
    int fills = 0;
    QObject::connect(&view->GetNavigator(), &CFormNavigator::pagesChanged, [&fills] { ++fills; });
    view->EvaluatePageVisibility();
    EXPECT_EQ(fills, 1);
    EXPECT_TRUE(view->GetNavigator().IsActive());
    EXPECT_EQ(Page()->GetVisibleState(), 1);
    EXPECT_EQ(second->GetVisibleState(), 0);
    EXPECT_EQ(second->GetPrintableState(), 0); // no printable element: as visible
    EXPECT_EQ(third->GetPrintableState(), 0);

    view->EvaluatePageVisibility();
    EXPECT_EQ(fills, 1); // nothing changed

    instance.SetValue(QStringLiteral("name"), QStringLiteral("Ada"));
    view->EvaluatePageVisibility();
    EXPECT_EQ(third->GetPrintableState(), 0); // a 2.x form needs it visible too
    instance.SetValue(QStringLiteral("code"), QStringLiteral("X"));
    view->EvaluatePageVisibility();
    EXPECT_EQ(fills, 2);
    EXPECT_EQ(second->GetPrintableState(), 1);
    EXPECT_EQ(third->GetPrintableState(), 1);
}

// A control of a window kind: its widget lies on the viewport.
class CWindowControl final : public CControl {
public:
    explicit CWindowControl(int kind)
        : CControl(kind)
        , m_window(std::make_unique<QWidget>())
    {
    }
    void SetValue(const QString&) override { }
    void SetFormattedValue(const QString&) override { }
    QString GetValue() const override { return {}; }
    void UpdateVisibility() override { }
    QWidget* GetWindow() const override { return m_window.get(); }

private:
    std::unique_ptr<QWidget> m_window;
};

TEST_F(ViewOnForm, WindowsOfWindowKindsLieOnTheViewportOverTheirRectangles)
{
    CScopedControlCreator checkboxes(kControlCheckbox, [](IControlSite&, CControlProps&, const ControlCreation&) {
        return std::make_unique<CWindowControl>(kControlCheckbox);
    });
    ASSERT_TRUE(view->SetPage(Page()));
    const CControl* flag = nullptr;
    for (const auto& control : view->Controls().GetControls()) {
        flag = control->GetName() == u"flag" ? control.get() : flag;
    }
    ASSERT_NE(flag, nullptr);
    QWidget* window = flag->GetWindow();
    EXPECT_EQ(window->parentWidget(), view->viewport());
    const QRect rect = view->Canvas().ControlRectToView(flag->GetRect());
    EXPECT_EQ(window->geometry(), rect);
    EXPECT_EQ(window->toolTip(), QString()); // no help text, not mandatory
    view->verticalScrollBar()->setValue(50);
    EXPECT_EQ(window->geometry(), rect.translated(0, -50));
}

TEST_F(ViewOnForm, TheNavigatorListsThePagesWhenTheViewAppearsOrIsActivated)
{
    ASSERT_TRUE(view->SetPage(Page()));
    int fills = 0;
    CPage* listedWith = nullptr;
    QObject::connect(&view->GetNavigator(), &CFormNavigator::pagesChanged, [&](CForm* listed, CPage* shown) {
        ++fills;
        EXPECT_EQ(listed, form.get());
        listedWith = shown;
    });
    EXPECT_FALSE(view->GetNavigator().IsActive());
    view->OnInitialUpdate();
    EXPECT_EQ(fills, 1);
    EXPECT_EQ(listedWith, Page());
    EXPECT_TRUE(view->GetNavigator().IsActive());
    view->OnActivateView(false);
    EXPECT_EQ(fills, 1);
    view->OnActivateView(true);
    EXPECT_EQ(fills, 2);
}

// --- Accessibility --------------------------------------------------------------------

TEST_F(ViewOnForm, TheViewportListsEachControlForScreenReaders)
{
    CTestKinds kinds {kControlText, kControlCheckbox};
    instance.SetValue(QStringLiteral("name"), QStringLiteral("Ada"));
    ASSERT_TRUE(view->SetPage(Page()));
    view->Controls().LoadInstanceValues();
    view->show();
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_NE(viewport, nullptr);
    ASSERT_EQ(viewport->childCount(), int(view->Controls().GetControls().size()));
    const QRect client(view->viewport()->mapToGlobal(QPoint(0, 0)), view->GetClientSize());

    struct Expected {
        const char* id;
        QAccessible::Role role;
        const char* name;
        const char* value;
    } const expected[] = {
        {"name", QAccessible::EditableText, "Your full name", "Ada"},
        {"amount", QAccessible::EditableText, "", ""}, // no spoken text, help or label: never the id
        {"flag", QAccessible::CheckBox, "Tick when it applies", ""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].id);
        QAccessibleInterface* child = viewport->child(i);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->role(), expected[i].role);
        EXPECT_EQ(child->text(QAccessible::Name), QString::fromUtf8(expected[i].name));
        EXPECT_EQ(child->text(QAccessible::Value), QString::fromUtf8(expected[i].value));
        EXPECT_FALSE(child->rect().isEmpty());
        EXPECT_TRUE(client.contains(child->rect()));
        EXPECT_EQ(viewport->indexOfChild(child), i);
    }

    // Shown again, the page has new controls and the viewport lists those.
    ASSERT_TRUE(view->SetPage(Page()));
    ASSERT_EQ(viewport->childCount(), int(view->Controls().GetControls().size()));
    EXPECT_EQ(viewport->child(0)->text(QAccessible::Name), QStringLiteral("Your full name"));
    // Shown, the page's fields hold the instance's values.
    EXPECT_EQ(
        viewport->child(0)->text(QAccessible::Value), document.instance->GetDataRow().GetValue(QStringLiteral("name")));
}

// A page shown again (a zoom lays it out anew) has new controls. Each gets
// an accessible object of its own, also one made where a gone control stood
// in memory; a reader hears the old objects go while they still answer as
// the page's, and then that the page's children changed.
TEST_F(ViewOnForm, ControlsMadeAnewGetAccessibleObjectsOfTheirOwn)
{
    CTestKinds kinds {kControlText, kControlCheckbox};
    ASSERT_TRUE(view->SetPage(Page()));
    view->show();
    CAccessibilityRecorder recorder;
    ASSERT_TRUE(recorder.Listening());
    QAccessibleInterface* viewport = QAccessible::queryAccessibleInterface(view->viewport());
    ASSERT_NE(viewport, nullptr);
    // A reader has read the page.
    for (int i = 0; i < viewport->childCount(); ++i) {
        viewport->child(i)->text(QAccessible::Name);
    }
    ASSERT_EQ(viewport->child(0)->text(QAccessible::Name), QStringLiteral("Your full name"));
    const QAccessible::Id before = QAccessible::uniqueId(viewport->child(0));
    recorder.Clear();

    ASSERT_TRUE(view->SetPage(Page()));
    const auto events = recorder.TakeAll();
    const auto gone = [&events](const QString& name) {
        return std::find_if(events.begin(), events.end(), [&name](const CAccessibilityRecorder::Event& e) {
            return e.type == QAccessible::ObjectDestroyed && e.name == name;
        });
    };
    const auto made = std::find_if(events.begin(), events.end(), [viewport](const CAccessibilityRecorder::Event& e) {
        return e.type == QAccessible::ObjectReorder && e.target == viewport;
    });
    ASSERT_NE(made, events.end());
    for (const QString& name : {QStringLiteral("Your full name"), QStringLiteral("Tick when it applies")}) {
        ASSERT_NE(gone(name), events.end()) << name.toStdString();
        EXPECT_LT(gone(name), made) << name.toStdString();
    }
    EXPECT_EQ(QAccessible::accessibleInterface(before), nullptr);
    const QAccessible::Id after = QAccessible::uniqueId(viewport->child(0));
    EXPECT_NE(after, before);
    EXPECT_EQ(viewport->child(0)->text(QAccessible::Name), QStringLiteral("Your full name"));

    // A control made where the gone one stood in memory.
    auto* control = dynamic_cast<CTestControl*>(view->Controls().GetControls()[0].get());
    ASSERT_NE(control, nullptr);
    CControlProps* props = control->GetProps();
    const int kind = control->GetKind();
    std::destroy_at(control);
    std::construct_at(control, kind);
    ASSERT_TRUE(control->Init(props));
    EXPECT_EQ(QAccessible::accessibleInterface(after), nullptr);
    EXPECT_NE(QAccessible::uniqueId(viewport->child(0)), after);
    EXPECT_EQ(viewport->child(0)->text(QAccessible::Name), QStringLiteral("Your full name"));
}

// --- A real package -----------------------------------------------------------------

TEST_F(ViewOnPackage, FrameShadowAndStripsWhereThePagePutsThem)
{
    ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp")));
    const QImage buffer = Paint();
    ASSERT_FALSE(buffer.isNull());
    const QRect page = view->Canvas().PageRectToView(view->GetPage()->GetPixelSize());
    const int w = page.width();
    const int h = page.height();
    const QRgb workspace = Rgb(frame.workspace);
    const QRgb black = qRgb(0, 0, 0);
    EXPECT_EQ(buffer.pixel(5, 5), workspace);
    EXPECT_EQ(buffer.pixel(5, h / 2), workspace); // the left strip
    EXPECT_EQ(buffer.pixel(19, h / 2), black); // the frame
    EXPECT_EQ(buffer.pixel(w / 2, 19), black);
    EXPECT_EQ(buffer.pixel(w + 20, h / 2), black);
    EXPECT_EQ(buffer.pixel(w / 2, h + 20), black);
    EXPECT_EQ(buffer.pixel(w + 22, h / 2), black); // the shadow
    EXPECT_EQ(buffer.pixel(w / 2, h + 22), black);
    EXPECT_EQ(buffer.pixel(w + 22, 20), workspace); // the shadow starts 3 lower
    EXPECT_EQ(buffer.pixel(w + 26, h / 2), workspace); // the right strip
    EXPECT_EQ(buffer.pixel(w / 2, h + 26), workspace); // the bottom strip
    EXPECT_EQ(buffer.pixel(w - 5, h - 5), qRgb(255, 255, 255)); // the page
}

// Draws the layout documents of the page's segments as the view does, but
// straight through the exports into an image.
QImage DrawReference(CPXTView& view, IViewDocument& document, QSize size, double ratio)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    auto dc = pgdi::CreateImageDC(image, 96);
    for (const auto& segment : view.GetPage()->GetSegments()) {
        const QByteArray* member = document.FindLayoutMember(
            document.GetLayoutFileName(document.GetWorkFolder() + segment->GetOverlayName()));
        if (!member) {
            continue;
        }
        const QRect rect = view.Canvas().PageRectToView(segment->GetPixelRect()).translated(20, 20);
        dc->FillSolidRect({int(rect.left() * ratio), int(rect.top() * ratio), int((rect.x() + rect.width()) * ratio),
                              int((rect.y() + rect.height()) * ratio)},
            pgdi::RGB(255, 255, 255));
        OXA_DOCUMENT doc = OXA_Create();
        auto stream = pstream::CreateStreamOnMemory(member->constData(), size_t(member->size()));
        OXA_LoadFromStream(doc, pstream::ToCStream(stream.get()));
        OXA_SetScale(doc, view.GetScale() * ratio);
        OXA_Draw(doc, pgdi::ToHdc(dc.get()), int(rect.left() * ratio), int(rect.top() * ratio));
        OXA_Release(doc);
    }
    dc.reset();
    return image;
}

TEST_F(ViewOnPackage, LayoutPixelsAreQuarvelsOwnAtRatiosOneAndTwo)
{
    for (double zoom : {1.0, 1.5}) {
        for (double ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom * 100 << "% ratio " << ratio);
            ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp")));
            view->GetNavigator().SetZoom(zoom);
            view->SetScaleFactors(zoom);
            view->ResetPaintState();
            view->Canvas().SetPixelRatioOverride(ratio);
            const QImage buffer = Paint();
            ASSERT_FALSE(buffer.isNull());
            const QImage reference = DrawReference(*view, *viewDocument, buffer.size(), ratio);
            const QRect page = view->Canvas().PageRectToView(view->GetPage()->GetPixelSize()).translated(20, 20);
            const QRect devicePage(int(page.left() * ratio), int(page.top() * ratio), int(page.width() * ratio),
                int(page.height() * ratio));
            int differing = 0;
            int inked = 0;
            for (int y = devicePage.top(); y <= devicePage.bottom(); ++y) {
                for (int x = devicePage.left(); x <= devicePage.right(); ++x) {
                    differing += buffer.pixel(x, y) != reference.pixel(x, y) ? 1 : 0;
                    inked += reference.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
                }
            }
            EXPECT_GT(inked, 1000);
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(ViewOnPackage, ASegmentIsWhiteUnderItsLayoutAndItsOwnColourWithoutIt)
{
    ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp")));
    CSegment* header = view->GetPage()->GetSegment(0);
    ASSERT_EQ(header->GetBackgroundColor(), QStringLiteral("#eef3fa"));
    const QRect rect = view->Canvas().PageRectToView(header->GetPixelRect()).translated(20, 20);
    // A point of the header that the layout leaves blank.
    const QPoint blank(rect.left() + 3, rect.top() + 3);
    QImage buffer = Paint();
    EXPECT_EQ(buffer.pixel(blank), qRgb(255, 255, 255));

    // The same page from a package without the header's layout member.
    viewDocument->hiddenLayouts.insert(
        viewDocument->GetLayoutFileName(viewDocument->GetWorkFolder() + header->GetOverlayName()));
    header->SetOverlayData(nullptr);
    view->ResetPaintState();
    ASSERT_TRUE(view->SetPage(view->GetPage()));
    EXPECT_EQ(header->GetOverlayData(), nullptr);
    buffer = Paint();
    EXPECT_EQ(buffer.pixel(blank), qRgb(0xee, 0xf3, 0xfa));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ViewOnPackage, ErasingTakesTheColourOfTheControlsSegment)
{
    CTestKinds kinds {kControlLabel};
    ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp")));
    CTestControl* title = FindTestControl(*view, QStringLiteral("formTitle"));
    ASSERT_NE(title, nullptr);
    pgdi::RecordingDC dc;
    title->EraseBackground(&dc, QRectF(0, 0, 10, 10));
    EXPECT_NE(dc.Text().find("brush=solid,#EEF3FA"), std::string::npos) << dc.Text();
}

TEST_F(ViewOnPackage, EveryLayoutDocumentIsReleased)
{
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp"), {}, &CRecordingOxa::Table()));
    Paint();
    ASSERT_TRUE(view->SetPage(view->GetPage()));
    ASSERT_TRUE(view->SetPage(view->GetPage()));
    Paint();
    EXPECT_GT(CRecordingOxa::Count("draw"), 0);
    // The page shown again keeps its holders: the head's and the body's.
    EXPECT_EQ(CRecordingOxa::Count("create"), 2);
    EXPECT_EQ(CRecordingOxa::Count("release"), 0);
    // The holders replaced by a language switch are gone with their
    // documents.
    document->SetFormLanguage(kFormLanguageFrench);
    const int created = CRecordingOxa::Count("create");
    EXPECT_EQ(CRecordingOxa::Count("release"), 2);
    Close();
    EXPECT_EQ(CRecordingOxa::Count("release"), created);
}

// An open reads each layout document of the page shown once: one load per
// layout document. Showing the page again, at other zooms, reads none; a
// switch of the form language reads the page's documents once more, in
// the new language, and draws them.
TEST_F(ViewOnPackage, AnOpenReadsEachLayoutDocumentOnce)
{
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp"), {}, &CRecordingOxa::Table()));
    QStringList keys;
    for (const auto& segment : view->GetPage()->GetSegments()) {
        const QString key = viewDocument->GetLayoutFileName(viewDocument->GetWorkFolder() + segment->GetOverlayName());
        if (!segment->GetOverlayName().isEmpty() && viewDocument->FindLayoutMember(key)) {
            keys.append(key);
        }
    }
    ASSERT_EQ(keys.size(), 2); // the head's and the body's
    EXPECT_EQ(CRecordingOxa::Count("load"), 2);

    CFormNavigator& navigator = view->GetNavigator();
    navigator.ZoomTo(1.5);
    navigator.ZoomToWidth();
    navigator.GoToFirstPage();
    navigator.ChoosePage(view->GetPage());
    ASSERT_TRUE(view->SetPage(view->GetPage()));
    Paint();
    EXPECT_EQ(CRecordingOxa::Count("load"), 2);
    EXPECT_GT(CRecordingOxa::Count("draw"), 0);

    // The French variants, as a package would hold them.
    for (const QString& key : keys) {
        viewDocument->replacedLayouts.insert(
            key.chopped(4) + QStringLiteral("_fr.oxa"), *document->Layouts().FindMember(key));
    }
    CRecordingOxa::Calls().clear();
    document->SetFormLanguage(kFormLanguageFrench);
    EXPECT_EQ(CRecordingOxa::Count("load"), 2);
    Paint();
    EXPECT_EQ(CRecordingOxa::Count("draw"), 2);
    EXPECT_TRUE(host.messages.empty());
}

// The language a person chose stays on the pages turned to after it,
// whatever the package's default locale would choose (German here), until
// the person chooses another; each page reads its layouts in it once.
TEST_F(ViewOnPackage, TheChosenFormLanguageStaysOnThePagesTurnedTo)
{
    QTemporaryDir folder;
    const QString layouts = QStringLiteral(TESS_SOURCE_DIR "/../../samples/leave-request/layouts/");
    std::vector<std::pair<QString, QByteArray>> variants;
    for (const QString& part : {QStringLiteral("head"), QStringLiteral("body")}) {
        QFile file(layouts + QStringLiteral("leave_p1_%1.oxa").arg(part));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (const QString& language : {QStringLiteral("de"), QStringLiteral("fr")}) {
            variants.push_back({QStringLiteral("layouts/leave_p1_%1_%2.oxa").arg(part, language), bytes});
        }
    }
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("languages.pxtp")), 2, {},
        variants, [](const QString& name, QByteArray& bytes) {
            if (name == u"form-package.xml") {
                bytes.replace(
                    "<param name=\"default-locale\">en_EN</param>", "<param name=\"default-locale\">de_DE</param>");
            }
        });
    ASSERT_FALSE(package.isEmpty());
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(Open(package, {}, &CRecordingOxa::Table()));
    const auto loads = [] {
        const int n = CRecordingOxa::Count("load");
        CRecordingOxa::Calls().clear();
        return n;
    };
    CFormNavigator& navigator = view->GetNavigator();
    CPage* first = view->GetPage();
    CPage* second = document->GetForm()->GetPage(1);
    EXPECT_EQ(document->Layouts().FormLanguage(), kFormLanguageGerman);
    EXPECT_EQ(loads(), 2); // the head and the body
    ASSERT_TRUE(view->SetPage(first));
    EXPECT_EQ(loads(), 0);

    navigator.ChooseFormLanguage(kFormLanguageFrench);
    EXPECT_EQ(document->Layouts().FormLanguage(), kFormLanguageFrench);
    EXPECT_EQ(loads(), 2);
    const QString body = second->GetSegments().GetAt(second->GetSegments().GetCount() - 1)->GetOverlayName();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        navigator.GoToNextPage();
        ASSERT_EQ(view->GetPage(), second);
        EXPECT_EQ(navigator.GetFormLanguage(), kFormLanguageFrench);
        EXPECT_TRUE(document->Layouts().FileName(document->GetWorkFolder() + body).endsWith(u"_fr.oxa"));
        EXPECT_EQ(loads(), 1); // the body: the page left let it go
        navigator.GoToFirstPage();
        ASSERT_EQ(view->GetPage(), first);
        EXPECT_EQ(navigator.GetFormLanguage(), kFormLanguageFrench);
        EXPECT_EQ(loads(), 2);
    }
    // Another choice holds in the same way.
    navigator.ChooseFormLanguage(kFormLanguageGerman);
    navigator.GoToNextPage();
    EXPECT_EQ(navigator.GetFormLanguage(), kFormLanguageGerman);
    EXPECT_TRUE(host.messages.empty());
}

// A page left lets its layout documents go (and the pictures decoded for
// them), so that paging through a form holds only what the page shown
// draws; the page shown again reads them again and draws them.
TEST_F(ViewOnPackage, APageLeftLetsItsLayoutDocumentsGo)
{
    QTemporaryDir folder;
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("pages.pxtp")), 3);
    ASSERT_FALSE(package.isEmpty());
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(Open(package, {}, &CRecordingOxa::Table()));
    CFormNavigator& navigator = view->GetNavigator();
    CPage* first = view->GetPage();
    const auto held = [](const CPage& page) {
        int count = 0;
        for (const auto& segment : page.GetSegments()) {
            count += segment && segment->GetOverlayData() ? 1 : 0;
        }
        return count;
    };
    ASSERT_EQ(held(*first), 2); // the head and the body
    for (int round = 0; round < 2; ++round) {
        navigator.GoToNextPage();
        navigator.GoToNextPage();
        navigator.GoToFirstPage();
    }
    ASSERT_EQ(view->GetPage(), first);
    // Only the page shown holds documents: every one read for a page left
    // was released.
    for (const auto& page : document->GetForm()->GetPages()) {
        EXPECT_EQ(held(*page), page.get() == first ? 2 : 0);
    }
    EXPECT_EQ(CRecordingOxa::Count("create") - CRecordingOxa::Count("release"), 2);
    EXPECT_GT(CRecordingOxa::Count("load"), 2);
    CRecordingOxa::Calls().clear();
    Paint();
    EXPECT_EQ(CRecordingOxa::Count("draw"), 2);
    EXPECT_TRUE(host.messages.empty());
}

// The view is locked while a page change or a zoom lays the page out: the
// viewport paints again afterwards (a screen that keeps the old page while
// the selector names the new one is a clerk typing blind).
TEST_F(ViewOnPackage, TheViewportPaintsAgainAfterAPageChangeAndAZoom)
{
    QTemporaryDir folder;
    const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("pages.pxtp")), 3);
    ASSERT_FALSE(package.isEmpty());
    ASSERT_TRUE(Open(package));
    CFormNavigator& navigator = view->GetNavigator();
    CPage* first = view->GetPage();
    ASSERT_TRUE(view->viewport()->updatesEnabled());
    navigator.GoToNextPage();
    ASSERT_NE(view->GetPage(), first);
    EXPECT_TRUE(view->viewport()->updatesEnabled());
    navigator.ZoomTo(1.5);
    EXPECT_TRUE(view->viewport()->updatesEnabled());
    navigator.GoToFirstPage();
    EXPECT_EQ(view->GetPage(), first);
    EXPECT_TRUE(view->viewport()->updatesEnabled());
}

// A layout whose picture is being converted answers so and shows the
// placeholder: the view draws the page again a little later, by itself,
// until every layout shows. Output (page images, print) takes Quarvel's
// draw that waits for the conversions.
TEST_F(ViewOnPackage, APictureBeingConvertedIsDrawnAgainUntilItShows)
{
    // How many more of the window's draws answer that a picture waits.
    static int converting = 0;
    static const OxaFunctions oxa = [] {
        OxaFunctions f = CRecordingOxa::Table();
        f.draw = [](OXA_DOCUMENT doc, HDC dc, int x, int y) {
            const int answer = CRecordingOxa::Table().draw(doc, dc, x, y);
            return converting-- > 0 ? 3 : answer;
        };
        return f;
    }();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp"), {}, &oxa));
    view->show();
    CRecordingOxa::Calls().clear();
    converting = 2; // the head's and the body's first draws
    Paint();
    EXPECT_EQ(CRecordingOxa::Count("draw"), 2);
    EXPECT_TRUE(QTest::qWaitFor([] { return CRecordingOxa::Count("draw") >= 4; }, 10000));
    // Nothing waits any more: no draw follows.
    QTest::qWait(600);
    EXPECT_EQ(CRecordingOxa::Count("draw"), 4);

    CRecordingOxa::Calls().clear();
    EXPECT_FALSE(CPageImageExporter(*view).RenderPageImages().empty());
    EXPECT_EQ(CRecordingOxa::Count("print"), 2);
    EXPECT_EQ(CRecordingOxa::Count("draw"), 0);
}

// A page whose pictures wait for conversions is not drawn again at its full
// cost while no conversion has ended: the timer only looks, and the page is
// drawn once more when one has ended (or after a long while without one
// running, for one that could not start while another's outcome waited).
TEST_F(ViewOnPackage, APageWaitingForConversionsIsDrawnAgainOnlyWhenOneEnded)
{
    static int ended = 0;
    static int running = 0;
    static const OxaFunctions oxa = [] {
        OxaFunctions f = CRecordingOxa::Table();
        f.draw = [](OXA_DOCUMENT doc, HDC dc, int x, int y) {
            CRecordingOxa::Table().draw(doc, dc, x, y);
            return 3; // a picture waits, whatever is drawn
        };
        f.conversionsEnded = [] { return ended; };
        f.conversionRunning = [] { return running; };
        return f;
    }();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp"), {}, &oxa));
    view->show();
    Paint();
    const int first = view->Canvas().GetRebuildCount();
    ASSERT_GE(first, 1);
    // Several turns of the timer with nothing ended: no full draw.
    const int turns = CViewCanvas::kConversionRedrawTicks / 3;
    QTest::qWait(turns * CViewCanvas::kConversionRedrawMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Canvas().GetRebuildCount(), first);
    // A conversion ended: the page is drawn again, once.
    ++ended;
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Canvas().GetRebuildCount() == first + 1; }, 10000));
    QTest::qWait(turns * CViewCanvas::kConversionRedrawMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Canvas().GetRebuildCount(), first + 1);
    // A conversion runs the long while: its end is waited for, however
    // long it takes.
    const int longWhile = CViewCanvas::kConversionRedrawTicks * CViewCanvas::kConversionRedrawMs;
    running = 1;
    QTest::qWait(longWhile);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Canvas().GetRebuildCount(), first + 1);
    running = 0;
    // Nothing ends for long and nothing runs: one draw after the long
    // while; the next one waits twice as long.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->Canvas().GetRebuildCount() == first + 2; }, 4 * longWhile));
    QTest::qWait(longWhile * 3 / 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(view->Canvas().GetRebuildCount(), first + 2);
}

// A page whose layouts take long to draw keeps their drawing: a committed
// value draws the controls again over it, not the layouts, however many
// commits follow (a page cut by its clock cost every commit its whole clock
// again), and the page looks as a full draw makes it. A new zoom draws the
// layouts anew.
TEST_F(ViewOnPackage, ACommitDoesNotDrawACostlyLayoutAgain)
{
    static const OxaFunctions oxa = [] {
        OxaFunctions f = CRecordingOxa::Table();
        f.draw = [](OXA_DOCUMENT doc, HDC dc, int x, int y) {
            const int answer = CRecordingOxa::Table().draw(doc, dc, x, y);
            // Costly: the draw spins on this thread's clock.
            const auto start = pclock::ThreadCpuTime();
            while (pclock::ThreadCpuTime() - start < CViewCanvas::kKeepBackgroundAfter) { }
            return answer;
        };
        return f;
    }();
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp"), {}, &oxa));
    view->show();
    Paint();
    CRecordingOxa::Calls().clear();
    auto* field = dynamic_cast<CTextControl*>(
        static_cast<CControl*>(view->Controls().FindControlByName(QStringLiteral("department"))));
    ASSERT_NE(field, nullptr);
    QImage committed;
    for (int commit = 0; commit < 3; ++commit) {
        field->Activate();
        field->SetEditText(QStringLiteral("Department %1").arg(commit));
        field->Commit();
        view->LeaveActiveControl();
        committed = Paint();
    }
    EXPECT_EQ(document->GetCurrentInstance()->GetDataRow().GetValue(QStringLiteral("department")),
        QStringLiteral("Department 2"));
    EXPECT_EQ(CRecordingOxa::Count("draw"), 0);
    view->ResetPaintState();
    EXPECT_EQ(Paint(), committed);
    EXPECT_EQ(CRecordingOxa::Count("draw"), 2);
    view->GetNavigator().SetZoom(1.5);
    Paint();
    EXPECT_EQ(CRecordingOxa::Count("draw"), 4);
    // Moving from field to field (Tab, Enter, a click) draws the controls
    // again, not the layouts.
    CRecordingOxa::Calls().clear();
    field->Activate();
    view->setFocus();
    for (const int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}) {
        QTest::keyClick(view.get(), Qt::Key(key));
        Paint();
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
        view->Canvas().ControlRectToView(field->GetRect()).center() - view->Canvas().ScrollPosition());
    Paint();
    EXPECT_EQ(view->GetActiveControl(), field);
    EXPECT_EQ(CRecordingOxa::Count("draw"), 0);
}

// A paint gives no turn of a save that runs meanwhile (a paint within the
// save's turn, or within a box the save shows): the turn's events would
// paint the viewport again while the paint's painter is active on it. Its
// steps (the active field drawn again) are the save's steps all the same
// once the paint has ended.
TEST_F(ViewOnPackage, APaintGivesNoTurnOfASave)
{
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp")));
    view->show();
    auto* field = dynamic_cast<CTextControl*>(
        static_cast<CControl*>(view->Controls().FindControlByName(QStringLiteral("employeeName"))));
    ASSERT_NE(field, nullptr);
    field->Activate();
    field->SetEditText(QString(100000, QChar(u'n')));
    Paint();
    int turns = 0;
    {
        // Every reading of the clock is due for a turn; the steps before
        // the paint leave one step until the next reading.
        const pclock::UntimedTurns save(std::chrono::milliseconds(0), [&turns] {
            ++turns;
            return true;
        });
        pclock::WorkStep(255);
        view->Canvas().RedrawActiveText();
        EXPECT_EQ(view->Canvas().GetRedrawLevel(), 2);
        Paint();
        EXPECT_EQ(turns, 0);
        pclock::WorkStep(1);
        EXPECT_EQ(turns, 1);
    }
}

// A draw of the page cut by its clock names the layout that took the time,
// once, however many commits and draws follow; the layouts the cut left
// out add no notice of their own.
TEST_F(ViewOnPackage, ALayoutWhoseDrawIsCutIsNamedOnce)
{
    static const OxaFunctions oxa = [] {
        OxaFunctions f = CRecordingOxa::Table();
        f.draw = [](OXA_DOCUMENT doc, HDC dc, int x, int y) {
            if (pclock::WorkPastLimit()) {
                // The clock ran out before: nothing of it is drawn.
                return 2;
            }
            CRecordingOxa::Table().draw(doc, dc, x, y);
            // Costly, and cut by the draw's clock.
            const auto start = pclock::ThreadCpuTime();
            while (pclock::ThreadCpuTime() - start < CViewCanvas::kKeepBackgroundAfter) { }
            pclock::StopWork();
            return 2;
        };
        return f;
    }();
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp"), {}, &oxa));
    view->show();
    Paint();
    CPage* page = view->GetPage();
    ASSERT_NE(page, nullptr);
    const QString pageName = page->GetTitle().isEmpty() ? page->GetId() : page->GetTitle();
    const QString notice = FormatString(IDS_DRAW_LAYOUT_CUT, {page->GetSegment(0)->GetOverlayName(), pageName});
    EXPECT_EQ(frame.leftOut.join(u'|').toStdString(), notice.toStdString());
    auto* field = dynamic_cast<CTextControl*>(
        static_cast<CControl*>(view->Controls().FindControlByName(QStringLiteral("department"))));
    ASSERT_NE(field, nullptr);
    for (int commit = 0; commit < 3; ++commit) {
        field->Activate();
        field->SetEditText(QStringLiteral("Department %1").arg(commit));
        field->Commit();
        view->LeaveActiveControl();
        Paint();
        // A full draw again, cut again.
        view->ResetPaintState();
        Paint();
    }
    EXPECT_EQ(frame.leftOut.join(u'|').toStdString(), notice.toStdString());
}

TEST_F(ViewOnPackage, AZeroLengthLayoutMemberGivesNoMessageAndNoLayout)
{
    ASSERT_TRUE(Open(QStringLiteral("vehicle-registration.pxtp"), {}, &CRecordingOxa::Table()));
    CSegment* header = view->GetPage()->GetSegment(0);
    viewDocument->replacedLayouts.insert(
        viewDocument->GetLayoutFileName(viewDocument->GetWorkFolder() + header->GetOverlayName()), QByteArray());
    header->SetOverlayData(nullptr);
    CRecordingOxa::Calls().clear();
    ASSERT_TRUE(view->SetPage(view->GetPage()));
    EXPECT_EQ(header->GetOverlayData(), nullptr);
    // The body keeps the layout it read already.
    EXPECT_EQ(CRecordingOxa::Count("load"), 0);
    // The header's new holder that was not kept.
    EXPECT_EQ(CRecordingOxa::Count("create"), 1);
    EXPECT_EQ(CRecordingOxa::Count("release"), 1);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ViewOnPackage, FirstPageOfEverySampleAsPngAtRatiosOneAndTwo)
{
    QDir().mkpath(kArtifacts);
    const struct {
        const char* name;
        const char* password;
    } samples[] = {
        {"leave-request", ""},
        {"vehicle-registration", ""},
        {"membership-protected", "sample-pass"},
    };
    for (const auto& sample : samples) {
        for (int ratio : {1, 2}) {
            SCOPED_TRACE(testing::Message() << sample.name << " ratio " << ratio);
            ASSERT_TRUE(
                Open(QString::fromLatin1(sample.name) + QStringLiteral(".pxtp"), QString::fromLatin1(sample.password)));
            view->Canvas().SetPixelRatioOverride(ratio);
            const QImage buffer = Paint();
            ASSERT_FALSE(buffer.isNull());
            const QString file = kArtifacts + QString::fromLatin1(sample.name)
                + (ratio == 1 ? QStringLiteral("-p1.png") : QStringLiteral("-p1@2x.png"));
            EXPECT_TRUE(buffer.save(file));
            // Quarvel drew something on the page.
            int inked = 0;
            for (int y = 30 * ratio; y < buffer.height() - 80 * ratio; y += 2) {
                for (int x = 30 * ratio; x < buffer.width() - 40 * ratio; x += 2) {
                    const QRgb p = buffer.pixel(x, y);
                    inked += qGray(p) < 128 ? 1 : 0;
                }
            }
            EXPECT_GT(inked, 100);
        }
    }
}

// The texts a field hands to the speech output are read in the form's
// language: the leave request declares English (en_EN) as its default
// locale and has no layouts in other languages.
TEST_F(ViewOnPackage, SpokenTextsCarryTheFormsLanguage)
{
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp")));
    ASSERT_NE(view->GetPage(), nullptr);
    for (const auto& control : view->Controls().GetControls()) {
        if (control && control->GetKind() == kControlText) {
            control->Activate();
        }
    }
    EXPECT_TRUE(frame.spoken.contains(QStringLiteral("Employee ID")));
    EXPECT_TRUE(frame.spoken.contains(QStringLiteral("Last day of leave, year first")));
    ASSERT_EQ(frame.spokenLocales.size(), frame.spoken.size());
    for (const QString& locale : frame.spokenLocales) {
        EXPECT_EQ(locale, QStringLiteral("en_EN"));
    }
}

// A failed check is spoken part by part, each in its own language, when the
// person reads the program in another language than the form's: the
// sentence's words in the person's, the field's name in the form's, the
// message in the form's when the form gave it, else in the person's.
TEST_F(ViewOnPackage, AFailedCheckIsSpokenEachPartInItsLanguage)
{
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("leave-request.pxtp")));
    const struct {
        const char* field;
        const char* typed;
        std::vector<std::pair<const char*, const char*>> heard;
    } cases[] = {
        {"employeeId", "x1",
            {{"Employee ID", "en_EN"}, {"is not valid", "de"},
                {"An employee number has one letter and five digits.", "en_EN"}}},
        // The calculations read a refused value as empty: the result the
        // commit changed is spoken after the check.
        {"days", "many",
            {{"Days of leave", "en_EN"}, {"is not valid", "de"}, {"Please enter a valid number.", "de"},
                {"Remaining days: 30,0", "en_EN"}}},
    };
    // A field that must be filled says so to a reader.
    const auto description = [this](const char* name) {
        return static_cast<CControl*>(view->Controls().FindControlByName(QString::fromLatin1(name)))
            ->Accessibility()
            .description;
    };
    EXPECT_EQ(description("employeeId"), QStringLiteral("required"));
    EXPECT_EQ(description("department"), QString());
    frame.userLanguage = QStringLiteral("de");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        auto* field = dynamic_cast<CTextControl*>(view->Controls().FindControlByName(QString::fromLatin1(c.field)));
        ASSERT_NE(field, nullptr);
        field->Activate();
        field->SetEditText(QString::fromLatin1(c.typed));
        document->SetModifiedFlag(true);
        frame.spoken.clear();
        frame.spokenLocales.clear();
        field->Commit();
        ASSERT_FALSE(field->IsValid());
        ASSERT_EQ(frame.spoken.size(), c.heard.size()) << frame.spoken.join(u'|').toStdString();
        for (size_t i = 0; i < c.heard.size(); ++i) {
            EXPECT_EQ(frame.spoken[qsizetype(i)], QString::fromUtf8(c.heard[i].first));
            EXPECT_EQ(frame.spokenLocales[qsizetype(i)], QString::fromLatin1(c.heard[i].second));
        }
    }
    // In the form's language the sentence is one.
    frame.userLanguage = QStringLiteral("en");
    frame.spoken.clear();
    auto* id = dynamic_cast<CTextControl*>(view->Controls().FindControlByName(QStringLiteral("employeeId")));
    id->Commit();
    EXPECT_EQ(frame.spoken,
        QStringList({QStringLiteral("Employee ID is not valid: An employee number has one letter and five digits.")}));

    // Mended, the field is told valid again part by part as well.
    frame.userLanguage = QStringLiteral("de");
    id->Activate();
    id->SetEditText(QStringLiteral("A12345"));
    document->SetModifiedFlag(true);
    frame.spoken.clear();
    frame.spokenLocales.clear();
    id->Commit();
    ASSERT_TRUE(id->IsValid());
    EXPECT_EQ(frame.spoken, QStringList({QStringLiteral("Employee ID"), QStringLiteral("is valid now")}));
    EXPECT_EQ(frame.spokenLocales, QStringList({QStringLiteral("en_EN"), QStringLiteral("de")}));
}

// A form's check message, its field's spoken name and its help text are a
// stranger's texts: typed "X1" and Tab, the box, the tooltip, the spoken
// sentence and what a reader learns of the field carry what a message
// carries of them (millions of letters or of lines cut, a cut never inside
// a letter with its accent), and the commit's calculations run.
TEST_F(ViewOnPackage, AFormsLongCheckMessageIsCutOnEveryRoadToThePerson)
{
    RegisterFormControls();
    const QByteArray message = "An employee number has one letter and five digits.";
    const QByteArray name = "<param name=\"textToSpeech\">Employee ID</param>";
    const struct {
        const char* what;
        QByteArray message;
        QByteArray name;
        QByteArray help;
        QString messageStart;
    } cases[] = {
        {"8,000,000 letters", QByteArray(8000000, 'x'), name, {}, QString(kMostArgumentCharacters, u'x')},
        {"300,000 lines", QByteArray("line&#10;").repeated(300000), name, {},
            QStringLiteral("line\n").repeated(kMostArgumentLines - 1) + QStringLiteral("line...")},
        {"an accent at the cut", QByteArray(kMostArgumentCharacters - 1, 'x') + "e\xCC\x81" + QByteArray(10, 'x'), name,
            {}, QString(kMostArgumentCharacters - 1, u'x') + QStringLiteral("...")},
        {"a name of a million letters", message,
            "<param name=\"textToSpeech\">" + QByteArray(1000000, 'n') + "</param>", {}, QString::fromLatin1(message)},
        {"a help text of 8,000,000 letters", message, {},
            "<help tooltip=\"" + QByteArray("Help without end.&#10;").repeated(8000000 / 18) + "\"/>",
            QString::fromLatin1(message)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString package = PackLeaveRequest(folder.path(), folder.filePath(QStringLiteral("long.pxtp")), 1, {}, {},
            [&c, &message, &name](const QString& member, QByteArray& bytes) {
                if (member == QLatin1String("form.pxt")) {
                    bytes.replace("errorMessage=\"" + message + "\"", "errorMessage=\"" + c.message + "\"");
                    bytes.replace(name, c.name + c.help);
                }
            });
        for (const int errorsInWindow : {1, 0}) {
            SCOPED_TRACE(errorsInWindow);
            ASSERT_TRUE(Open(package));
            frame.errorsInWindow = errorsInWindow;
            frame.userLanguage = QStringLiteral("en");
            frame.problems.clear();
            frame.spoken.clear();
            host.sink.m_messages.clear();
            auto* id = dynamic_cast<CTextControl*>(view->Controls().FindControlByName(QStringLiteral("employeeId")));
            ASSERT_NE(id, nullptr);
            id->Activate();
            id->SetEditText(QStringLiteral("X1"));
            document->SetModifiedFlag(true);
            id->Commit();
            ASSERT_FALSE(id->IsValid());
            // The sentence names the field and quotes the message, each cut.
            QStringList told;
            for (const UserMessage& shown : host.sink.m_messages) {
                told.append(shown.text);
            }
            told += frame.spoken;
            ASSERT_EQ(host.sink.m_messages.size(), size_t(errorsInWindow));
            ASSERT_FALSE(told.isEmpty());
            // The box quotes the message as the form wrote it (a reader
            // hears its lines as one).
            const QString sentence = errorsInWindow ? told.front() : frame.spoken.join(u' ');
            EXPECT_TRUE(sentence.contains(QStringLiteral("not valid: ")
                + (errorsInWindow ? c.messageStart : c.messageStart.section(u'\n', 0, 0))))
                << sentence.left(200).toStdString();
            for (const QString& text : told) {
                EXPECT_LE(text.size(), 2 * kMostArgumentCharacters + 100);
                EXPECT_LE(text.count(u'\n'), kMostArgumentLines);
            }
            const QString tooltip = id->GetTooltipText();
            EXPECT_TRUE(
                tooltip.startsWith(c.messageStart.chopped(c.messageStart.endsWith(QStringLiteral("...")) ? 3 : 0)))
                << tooltip.left(200).toStdString();
            EXPECT_LE(tooltip.size(), kMostArgumentCharacters + 3);
            const ControlAccessibility reader = id->Accessibility();
            EXPECT_LE(reader.name.size(), kMostArgumentCharacters + 3);
            EXPECT_LE(reader.description.size(), kMostArgumentCharacters + 3);
            // No calculation of the commit was left out for want of time.
            EXPECT_TRUE(frame.problems.empty()) << DescribeScriptProblem(frame.problems.front()).toStdString();
            // Mended, the field shows the help the view gave it: a help
            // text past the document's budget stays out.
            id->Activate();
            id->SetEditText(QStringLiteral("A12345"));
            id->Commit();
            ASSERT_TRUE(id->IsValid());
            EXPECT_EQ(id->GetTooltipText(), id->GetHelpText());
            EXPECT_LE(id->GetTooltipText().size(), kMostToldCharacters);
        }
    }
}

// A value the seating plan's two QR codes cannot encode (a character
// outside code page 1252) is heard as the person commits it: the reason
// once, after the barcodes' names and a separator, each part in its own
// language where the person reads the program in another language than the
// form's. The same value committed again is not told again; a value that
// encodes is not told; the barcodes' descriptions say why they are empty.
TEST_F(ViewOnPackage, ABarcodeValueThatCannotBeEncodedIsHeardAtTheCommit)
{
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("seating-plan.pxtp")));
    auto* reference = dynamic_cast<CTextControl*>(view->Controls().FindControlByName(QStringLiteral("reference")));
    auto* ticket = dynamic_cast<CBarcodeControl*>(view->Controls().FindControlByName(QStringLiteral("ticket")));
    ASSERT_NE(reference, nullptr);
    ASSERT_NE(ticket, nullptr);
    const QString names = QStringLiteral("Booking reference as a QR code, Barcode QR-Code");
    const QString notDrawn = QStringLiteral("cannot be drawn");
    const QString reason = QStringLiteral("the character \u03a9 is not in code page 1252");
    const struct {
        const char* typed;
        const char* userLanguage;
        QStringList heard; // what the commit speaks of the barcodes
        QStringList locales;
    } cases[] = {
        {"OTT-\u03a9mega", "", {names + u' ' + notDrawn + QStringLiteral(": ") + reason}, {QStringLiteral("en_EN")}},
        // The same value again: heard already.
        {"OTT-\u03a9mega", "", {}, {}},
        {"OTT-Omega", "", {}, {}},
        {"OTT-\u03a9mega", "de", {names, notDrawn, reason},
            {QStringLiteral("en_EN"), QStringLiteral("de"), QStringLiteral("de")}},
        // Told by its code where the character shows as nothing.
        {"OTT-\u200b", "",
            {names + u' ' + notDrawn + QStringLiteral(": the character U+200B is not in code page 1252")},
            {QStringLiteral("en_EN")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        frame.userLanguage = QString::fromLatin1(c.userLanguage);
        reference->Activate();
        reference->SetEditText(QString::fromUtf8(c.typed));
        document->SetModifiedFlag(true);
        frame.spoken.clear();
        frame.spokenLocales.clear();
        reference->Commit();
        ASSERT_EQ(ticket->GetValue(), QString::fromUtf8(c.typed));
        QStringList heard;
        QStringList locales;
        // The parts of the sentence, or the sentence whole.
        for (qsizetype i = 0; i < frame.spoken.size(); ++i) {
            const QString& text = frame.spoken[i];
            if (text.startsWith(QStringLiteral("Booking reference as a QR code,")) || text.contains(notDrawn)
                || text.contains(QStringLiteral("code page"))) {
                heard.append(text);
                locales.append(frame.spokenLocales[i]);
            }
        }
        EXPECT_EQ(heard, c.heard) << frame.spoken.join(u'|').toStdString();
        EXPECT_EQ(locales, c.locales);
        EXPECT_EQ(ticket->IsCreated(), c.heard.isEmpty() && std::string(c.typed) == "OTT-Omega");
    }
    // The barcode keeps its name; its description says why it is empty.
    const ControlAccessibility info = ticket->Accessibility();
    EXPECT_EQ(info.name, QStringLiteral("Booking reference as a QR code"));
    EXPECT_EQ(info.description, QStringLiteral("Not drawn: the character U+200B is not in code page 1252"));
}

// The membership form's fields are heard by their own names, not by the
// form's caption above them, and a failed check names its field.
TEST_F(ViewOnPackage, MembershipFieldsAreHeardByTheirOwnNames)
{
    RegisterFormControls();
    ASSERT_TRUE(Open(QStringLiteral("membership-protected.pxtp"), QStringLiteral("sample-pass")));
    const struct {
        const char* field;
        const char* name;
    } cases[] = {
        {"memberName", "Name"},
        {"birthDate", "Date of birth"},
        {"email", "E-mail address"},
        {"newsletter", "Send me the newsletter"},
    };
    for (const auto& c : cases) {
        auto* control = static_cast<CControl*>(view->Controls().FindControlByName(QString::fromLatin1(c.field)));
        ASSERT_NE(control, nullptr) << c.field;
        EXPECT_EQ(control->Accessibility().name, QString::fromLatin1(c.name)) << c.field;
    }
    auto* email = dynamic_cast<CTextControl*>(view->Controls().FindControlByName(QStringLiteral("email")));
    ASSERT_NE(email, nullptr);
    email->Activate();
    email->SetEditText(QStringLiteral("x"));
    document->SetModifiedFlag(true);
    frame.spoken.clear();
    email->Commit();
    ASSERT_FALSE(email->IsValid());
    EXPECT_EQ(frame.spoken.join(u' ').count(QStringLiteral("E-mail address")), 1)
        << frame.spoken.join(u'|').toStdString();
}

// --- Pictures of a stranger's package ----------------------------------------------

namespace {

// A gzip file of the bytes (what an SVGZ is).
QByteArray Gzipped(const std::string& data)
{
    const std::string zlib = pngtest::Deflated(data);
    // The raw deflate stream between zlib's two header bytes and its sum.
    const std::string raw = zlib.substr(2, zlib.size() - 6);
    const auto little = [](std::uint32_t value) {
        return std::string {char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    const auto sum = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
    const std::string gzip = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + raw + little(sum)
        + little(std::uint32_t(data.size()));
    return QByteArray(gzip.data(), qsizetype(gzip.size()));
}

CImageControl* ImageField(CPXTView& view, const QString& member)
{
    for (const auto& control : view.Controls().GetControls()) {
        const auto* props = control ? dynamic_cast<const CImageControlProps*>(control->GetProps()) : nullptr;
        if (props && props->GetHref() == member) {
            return dynamic_cast<CImageControl*>(control.get());
        }
    }
    return nullptr;
}

} // namespace

// An image field reads its member only as a kind of picture the program
// reads, told by its first bytes. SVGs named ".png" that draw a picture of
// the person's disk (by absolute path, by file: URL) and a compressed SVG
// that inflates to megabytes are refused, each once by its name, and no
// decoder sees them: the picture outside the package never shows. So is an
// SVG behind "BM", whose "header" states no bitmap (not a picture of
// a thousand million pixels a side). A PNG beside them shows.
TEST_F(ViewOnPackage, APictureMemberOfAnotherKindIsRefusedByItsNameAndNeverDecoded)
{
    RegisterFormControls();
    QTemporaryDir folder;
    const QRgb outsideColour = qRgb(250, 3, 7);
    QImage outside(64, 48, QImage::Format_RGB32);
    outside.fill(outsideColour);
    const QString outsidePath = folder.filePath(QStringLiteral("outside.png"));
    ASSERT_TRUE(outside.save(outsidePath, "PNG"));
    const auto svg = [](const QString& href) {
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                              "width=\"64\" height=\"48\"><rect width=\"64\" height=\"48\" fill=\"#00ff00\"/>"
                              "<image x=\"0\" y=\"0\" width=\"64\" height=\"48\" xlink:href=\"%1\" href=\"%1\"/></svg>")
            .arg(href)
            .toUtf8();
    };
    // 4 MB of blanks in a few KB.
    const QByteArray bomb = Gzipped("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\">"
        + std::string(4 << 20, ' ') + "<rect width=\"8\" height=\"8\" fill=\"#00ff00\"/></svg>");
    ASSERT_LT(bomb.size(), 16 * 1024);
    // Qt's readers chosen by the bytes take each SVG.
    ASSERT_FALSE(QImage::fromData(svg(outsidePath)).isNull());
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    const QString package = PackWithPictures(folder.path(),
        {{QStringLiteral("byPath"), QStringLiteral("p1.png")}, {QStringLiteral("byUrl"), QStringLiteral("p2.png")},
            {QStringLiteral("bomb"), QStringLiteral("p.png")}, {QStringLiteral("bm"), QStringLiteral("bm.bmp")},
            {QStringLiteral("honest"), QStringLiteral("ok.png")}},
        {{QStringLiteral("p1.png"), svg(outsidePath)},
            {QStringLiteral("p2.png"), svg(QUrl::fromLocalFile(outsidePath).toString())},
            {QStringLiteral("p.png"), bomb}, {QStringLiteral("bm.bmp"), "BM" + svg(outsidePath)},
            {QStringLiteral("ok.png"), PngOf(blue)}},
        2);
    ASSERT_FALSE(package.isEmpty());
    // The program's view of its document, whose image fields read the
    // package's members.
    withPackageFiles = true;
    ASSERT_TRUE(Open(package));
    ASSERT_NE(view->GetPage(), nullptr);
    const QImage painted = Paint();

    for (const char* member : {"p1.png", "p2.png", "p.png", "bm.bmp"}) {
        SCOPED_TRACE(member);
        CImageControl* field = ImageField(*view, QString::fromLatin1(member));
        ASSERT_NE(field, nullptr);
        EXPECT_FALSE(field->IsPictureLoaded());
        EXPECT_TRUE(field->Picture().isNull());
    }
    CImageControl* honest = ImageField(*view, QStringLiteral("ok.png"));
    ASSERT_NE(honest, nullptr);
    ASSERT_TRUE(honest->IsPictureLoaded());
    EXPECT_EQ(honest->Picture().pixel(0, 0), qRgb(0, 0, 255));
    bool outsideShown = false;
    bool blueShown = false;
    for (int y = 0; y < painted.height(); ++y) {
        for (int x = 0; x < painted.width(); ++x) {
            outsideShown = outsideShown || painted.pixel(x, y) == outsideColour;
            blueShown = blueShown || painted.pixel(x, y) == qRgb(0, 0, 255);
        }
    }
    EXPECT_FALSE(outsideShown);
    EXPECT_TRUE(blueShown);

    // Each refused once by its name, and not again when the page is made
    // anew.
    view->GetNavigator().GoToNextPage();
    view->GetNavigator().GoToFirstPage();
    Paint();
    QStringList told;
    for (const char* member : {"p1.png", "p2.png", "p.png", "bm.bmp"}) {
        told.append(FormatString(IDS_PICTURE_NOT_READ_KIND, {QString::fromLatin1(member)}));
        EXPECT_EQ(frame.leftOut.count(told.back()), 1) << frame.leftOut.join(u'\n').toStdString();
    }
    EXPECT_EQ(frame.leftOut.size(), told.size()) << frame.leftOut.join(u'\n').toStdString();
    EXPECT_EQ(view->PictureAccount().NotAPicture(), 4);
}
