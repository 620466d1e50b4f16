// Types 200 keys into a text field of the form view, each followed by a
// synchronous repaint of the view, and the same keys into a QLineEdit of the
// same size and font in the same window; prints the time per key of both
// and their ratio (goal: at most 1.2).
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_control.h"
#include "filler/view/view_fakes.h"
#include "platform/text/number.h"
#include "platform/xml/dom.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

#include <cstdio>
#include <string>

namespace {

constexpr int kKeys = 200;

const char* const kNamespaces = "xmlns=\"http://schemas.vek.example/vek/3.2/form/form\" "
                                "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                "xmlns:model=\"http://schemas.vek.example/vek/3.2/form/model\"";

std::unique_ptr<CForm> TypingForm()
{
    const std::string form = std::string("<form ") + kNamespaces
        + " id=\"t\"><model:model><dataset id=\"d\" xsi:type=\"memory-dataset\" usage=\"primary\">"
          "<element id=\"text\" xsi:type=\"StringElement\"/></dataset></model:model></form>";
    const std::string layout = std::string("<form ") + kNamespaces
        + " id=\"t\"><styleclass id=\"field\"><style attribute=\"font-family\">Arial</style>"
          "<style attribute=\"font-size\">10pt</style></styleclass>"
          "<page id=\"p1\" width=\"8.27\" height=\"11.69\" default-unit=\"in\"><body><block id=\"b\" height=\"4\">"
          "<control xsi:type=\"Text\" id=\"text\"><location x=\"0.5\" y=\"0.5\" width=\"5.0\" height=\"0.3\"/>"
          "<styleclass>field</styleclass><binding path=\"/d/@text\"/></control>"
          "</block></body></page></form>";
    auto result = std::make_unique<CForm>();
    result->Load(
        CSchemaObject::kLoadAll, pxml::Document::LoadXml(form).DocumentElement(), CSchemaObject::kLoadModeServerForm);
    result->LoadPages(0xFFFF, pxml::Document::LoadXml(layout).DocumentElement(), 2);
    result->GetStyleClassMgr().ResolveAll();
    return result;
}

void Key(QWidget* target, char c)
{
    const QString text(QChar::fromLatin1(c));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c - 'a'), Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    RegisterTextControl();
    auto form = TypingForm();
    CInstance instance(form.get());
    CFakeViewDocument document;
    document.form = form.get();
    document.instance = &instance;
    CFakeViewFrame frame;
    CRecordingMessageSink sink;

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* view = new CPXTView(document, frame, sink);
    auto* edit = new QLineEdit;
    layout->addWidget(view);
    layout->addWidget(edit);
    window.resize(1400, 500);
    view->SetPage(form->GetPage(0));
    window.show();
    QApplication::processEvents();

    auto* field = dynamic_cast<CTextControl*>(static_cast<CControl*>(view->FindControlByName(QStringLiteral("text"))));
    if (!field) {
        std::fprintf(stderr, "no text field\n");
        return 1;
    }
    const QRect rect = view->Canvas().ControlRectToView(field->GetRect()).translated(-view->Canvas().ScrollPosition());
    edit->setFixedSize(rect.size());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(10);
    edit->setFont(font);
    QApplication::processEvents();

    // Into the field: a click starts editing.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(rect.center()),
        view->viewport()->mapToGlobal(QPointF(rect.center())), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(rect.center()),
        view->viewport()->mapToGlobal(QPointF(rect.center())), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &release);
    view->viewport()->repaint();

    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kKeys; ++i) {
        Key(view, static_cast<char>('a' + i % 26));
        // What the field asked to be redrawn, painted now.
        view->viewport()->repaint(rect.adjusted(-2, -2, 20, 2));
    }
    const double viewMs = timer.nsecsElapsed() / 1e6 / kKeys;

    edit->setFocus();
    timer.restart();
    for (int i = 0; i < kKeys; ++i) {
        Key(edit, static_cast<char>('a' + i % 26));
        edit->repaint();
    }
    const double editMs = timer.nsecsElapsed() / 1e6 / kKeys;

    std::printf("typing: form view %s ms/key, line edit %s ms/key, ratio %s (goal <= 1.2)\n",
        ptext::FormatFixed(viewMs, 3).c_str(), ptext::FormatFixed(editMs, 3).c_str(),
        ptext::FormatFixed(editMs > 0 ? viewMs / editMs : 0.0, 2).c_str());
    std::printf("field holds %lld characters\n", static_cast<long long>(field->GetEditText().size()));
    return 0;
}
