// Helpers of the form model tests: the fixtures in testdata/ and a control
// object that can take the focus.
#pragma once

#include "filler/model/control_props.h"
#include "filler/model/form.h"

#include <QFile>
#include <QString>

#include <memory>
#include <string>

inline pxml::Node LoadFixture(const char* name)
{
    QFile file(QStringLiteral(TESS_SOURCE_DIR "/testdata/") + QString::fromUtf8(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return pxml::Document::LoadXml(std::string_view(bytes.constData(), size_t(bytes.size()))).DocumentElement();
}

inline pxml::Node ParseXml(const std::string& text)
{
    return pxml::Document::LoadXml(text).DocumentElement();
}

// The claim form of the 2.x layout, with the given host (null: the quiet
// one).
inline std::unique_ptr<CForm> LoadClaimForm1(IModelHost* host = nullptr)
{
    auto form = std::make_unique<CForm>(host);
    form->Load(CSchemaObject::kLoadAll, LoadFixture("claim-form-2.5.xml"), CSchemaObject::kLoadModeForm);
    form->GetStyleClassMgr().ResolveAll();
    return form;
}

// The claim form of the form server: form document and layout document.
inline std::unique_ptr<CForm> LoadClaimForm2(IModelHost* host = nullptr)
{
    auto form = std::make_unique<CForm>(host);
    form->Load(CSchemaObject::kLoadAll, LoadFixture("claim-form-3.2.xml"), CSchemaObject::kLoadModeServerForm);
    form->LoadPages(0xFFFF, LoadFixture("claim-layout-3.2.xml"), 2);
    form->GetStyleClassMgr().ResolveAll();
    return form;
}

// The control of that id on any page of the form, or null.
inline CControlProps* Control(const CForm& form, const QString& id)
{
    for (const auto& page : form.GetPages())
        for (const auto& segment : page->GetSegments())
            if (CControlProps* props = segment->GetControlList().FindById(id))
                return props;
    return nullptr;
}

class CFakeControl final : public CControlLink {
public:
    explicit CFakeControl(bool takesInput)
        : m_takesInput(takesInput)
    {
    }
    bool TakesInput() const override { return m_takesInput; }
    bool m_takesInput;
};
