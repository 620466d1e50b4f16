// libFuzzer target of the formatted-text markup: the bytes (UTF-8) are a
// control's text with paragraph and font runs and breaks; the engine parses
// it, lays it out, draws it on a recording context and writes the markup of
// the whole text back, which must parse again. Built by
// tools/fuzz/run-all.sh only.
#include "filler/view/formatted_text.h"

#include "platform/gdi/recording_dc.h"

#include <QMap>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

class Owner : public ITextOwner {
public:
    ControlKind GetTextOwnerKind() const override { return kControlText; }
    bool HasStyleClass() const override { return true; }
    QString StyleAttribute(const QString& name) const override { return m_style.value(name.toLower()); }
    QRectF ControlRect() const override { return {0, 0, 200, 60}; }
    bool PageLengthToPixels(const QString& text, double& pixels) const override
    {
        pixels = LengthToPixels(text, 96);
        return true;
    }
    pgdi::DeviceContext& MeasuringDC() override { return m_dc; }
    bool TakesTextInput() const override { return true; }
    QString GetEditText() const override { return m_edit; }
    void SetEditText(const QString& text) override { m_edit = text; }

    QMap<QString, QString> m_style {{QStringLiteral("font-family"), QStringLiteral("Arial")}};
    pgdi::RecordingDC m_dc;
    QString m_edit;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    Owner owner;
    owner.m_edit = text;
    CFormattedText engine(owner);
    engine.SetMultiline(true);
    engine.SetText(text);
    pgdi::RecordingDC dc;
    engine.Draw(dc, 0, 0, 200, 60, true);
    const QString markup = engine.GetModel().WriteMarkup(0, engine.GetModel().CharCount(), QString(), true);
    CFormattedText again(owner);
    again.SetText(markup);
    again.Layout();
    return 0;
}
