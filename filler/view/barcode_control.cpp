/*
 * Turns a form value into a barcode picture through the barcode library held in m_library. Create
 * only reads settings from the description into members: with flag 1 from the barcode properties
 * and the "barcode.*" style keys, with flag 0 from the image's "barcodeCode", "barcodeAlign",
 * "barcodeData" and "barcodeShowText" parameters. SetValue then runs BuildBarcode, which sets up
 * the library and records in m_created and m_result whether the build worked. Draw paints only a
 * built barcode, and Accessibility, NotDrawnReason and TakeUnheardRefusal turn a failed build into
 * text a screen reader can speak.
 */
#include "filler/view/barcode_control.h"

#include "filler/model/control_kinds.h"
#include "filler/model/data_row.h"
#include "filler/model/model_host.h"
#include "filler/model/page.h"
#include "filler/model/placeholders.h"
#include "filler/model/style_class.h"
#include "filler/view/control_factory.h"
#include "filler/view/control_site.h"
#include "platform/text/codepage.h"
#include "platform/text/number.h"
#include "platform/text/unicode.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// A size text ("8pt", "3mm", ...) as whole points.
int SizeToPoints(const QString& text)
{
    // The number comes from Atof and the unit from the last two characters, so "8pt" gives 8 and
    // "3mm" gives 3 / 25.4 * 72 = 8.50, which is truncated to 8.
    const std::u16string s = text.toStdU16String();
    const double number = ptext::Atof(s);
    const QString unit = text.right(2);
    // Any other ending, "in" among them, counts as inches: "1in" gives 72.
    double points = number * 72.0;
    if (unit == u"pt" || unit == u"px") {
        points = number;
    } else if (unit == u"mm") {
        points = number / 25.4 * 72.0;
    } else if (unit == u"cm") {
        points = number / 2.54 * 72.0;
    }
    // Sizes from the form are clamped.
    return int(std::clamp(points, 0.0, 500.0));
}

// Turns a decimal comma into a point: "2,5" becomes "2.5". The ratio and the text size are stored
// in this form.
QString CommaToPoint(QString text)
{
    return text.replace(u',', u'.');
}

} // namespace

CBarcodeControl::CBarcodeControl()
    : CPaintedControl(kControlBarcode)
{
}

CBarcodeControl::~CBarcodeControl() = default;

bool CBarcodeControl::Create(CControlProps* props, int barcodeFlag)
{
    // If the base part fails, false is returned and none of the barcode settings are touched.
    if (!CControl::Init(props)) {
        return false;
    }
    m_barcodeFlag = barcodeFlag;
    props->SetVisibleState(props->IsVisible() ? 1 : 0);
    CreatePassThroughWindow();
    // Cleared so that a description without a code leaves no symbology from an earlier Create.
    m_symbology.clear();
    const QMap<QString, QString>& m = props->GetStyle();
    if (m_barcodeFlag == 1) {
        const auto* barcode = dynamic_cast<const CBarcodeControlProps*>(props);
        if (barcode) {
            m_symbology = barcode->GetBarcodeCode();
            m_showText = barcode->GetShowText();
            const QString align = barcode->GetBarcodeAlign();
            // An align value that matches none of these leaves m_rotation as it was. Flag 1 maps
            // 90 to code 3 and 270 to code 1.
            if (align.compare(u"0", Qt::CaseInsensitive) == 0) {
                m_rotation = 0;
            } else if (align.compare(u"90", Qt::CaseInsensitive) == 0) {
                m_rotation = 3;
            } else if (align.compare(u"180", Qt::CaseInsensitive) == 0) {
                m_rotation = 2;
            } else if (align.compare(u"270", Qt::CaseInsensitive) == 0) {
                m_rotation = 1;
            }
        }
        const CPage* page = props->GetPage();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            // Without a page this key is skipped. The length is parsed in the page's unit,
            // converted to unit 0, multiplied by 1000 and formatted with no decimals: 0.33 gives
            // "330".
            if (it.key() == u"barcode.module.width" && page) {
                QString text = it.value();
                double value = 0;
                page->ParseLength(text, value, true);
                const double millimetres = page->ConvertUnit(page->GetUnit(), value, 0);
                m_moduleWidth = QString::fromStdString(ptext::FormatFixed(millimetres * 1000.0, 0));
            } else if (it.key() == u"barcode.wide.narrow.ratio") {
                m_ratio = CommaToPoint(it.value());
            } else if (it.key() == u"barcode.textSize") {
                m_textSize = CommaToPoint(it.value());
            } else if (it.key() == u"barcode.text.align") {
                if (it.value() == u"left") {
                    m_textAlignment = 1;
                } else if (it.value() == u"center") {
                    m_textAlignment = 3;
                } else if (it.value() == u"right") {
                    m_textAlignment = 2;
                }
            } else if (it.key() == u"barcode.check.character") {
                // Only the exact text "true" turns the check character on, because this comparison
                // is case-sensitive.
                m_checkCharacter = it.value() == u"true" ? 1 : 0;
            }
        }
    } else {
        // Reset first, so that an unknown "barcodeAlign" value ends as rotation 0. In this branch
        // 90 maps to code 1 and 270 to code 3.
        m_rotation = 0;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            const QString& value = it.value();
            // Parameter names in this branch match whatever their case.
            if (it.key().compare(u"barcodeCode", Qt::CaseInsensitive) == 0) {
                m_symbology = value;
            } else if (it.key().compare(u"barcodeAlign", Qt::CaseInsensitive) == 0) {
                if (value == u"0") {
                    m_rotation = 0;
                } else if (value == u"90") {
                    m_rotation = 1;
                } else if (value == u"180") {
                    m_rotation = 2;
                } else if (value == u"270") {
                    m_rotation = 3;
                }
            } else if (it.key().compare(u"barcodeData", Qt::CaseInsensitive) == 0) {
                m_dataTemplate = value;
            } else if (it.key().compare(u"barcodeShowText", Qt::CaseInsensitive) == 0) {
                m_showText = value.compare(u"true", Qt::CaseInsensitive) == 0 ? 1 : 0;
            }
        }
    }
    return true;
}

int CBarcodeControl::GetSymbologyCode(const QString& name)
{
    return GetBarcodeTypeCode(name.toStdU16String());
}

QString CBarcodeControl::GetValue() const
{
    return QString::fromStdU16String(m_library.GetText());
}

void CBarcodeControl::SetValue(const QString& value)
{
    // The bars carry the value as it was typed.
    const QString text = CDataRow::TypedValue(value);
    // An unchanged value is not built again if the last build worked or the value is empty. An
    // unchanged value whose build failed is built again on each call.
    if (GetValue() == text && (m_created || text.isEmpty())) {
        return;
    }
    BuildBarcode(text, GetSymbologyCode(m_symbology), m_rotation);
    if (IControlSite* site = GetSite()) {
        site->RequestRedraw(4);
    }
}

int CBarcodeControl::BuildBarcode(const QString& text, int type, int rotation)
{
    // The text size is chosen in this order: the style's font-size, then "8pt", and m_textSize
    // overrides both. A text size of "9.5" becomes "9.5pt", which gives 9 points.
    QString size;
    if (const CStyleClass* style = GetStyleClass()) {
        size = style->GetAttributeValue(QStringLiteral("font-size"));
    }
    if (size.isEmpty()) {
        size = QStringLiteral("8pt");
    }
    if (!m_textSize.isEmpty()) {
        size = m_textSize + QStringLiteral("pt");
    }
    m_fontHeight = SizeToPoints(size);

    // The text is stored even when the build later fails, so GetValue returns what was asked for
    // and not what was drawn.
    m_library.SetText(text.toStdU16String());
    pgdi::LOGFONT font;
    font.lfHeight = m_fontHeight;
    font.lfEscapement = 0;
    // The font turns with the bars: rotation code 3 gives 2700.
    font.lfOrientation = rotation * 900;
    font.lfWeight = 400;
    font.lfCharSet = 1;
    font.lfPitchAndFamily = 0x22;
    font.lfFaceName = u"Arial";
    m_library.SetLogFont(font);
    m_library.SetPrintText(m_showText != 0, false);
    m_library.SetBCType(type);
    if (!m_moduleWidth.isEmpty()) {
        m_library.SetModWidth(m_moduleWidth.toStdString());
    } else {
        m_library.SetModWidth({});
    }
    m_library.SetFormat({});
    // The ratio applies only to symbologies whose ratio hint is "1B:2B:1S:2S". A ratio of "2.5" is
    // sent as "1:2.5:1:2.5".
    if (!m_ratio.isEmpty() && CBarcodeLib::GetRatioHint(type) == "1B:2B:1S:2S") {
        m_library.SetRatio(QStringLiteral("1:%1:1:%1").arg(m_ratio).toStdString());
    }
    m_library.SetTextAlignment(m_textAlignment);
    m_library.SetGuardWidth(0);
    // Must-fit is switched off only when both the ratio and the module width are given. Otherwise
    // it is left as the library had it.
    if (!m_ratio.isEmpty() && !m_moduleWidth.isEmpty()) {
        m_library.SetMustFit(false);
    }
    m_library.SetCDMethod(m_checkCharacter ? 1 : 0);
    m_library.SetMirror(false);
    m_library.SetRotation(rotation);
    // Check, CalcCD and Create run in turn, and each runs only while the one before returned 0.
    // The first nonzero result is kept in m_result, and m_created is 1 only when all three
    // returned 0.
    int r = m_library.Check();
    if (r == 0) {
        r = m_library.CalcCD();
    }
    if (r == 0) {
        r = m_library.Create();
    }
    m_created = r == 0 ? 1 : 0;
    m_result = r;
    return r;
}

int CBarcodeControl::Draw(pgdi::DeviceContext& dc, float x, float y, float width, float height)
{
    // With no built barcode the context is left untouched.
    if (!m_created) {
        return 0;
    }
    // The bars are laid out in device pixels, at the device's pixels per inch
    // of the page: the rectangle (page pixels at the view's zoom, in the
    // context's logical units) goes through the context's mapping, so that a
    // back buffer at a pixel ratio and a printer mapping page pixels onto its
    // dots put the barcode exactly where the other controls go.
    pgdi::POINT corners[2] = {{int(std::lround(x)), int(std::lround(y))},
        {int(std::lround(double(x) + width)), int(std::lround(double(y) + height))}};
    // The corners go through the context's mapping. The min/max below keeps left below right and
    // top below bottom even when the mapping flips an axis.
    dc.LPtoDP(corners, 2);
    const pgdi::RECT rect {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
        std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    const IControlSite* site = GetSite();
    const double zoom = site ? site->GetZoom() : 1.0;
    const CPage* page = GetProps() ? GetProps()->GetPage() : nullptr;
    // The screen DPI is 96 without a page and never less than 1.
    const int sd = std::max(1, page ? page->GetHost().GetScreenDpiX() : 96);
    // Device pixels per page pixel at zoom 1.
    const double perX = width > 0 ? double(rect.right - rect.left) / (double(width) / zoom) : zoom;
    const double perY = height > 0 ? double(rect.bottom - rect.top) / (double(height) / zoom) : zoom;
    m_library.SetDPI(int(std::lround(perX * sd)), int(std::lround(perY * sd)));
    // The rectangle is already in device pixels, so drawing uses an identity mapping.
    // RestoreDC(-1) hands the caller back the mapping it had.
    dc.SaveDC();
    dc.SetMapMode(pgdi::MM_TEXT);
    dc.SetWindowOrgEx(0, 0);
    dc.SetViewportOrgEx(0, 0);
    const int result = m_library.Draw(dc, rect);
    dc.RestoreDC(-1);
    return result;
}

void CBarcodeControl::DrawContent(pgdi::DeviceContext& dc, const QRectF& rect)
{
    Draw(dc, float(rect.x()), float(rect.y()), float(rect.width()), float(rect.height()));
}

QString CBarcodeControl::ExpandData(CPageAndRecordValues* values) const
{
    IControlSite* site = GetSite();
    // Without a template, or without a site to fill it from, the template is returned as it
    // stands.
    if (m_dataTemplate.isEmpty() || !site) {
        return m_dataTemplate;
    }
    // Values are built from the site only when the caller gave none. The optional keeps them alive
    // until Expand returns, so the pointer stays valid during the call.
    std::optional<CPageAndRecordValues> own;
    if (values == nullptr) {
        values = &own.emplace(*site);
    }
    return values->Expand(m_dataTemplate, kMaxExpandedLength);
}

ControlAccessibility CBarcodeControl::Accessibility() const
{
    // Starts from the base control's name and description; only the role, the value and the added
    // lines change here.
    ControlAccessibility info = CControl::Accessibility();
    info.role = QAccessible::Graphic;
    info.value = GetValue();
    // A barcode without spoken or help text is named by its kind; what it
    // holds is read after the name (a picture has no value a reader
    // reads).
    if (info.name.isEmpty() && !m_symbology.isEmpty()) {
        info.name = QCoreApplication::translate("CBarcodeControl", "Barcode %1").arg(m_symbology);
    }
    // Only one line is put in front of any existing description: why the barcode is not drawn, or
    // else what it holds.
    if (const QString reason = NotDrawnReason(); !reason.isEmpty()) {
        const QString notDrawn = QCoreApplication::translate("CBarcodeControl", "Not drawn: %1").arg(reason);
        info.description = info.description.isEmpty() ? notDrawn : notDrawn + u'\n' + info.description;
    } else if (!info.value.isEmpty()) {
        const QString holds = QCoreApplication::translate("CBarcodeControl", "Holds: %1").arg(info.value);
        info.description = info.description.isEmpty() ? holds : holds + u'\n' + info.description;
    }
    return info;
}

QString CBarcodeControl::NotDrawnReason() const
{
    const QString value = GetValue();
    // An empty reason means the barcode was built, or there is no value to build.
    if (m_created || value.isEmpty()) {
        return {};
    }
    switch (m_result) {
    case BC_ERROR_CHARACTER: {
        // The first character the code page lacks, or its code where it
        // shows as nothing.
        const std::u16string text = value.toStdU16String();
        // Walks the value one code point at a time, because NextCodePoint moves past a whole
        // surrogate pair. Each code point is encoded alone, and the first one that loses data is
        // named.
        for (size_t at = 0; at < text.size();) {
            const size_t begin = at;
            const char32_t c = ptext::NextCodePoint(text, at);
            bool lossless = true;
            ptext::EncodeCodePage(
                std::u16string_view(text).substr(begin, at - begin), ptext::CodePage::Cp1252, '?', &lossless);
            if (!lossless) {
                // Characters that cannot be printed, and U+FFFD, are shown by their code: 0x1F
                // gives "U+001F".
                const QString shown = QChar::isPrint(c) && c != 0xFFFD
                    ? QString::fromStdU16String(text.substr(begin, at - begin))
                    : QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
                return QCoreApplication::translate("CBarcodeControl", "the character %1 is not in code page 1252")
                    .arg(shown);
            }
        }
        // Used when every code point encodes without loss on its own.
        return QCoreApplication::translate("CBarcodeControl", "a character is not in code page 1252");
    }
    case BC_ERROR_NO_SYMBOL:
        return QCoreApplication::translate("CBarcodeControl", "this kind of barcode is not drawn");
    case BC_ERROR_EMPTY:
        return {};
    default:
        // Any other failure result counts as data the symbology cannot encode.
        return QCoreApplication::translate("CBarcodeControl", "this kind of barcode cannot encode the value");
    }
}

bool CBarcodeControl::TakeUnheardRefusal()
{
    const QString value = GetValue();
    // A value already heard returns false without checking it again.
    if (value == m_heardValue) {
        return false;
    }
    m_heardValue = value;
    // The value counts as heard even when false is returned, so each value is reported at most
    // once until it changes. Unknown symbologies and empty data are not counted, because they are
    // not about what the value holds.
    return !m_created && !value.isEmpty() && m_result != BC_ERROR_NO_SYMBOL && m_result != BC_ERROR_EMPTY;
}

QString CBarcodeControl::NotDrawnSentence(const QString& names, const QString& reason)
{
    return QCoreApplication::translate("CBarcodeControl", "%1 cannot be drawn: %2").arg(names, reason);
}

void RegisterBarcodeControl()
{
    // The factory only stores the flag. The later Init passes it on to Create.
    RegisterControlCreator(kControlBarcode, [](IControlSite&, CControlProps&, const ControlCreation& creation) {
        auto control = std::make_unique<CBarcodeControl>();
        control->SetBarcodeFlag(creation.barcodeFlag);
        return std::unique_ptr<CControl>(std::move(control));
    });
}
