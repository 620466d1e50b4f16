// The control base: what every form control shown by the view shares.
//
// A control links its description (CControlProps) with the view that shows
// it, keeps the state drawing needs (scale, border widths, validity,
// tooltip text) and draws the parts that all kinds share: the background,
// the CSS-like borders with mitred corners, and the erase in the segment's
// colour. Rectangles are floating-point view coordinates of the context
// drawn into.
//
// A control reaches the view that shows it only through its control site
// (control_site.h), found through its description's page.
//
// Kinds and where they plug in: the view creates controls through the
// factory table (control_factory.h) by the description's type code. A
// windowless kind (text field, combobox, label, shapes) is painted by the
// view into its back buffer: the view calls DrawContent after the erase,
// with the context and the rectangle, and UpdateChildWindow for the text
// field and combobox. The text control (CTextControl, kind 0, with its
// CFormattedText engine) derives from CControl, overrides SetValue,
// SetFormattedValue, GetValue, UpdateVisibility, HasValue, DrawContent,
// Activate and Accessibility, and registers its creator for type 0 with
// RegisterControlCreator. A window kind (checkbox, button, link, image,
// barcode) returns its QWidget, a child of the view's viewport, from
// GetWindow, with the site's window parent (the viewport) as its parent.
#pragma once

#include "filler/model/control_props.h"
#include "filler/model/placeholders.h"
#include "platform/gdi/device_context.h"

#include <QAccessible>
#include <QHash>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>
#include <vector>

class CControl;
class CStyleClass;
class IControlSite;
class QKeyEvent;
class QWidget;

// The values the "${value:NAME}" placeholders of a control's text are filled
// with (a picture's name, a barcode's data), for one refresh of the page's
// controls. A name takes the value of the page's first text field, combobox
// or checkbox of that name, else that of the element of that name in the
// record shown, whatever page shows it; texts as they were typed, a checkbox
// "1" or "0" wherever its value comes from (the page's box, or a boolean
// element of the record). Each value a text refers to is looked up once,
// however many texts refer to it, and no other is looked at; each is a step
// of the work at hand, weighed by its length. A label takes the values as
// its page shows them (PlaceholderShownValue): a number with its field's
// decimal point and its element's places, a date without the time a typed
// date is stored with.
enum class PlaceholderForm {
    Typed, // as stored and typed (a picture's name, a barcode's data)
    Shown, // as the page shows it (a label)
};
class CPageAndRecordValues {
public:
    // A value longer than `longest` characters is taken as none: its
    // placeholder stays as written.
    explicit CPageAndRecordValues(
        IControlSite& site, qsizetype longest = kMaxExpandedLength, PlaceholderForm form = PlaceholderForm::Typed);
    // The value of that name; nothing when neither a field of the page nor
    // the record holds one, or when it is too long.
    std::optional<QString> Value(QStringView name);
    // The text with its placeholders filled in one walk (a value put in is
    // not expanded again), at most `limit` characters long.
    QString Expand(QStringView text, qsizetype limit);

private:
    IControlSite& m_site;
    qsizetype m_longest;
    PlaceholderForm m_form;
    // The first field of each name, found once, and the first field bound
    // to each element (its number format shows a value as the page does).
    std::optional<QHash<QString, const CControl*>> m_fields;
    QHash<QString, const CControl*> m_boundFields;
    QHash<QString, std::optional<QString>> m_values;
};

// The words of a help text's markup, as a screen reader says them.
QString PlainHelpText(const QString& markup);

// A help text said as a name and a description: its first line names the
// control, the lines after it (a table's rows among them) describe it.
struct HelpTextParts {
    QString firstLine;
    QString rest;
};
HelpTextParts SplitHelpText(const QString& plain);

// Speaks a sentence about controls, made by `sentenceOf` from their name
// and a message: whole where the form is in the person's language, else
// each part in its own (the program's words in the person's language, the
// name in the form's, the message in the form's when `messageOfForm`, else
// in the person's).
void SpeakControlSentence(IControlSite& site, QString (*sentenceOf)(const QString& name, const QString& message),
    const QString& name, const QString& message, bool messageOfForm);

// What a screen reader learns of a control.
struct ControlAccessibility {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString value;
    // What the reader says after the name: the help text the name did not
    // use, or the message of a failed check.
    QString description;
    QAccessible::State state;
};

// The text a screen reader reads of an edited field, with its caret and
// selection (offsets into the text). A line break the field shows is a
// newline character of the text.
struct ControlAccessibleText {
    QString text;
    int caret = 0;
    int selectionStart = 0;
    int selectionEnd = 0;
    // The offsets at which the field's shown lines start, the first at 0;
    // empty when the whole text is one line.
    std::vector<int> lineStarts;
    // The box of each character (one per offset), relative to the top left
    // of the control at the view's zoom; empty when the kind places none.
    std::vector<QRect> boxes;
};

class CControl : public CControlLink {
public:
    explicit CControl(int kind);
    ~CControl() override;
    CControl(const CControl&) = delete;
    CControl& operator=(const CControl&) = delete;

    virtual int GetKind() const { return m_kind; }
    // The description's id; empty without one.
    virtual QString GetName() const;
    // Links the control with its description (the description's back pointer
    // included); false when the description's page is shown by no view.
    // Every kind's Init calls this first.
    virtual bool Init(CControlProps* props);
    virtual void SetValue(const QString& value) = 0;
    virtual void SetFormattedValue(const QString& value) = 0;
    // The row's value changed elsewhere (a script, a calculation): the
    // control shows it. By default as SetFormattedValue.
    virtual void ShowStoredValue(const QString& value) { SetFormattedValue(value); }
    virtual QString GetValue() const = 0;
    // Evaluates the control's own conditions and shows or hides it.
    virtual void UpdateVisibility() = 0;

    // Whether the field holds a value (not empty after trimming blanks).
    virtual bool HasValue() const { return !GetValue().trimmed().isEmpty(); }
    // Windowless kinds: paints the control's content into the rectangle
    // (the erase and the frame already done by the view where its kind asks
    // for them). The base paints nothing.
    virtual void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect);
    // Text field and combobox: shows or hides their editing window.
    virtual void UpdateChildWindow(bool show);
    // Window kinds: the control's widget (a child of the viewport); null for
    // windowless kinds.
    virtual QWidget* GetWindow() const { return nullptr; }
    // The list or calendar open beside the control (a window of its own,
    // which screen readers find among the page's children); null while
    // none is open.
    virtual QWidget* GetPopupWindow() const { return nullptr; }
    // Role, name, value and state for a screen reader (windowless kinds).
    virtual ControlAccessibility Accessibility() const;
    // The message of the control's failed check as words; empty while its
    // value passes.
    QString FailedCheckMessage() const;
    // Tells assistive technology that the control's value changed, that
    // states of it changed (the flags set in `changed`), or that it has the
    // focus (QAccessible::Focus).
    void NotifyAccessibility(QAccessible::Event event, QAccessible::State changed = {}) const;
    // Text kinds: tells assistive technology what changed in the text since
    // it was last told (an insertion, a removal or a replacement at its
    // offset), where the caret stands and what is selected.
    // `now` is the text as a reader gets it when the kind knows it better
    // than its text engine (right after a value was set).
    void NotifyTextChanged(const std::optional<ControlAccessibleText>& now = std::nullopt);
    // The text as it stands is what assistive technology knows (it reads
    // it on focus); no event.
    void RememberToldText();
    // Tells assistive technology that the name or the description changed
    // since it was last told (a caption or a description that shows
    // values); the first call, and any while nobody listens, only
    // remembers them.
    void NotifyNamingChanged() const;
    // Whether this is a field the person cannot change that holds a value
    // (a read-only field a calculation fills).
    bool IsReadOnlyResult() const;
    // Tells assistive technology that the value of such a field changed
    // since it was last told; remembers it as NotifyNamingChanged does. Any
    // other control tells nothing. True when a change was told.
    bool NotifyValueShownChanged() const;
    // The accessible object assistive technology knows a windowless
    // control by (0 before the view's viewport made one). It is the
    // control's own: it goes with the control, so that a control made
    // later where this one stood in memory gets an object of its own.
    QAccessible::Id GetAccessibleId() const { return m_accessibleId; }
    void SetAccessibleId(QAccessible::Id id) const { m_accessibleId = id; }
    // What a condition may change of the control as a reader knows it:
    // captured before the control's conditions are evaluated, then told of
    // what changed (shown or hidden, required or not).
    struct CControlStates {
        bool visible = false;
        bool mandatory = false;
    };
    CControlStates CapturedStates() const;
    void NotifyStatesChanged(const CControlStates& before) const;
    // Tells assistive technology that the control's object goes; called
    // while the control still belongs to its view's page. Nothing for an
    // object nobody was given.
    void NotifyWithdrawn() const;
    // The caption the control carries itself (a check box's title, a
    // button's or link's text); empty by default.
    virtual QString OwnCaption() const { return {}; }
    // The caption of the label that goes with the control on the page:
    // the nearest one on its row before it (after it for a check box), else
    // the nearest one just above it (a caption further up than half the
    // control's height names none); empty when there is none.
    QString OwnLabelCaption() const;
    // The hints a condition shows just under the field (labels with a
    // condition of their own that hang under it), one a line; empty when
    // none is shown.
    QString ShownHintsBelow() const;
    // A label: the field it hangs under as a hint (the nearest input field
    // just above it that it overlaps), or null.
    const CControl* FieldAboveHint() const;
    // Starts editing or the kind's own activation; the base does nothing.
    virtual void Activate();
    // Text kinds: their text, caret and selection for a screen reader, and
    // a selection it sets; nothing for the other kinds.
    virtual std::optional<ControlAccessibleText> AccessibleText() const { return std::nullopt; }
    virtual void SetAccessibleSelection(int start, int end)
    {
        (void)start;
        (void)end;
    }
    // A key for the active control before the view's own handling (the
    // combobox's list keys); true when it was used. The base uses none.
    virtual bool HandleKey(QKeyEvent* event)
    {
        (void)event;
        return false;
    }
    // Windows a kind keeps beside its rectangle (the combobox's opener and
    // list), placed for the view's scroll position.
    virtual void PlaceOwnWindows(QPoint scroll) { (void)scroll; }

    // CControlLink
    bool TakesInput() const override;

    // Whether the point (page pixels) hits an input control that is visible
    // and editable: its rectangle with the right and bottom edges.
    bool HitTest(int x, int y) const;

    CControlProps* GetProps() const { return m_props; }
    CStyleClass* GetStyleClass() const { return m_styleClass; }
    // The site of the view that shows the description's page (null before
    // Init).
    IControlSite* GetSite() const;
    // The description's rectangle in screen pixels of the page.
    QRect GetRect() const;
    double GetRotation() const;

    // The text drawn by the formatted-text engine of the text kinds.
    virtual void SetRichText(const QString& text) { m_richText = text; }
    virtual QString GetText() const { return m_richText; }

    void SetScale(double horizontal, double vertical);
    double GetScaleX() const { return m_scaleX; }
    double GetScaleY() const { return m_scaleY; }
    void SetValid(bool valid) { m_valid = valid ? 1 : 0; }
    bool IsValid() const { return m_valid != 0; }
    void SetRefreshState(int state) { m_refreshState = state; }
    bool NeedsRefresh() const { return m_refreshState != 0; }
    void SetTooltipText(const QString& text) { m_tooltipText = text; }
    const QString& GetTooltipText() const { return m_tooltipText; }
    // The tooltip as the view gives it (`help`, the help text the
    // document's budget admitted, after the note of a mandatory field in
    // `text`); a failed check's message stands in its place until the check
    // passes again, and then the help text alone comes back.
    void SetHelpTooltip(const QString& text, const QString& help)
    {
        m_helpTooltip = text;
        m_helpText = help;
        m_tooltipText = text;
    }
    const QString& GetHelpTooltip() const { return m_helpTooltip; }
    // The help text the view gave the control, without the note of a
    // mandatory field: the tooltip of a field whose check passed.
    const QString& GetHelpText() const { return m_helpText; }
    // The rectangle (view coordinates) of the control's tooltip record;
    // set by the view for windowless kinds.
    void SetTooltipAnchor(const std::optional<QRect>& rect) { m_tooltipAnchor = rect; }
    const std::optional<QRect>& GetTooltipAnchor() const { return m_tooltipAnchor; }

    // Drawn widths of the borders (top, left, bottom, right), as the last
    // DrawBorders left them.
    double GetBorderTop() const { return m_borderTop; }
    double GetBorderLeft() const { return m_borderLeft; }
    double GetBorderBottom() const { return m_borderBottom; }
    double GetBorderRight() const { return m_borderRight; }

    // Shared drawing steps.
    void DrawBackground(pgdi::DeviceContext* dc, const QRectF& rect, bool highQuality, bool erase);
    void EraseBackground(pgdi::DeviceContext* dc, const QRectF& rect);
    void DrawBorders(pgdi::DeviceContext* dc, const QRectF& rect);
    void DrawFrame(pgdi::DeviceContext* dc, const QRectF& rect, bool highQuality);
    void DrawFrameInt(pgdi::DeviceContext* dc, int left, int top, int right, int bottom, bool highQuality);
    // A side's pen; nothing for the styles "none" and "hidden", a colour
    // that paints nothing, or a side of no width.
    std::optional<pgdi::PenD> CreateBorderPen(QString width, const QString& colour, const QString& style) const;

protected:
    // The colour of the background as the rules choose it (nothing: paint
    // nothing).
    std::optional<pgdi::COLORREF> BackgroundColour(const pgdi::DeviceContext& dc, bool erase) const;

private:
    int m_kind;
    CControlProps* m_props = nullptr;
    CStyleClass* m_styleClass = nullptr;
    double m_borderTop = 0.0;
    double m_borderLeft = 0.0;
    double m_borderBottom = 0.0;
    double m_borderRight = 0.0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    int m_valid = 1;
    int m_refreshState = 2;
    QString m_tooltipText;
    QString m_helpTooltip;
    QString m_helpText;
    QString m_richText;
    std::optional<QRect> m_tooltipAnchor;
    // The text and caret assistive technology was last told of; no text
    // before it was told any.
    std::optional<QString> m_toldText;
    int m_toldCaret = -1;
    // The selection a reader knows (start and end offsets; equal without
    // one).
    std::pair<int, int> m_toldSelection {0, 0};
    // The name and description a reader was last told.
    mutable std::optional<std::pair<QString, QString>> m_toldNaming;
    mutable std::optional<QString> m_toldValue;
    mutable QAccessible::Id m_accessibleId = 0;
};
