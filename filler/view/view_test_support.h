// Helpers of the form view's tests: a document over a real opened package,
// a table of Quarvel functions that records its calls, test controls and
// the fixture of the view over the small test form.
#pragma once

#include "filler/document/pxt_document.h"
#include "filler/document/test_host.h"
#include "filler/model/control_kinds.h"
#include "filler/model/form.h"
#include "filler/model/form_data.h"
#include "filler/model/message_sink_test_support.h"
#include "filler/model/model_host_test_support.h"
#include "filler/view/control.h"
#include "filler/view/control_factory.h"
#include "filler/view/overlay_manager.h"
#include "filler/view/pxt_view.h"
#include "filler/view/text_format.h"
#include "filler/view/view_fakes.h"
#include "filler/view/view_host.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The view's document over an opened package; layout members may be hidden
// or replaced by the test.
class CPackageViewDocument : public IViewDocument, public IFormLanguages {
public:
    // The package document is held by reference; it has to outlive this object.
    explicit CPackageViewDocument(CPXTDocument& document)
        : m_document(document)
    {
    }
    CForm* GetForm() override { return m_document.GetForm(); }
    CInstance* GetCurrentInstance() override
    {
        // Without a form no instance is asked for, and the view gets null.
        return m_document.GetForm() ? m_document.GetCurrentInstance() : nullptr;
    }
    QString GetWorkFolder() override { return m_document.GetWorkFolder(); }
    QString GetLayoutFileName(const QString& path) override { return m_document.Layouts().FileName(path); }
    const QByteArray* FindLayoutMember(const QString& key) override
    {
        // Hidden keys win over replaced ones, and both win over the package's own members; the
        // pointer returned for a replaced key points into replacedLayouts and holds only while
        // that hash is left unchanged.
        if (hiddenLayouts.contains(key)) {
            return nullptr;
        }
        if (auto it = replacedLayouts.constFind(key); it != replacedLayouts.cend()) {
            return &it.value();
        }
        return m_document.Layouts().FindMember(key);
    }
    const QByteArray* LayoutToLoad(const QString& key, CAccountCharge& charge) override
    {
        // A hidden or replaced key falls back to IViewDocument's own LayoutToLoad, so the
        // package's ToLoad is not asked for it.
        if (hiddenLayouts.contains(key) || replacedLayouts.contains(key)) {
            return IViewDocument::LayoutToLoad(key, charge);
        }
        return m_document.Layouts().ToLoad(key, charge);
    }
    CDocumentAccount* Account() override { return &m_document.Layouts().Account(); }
    std::optional<QByteArray> FindPackageFile(const QString&) override { return std::nullopt; }
    // No print is reported here; CPrintPackageDocument asks the package instead.
    bool IsPrinting() override { return false; }
    void SetModifiedFlag(bool modified) override { m_document.SetModifiedFlag(modified); }
    bool IsModified() override { return m_document.IsModified(); }
    // A committed value runs the document's calculations, as in the program.
    void OnDataChanged() override { m_document.OnDataChanged(); }

    // IFormLanguages: the package document's.
    int GetFormLanguage() const override { return m_document.Layouts().FormLanguage(); }
    void SetFormLanguage(int language) override { m_document.SetFormLanguage(language); }
    bool HasLanguageVariant(int language) const override { return m_document.Layouts().HasVariant(language); }
    QString GetFormLocale() const override { return m_document.Layouts().FormLocale(); }

    // Keys the test hides: FindLayoutMember answers null for them.
    QSet<QString> hiddenLayouts;
    // Bytes the test puts in place of the package member with the same key.
    QHash<QString, QByteArray> replacedLayouts;

private:
    CPXTDocument& m_document;
};

// The view's document over an opened package with its pictures.
class CPrintPackageDocument final : public CPackageViewDocument {
public:
    // Keeps its own reference to the same package document, because the base class keeps its
    // reference private.
    explicit CPrintPackageDocument(CPXTDocument& document)
        : CPackageViewDocument(document)
        , m_document(document)
    {
    }
    // Unlike the base, pictures are looked up in the package, so drawing and printing tests get
    // them.
    std::optional<QByteArray> FindPackageFile(const QString& key) override { return m_document.FindPackageFile(key); }
    bool IsPrinting() override { return m_document.IsPrinting(); }
    bool IsModified() override { return m_document.IsModified(); }

private:
    CPXTDocument& m_document;
};

// Quarvel's exports, each call written down ("create", "release",
// "load", "scale 1.5", "draw 20 20") before it is passed on.
struct CRecordingOxa {
    static std::vector<std::string>& Calls()
    {
        // One list for the whole test process, as a function-local static; nothing here clears it,
        // so counts include every call since the list was last cleared.
        static std::vector<std::string> calls;
        return calls;
    }
    static int Count(const std::string& prefix)
    {
        int n = 0;
        for (const auto& call : Calls()) {
            // rfind at position 0 tests for a prefix: Count("scale") counts "scale 1500" and
            // "scale 750" alike, and Count("draw") counts every draw entry.
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    static const OxaFunctions& Table()
    {
        // The table is built once, on first use, by a lambda called in place; each entry records
        // its call and then forwards to the real export.
        static const OxaFunctions table = [] {
            OxaFunctions f;
            f.create = [] {
                Calls().push_back("create");
                return OxaFunctions::Exports().create();
            };
            f.release = [](OXA_DOCUMENT doc) {
                Calls().push_back("release");
                return OxaFunctions::Exports().release(doc);
            };
            f.loadFromStream = [](OXA_DOCUMENT doc, IStream* stream) {
                Calls().push_back("load");
                return OxaFunctions::Exports().loadFromStream(doc, stream);
            };
            f.isLoaded = [](OXA_DOCUMENT doc) {
                Calls().push_back("isLoaded");
                return OxaFunctions::Exports().isLoaded(doc);
            };
            f.setScale = [](OXA_DOCUMENT doc, double scale) {
                // The scale is written in thousandths, truncated: 1.5 is recorded as "scale 1500"
                // and 0.75 as "scale 750".
                Calls().push_back("scale " + std::to_string(int(scale * 1000)));
                return OxaFunctions::Exports().setScale(doc, scale);
            };
            f.draw = [](OXA_DOCUMENT doc, HDC dc, int x, int y) {
                Calls().push_back("draw " + std::to_string(x) + " " + std::to_string(y));
                return OxaFunctions::Exports().draw(doc, dc, x, y);
            };
            f.print = [](OXA_DOCUMENT doc, HDC dc, int x, int y, double xFactor, double yFactor) {
                // Only the position is recorded for print; the two factors pass through unlogged.
                Calls().push_back("print " + std::to_string(x) + " " + std::to_string(y));
                return OxaFunctions::Exports().print(doc, dc, x, y, xFactor, yFactor);
            };
            return f;
        }();
        return table;
    }
};

// A control of the tests: it keeps its value and records its drawing.
class CTestControl final : public CControl {
public:
    explicit CTestControl(int kind)
        : CControl(kind)
    {
    }
    void SetValue(const QString& v) override { value = v; }
    // The list text the factory made the control with.
    QString listText;
    // The formatted value is kept as given, just like SetValue.
    void SetFormattedValue(const QString& v) override { value = v; }
    // The record's value, as a field takes it: in its format.
    void ShowStoredValue(const QString& v) override
    {
        // Data controls convert the stored text with StoredToInput and a fixed date, so the result
        // does not depend on the day of the run; other controls keep the text as stored.
        const auto* data = dynamic_cast<const CDataControl*>(GetProps());
        value = data ? StoredToInput(*data, v, QDate(2024, 1, 1)) : v;
    }
    QString GetValue() const override { return value; }
    void UpdateVisibility() override { ++visibilityUpdates; }
    void DrawContent(pgdi::DeviceContext&, const QRectF& rect) override { drawn.push_back(rect); }
    std::optional<ControlAccessibleText> AccessibleText() const override
    {
        // Counted so tests can check how often a reader's text is built; the counter is mutable
        // because the method is const.
        ++accessibleTextReads;
        return CControl::AccessibleText();
    }

    QString value;
    mutable int accessibleTextReads = 0;
    int visibilityUpdates = 0;
    std::vector<QRectF> drawn;
};

// Test controls for the given kinds while the object lives.
class CTestKinds {
public:
    CTestKinds(std::initializer_list<int> kinds)
    {
        for (int kind : kinds) {
            m_scopes.push_back(std::make_unique<CScopedControlCreator>(
                kind, [kind](IControlSite&, CControlProps&, const ControlCreation& creation) {
                    auto control = std::make_unique<CTestControl>(kind);
                    control->value = creation.listText;
                    control->listText = creation.listText;
                    return control;
                }));
        }
    }

private:
    std::vector<std::unique_ptr<CScopedControlCreator>> m_scopes;
};

inline CTestControl* FindTestControl(const CPXTView& view, const QString& name)
{
    // Returns the first control with that name, or null when none has it or when the match is not
    // a CTestControl.
    for (const auto& control : view.Controls().GetControls()) {
        if (control->GetName() == name) {
            return dynamic_cast<CTestControl*>(control.get());
        }
    }
    return nullptr;
}

inline std::unique_ptr<CForm> LoadViewForm(IModelHost* host)
{
    QFile file(QStringLiteral(TESS_SOURCE_DIR "/testdata/view-form.xml"));
    // EXPECT_TRUE rather than an assertion, so a missing file marks the test failed and the
    // function goes on with whatever readAll returns.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    auto form = std::make_unique<CForm>(host);
    form->Load(CSchemaObject::kLoadAll,
        pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size()))).DocumentElement(),
        CSchemaObject::kLoadModeForm);
    // Style classes are resolved after Load, once the whole form is present.
    form->GetStyleClassMgr().ResolveAll();
    return form;
}

// The view over the small test form, with an instance of its own.
class ViewOnForm : public ::testing::Test {
protected:
    // Members are built in declaration order: modelHost after sink, which it takes, form after
    // modelHost, whose address it takes, and instance after form, which it is built from.
    ViewOnForm()
        : form(LoadViewForm(&modelHost))
        , instance(form.get(), form->GetFormData())
    {
        document.form = form.get();
        document.instance = &instance;
        // The view is built last, in the body, once document points at the form and the instance.
        view = std::make_unique<CPXTView>(document, frame, sink);
        view->SetFormLanguages(document);
        // A fixed size gives every test the same viewport geometry.
        view->resize(900, 700);
    }
    // The view goes first, while the document, frame and sink it was built over still exist.
    ~ViewOnForm() override { view.reset(); }

    CPage* Page() { return form->GetPage(0); }

    CRecordingMessageSink sink;
    CFakeModelHost modelHost {sink};
    std::unique_ptr<CForm> form;
    CInstance instance;
    CFakeViewDocument document;
    CFakeViewFrame frame;
    std::unique_ptr<CPXTView> view;
};
