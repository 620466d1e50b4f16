// The barcode control (kind 7): a value of the form shown as a barcode,
// built by the barcode library (filler/barcode) and painted by the view
// into its page picture. Made from a barcode description (barcode flag 1,
// its value from the data row) or from an image description with a
// "barcodeCode" parameter (flag 0, its value the "barcodeData" template
// filled from the page's text fields, comboboxes and checkboxes). A build
// that fails draws nothing; its description tells a screen reader why, and
// the view speaks it as the person commits a value that cannot be drawn.
#pragma once

#include "filler/barcode/barcode_lib.h"
#include "filler/view/painted_control.h"

class CBarcodeControl : public CPaintedControl {
public:
    CBarcodeControl();
    ~CBarcodeControl() override;

    // The base part and the settings of the description; builds nothing.
    bool Create(CControlProps* props, int barcodeFlag);
    bool Init(CControlProps* props) override { return Create(props, m_barcodeFlag); }
    void SetBarcodeFlag(int flag) { m_barcodeFlag = flag; }
    int GetBarcodeFlag() const { return m_barcodeFlag; }

    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override { SetValue(value); }
    QString GetValue() const override;
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
    ControlAccessibility Accessibility() const override;

    // Draws the built barcode into (x, y, width, height) of the context's
    // pixels; the library's result, or 0 when nothing was drawn.
    int Draw(pgdi::DeviceContext& dc, float x, float y, float width, float height);
    // The data template with its placeholders filled (CPageAndRecordValues).
    // `values`: those of the refresh of the page's barcodes (null: looked
    // up for this control alone).
    QString ExpandData(CPageAndRecordValues* values = nullptr) const;
    static int GetSymbologyCode(const QString& name);
    int BuildBarcode(const QString& text, int type, int rotation);

    const QString& GetSymbologyName() const { return m_symbology; }
    int GetRotationCode() const { return m_rotation; }
    const QString& GetModuleWidth() const { return m_moduleWidth; }
    const QString& GetRatio() const { return m_ratio; }
    const QString& GetTextSize() const { return m_textSize; }
    int GetTextAlignment() const { return m_textAlignment; }
    bool IsCreated() const { return m_created != 0; }
    // Why the barcode of the value it holds is not drawn, in the person's
    // language; empty while it is drawn or holds no value.
    QString NotDrawnReason() const;
    // A value a reader has not heard of yet that cannot be drawn for what it
    // holds (a character outside code page 1252, data the symbology cannot
    // encode): true once for each such value, which counts as heard from
    // then on.
    bool TakeUnheardRefusal();
    // The value held now counts as heard (the page's values loaded).
    void TakeValueAsHeard() { m_heardValue = GetValue(); }
    // The sentence that tells a reader that barcodes (their names) are not
    // drawn, and why.
    static QString NotDrawnSentence(const QString& names, const QString& reason);
    int GetFontHeight() const { return m_fontHeight; }
    const CBarcodeLib& Library() const { return m_library; }

private:
    int m_barcodeFlag = 1;
    CBarcodeLib m_library;
    QString m_symbology;
    int m_rotation = 0;
    QString m_dataTemplate;
    int m_created = 0;
    int m_result = 0; // of the last build
    QString m_heardValue;
    QString m_moduleWidth;
    QString m_ratio;
    int m_textAlignment = 0;
    int m_showText = 0;
    int m_checkCharacter = 0;
    QString m_textSize;
    int m_fontHeight = 0;
};

// Registers the barcode control with the control factory.
void RegisterBarcodeControl();
