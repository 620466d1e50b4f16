// The owner and the fixture of the formatted-text tests: an owner with a
// fixed-width metric (the recording context advances every character by
// half its em) and cell widths for exact layouts, and an engine on it.
#pragma once

#include "filler/view/formatted_text.h"
#include "filler/view/text_test_support.h"
#include "platform/gdi/recording_dc.h"

#include <QMap>

#include <gtest/gtest.h>

namespace texttest {

class FakeOwner : public ITextOwner {
public:
    ControlKind GetTextOwnerKind() const override { return m_kind; }
    bool HasStyleClass() const override { return m_styled; }
    QString StyleAttribute(const QString& name) const override { return m_style.value(name.toLower()); }
    QRectF ControlRect() const override { return m_rect; }
    bool PageLengthToPixels(const QString& text, double& pixels) const override
    {
        pixels = LengthToPixels(text, 96);
        return true;
    }
    pgdi::DeviceContext& MeasuringDC() override { return m_dc; }
    bool TakesTextInput() const override { return true; }
    QString GetEditText() const override { return m_edit; }
    void SetEditText(const QString& text) override { m_edit = text; }
    int GetMaxLength() const override { return m_maxLength; }
    int GetMaxLines() const override { return m_maxLines; }
    bool PutOnClipboard(const QString& plain, const QString& markup) override
    {
        m_clipPlain = plain;
        m_clipMarkup = markup;
        ++m_clipWrites;
        return true;
    }
    QString ClipboardText() const override { return m_clipPlain; }

    ControlKind m_kind = kControlText;
    bool m_styled = true;
    QMap<QString, QString> m_style {{QStringLiteral("font-family"), QStringLiteral("Arial")}};
    QRectF m_rect {0, 0, 200, 40};
    pgdi::RecordingDC m_dc;
    QString m_edit;
    int m_maxLength = 0;
    int m_maxLines = 0;
    QString m_clipPlain;
    QString m_clipMarkup;
    int m_clipWrites = 0;
};

class FormattedTextFixture : public ::testing::Test {
protected:
    // Sets the text as the control's edit text, lays it out and draws it
    // once (numbering the lines).
    void Show(const QString& text)
    {
        m_owner.m_edit = text;
        m_text.SetText(text);
        Draw();
    }
    void Draw()
    {
        // As the view does: the edit text is handed to the engine, which
        // draws it.
        m_text.SetText(m_owner.m_edit);
        pgdi::RecordingDC dc;
        m_text.Draw(dc, m_owner.m_rect.x(), m_owner.m_rect.y(), m_owner.m_rect.width(), m_owner.m_rect.height(), true);
    }
    // Every character 10 pixels wide.
    void FixedCells() { m_owner.m_style[QStringLiteral("font-size")] = QStringLiteral("10pt"); }
    QString Lines()
    {
        QString out;
        for (const CTextLine& line : m_text.GetLayout().Lines()) {
            if (!out.isEmpty()) {
                out += u'|';
            }
            out += m_text.GetModel().PlainText(line.first, line.count);
        }
        return out;
    }
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k) {
            m_text.OnChar(static_cast<unsigned char>(*k));
            Draw();
        }
    }

    FakeOwner m_owner;
    CFormattedText m_text {m_owner};
};

} // namespace texttest
