// The text field of a form page (control kind 0; the combobox derives from
// it with kind 6). It has no window: the view draws its edit text with the
// control's formatted-text engine, routes input to the engine while the
// field is active and calls Activate and Commit.
//
// A field keeps three texts: the edit text (drawn and edited, with markup),
// the display text (the edit text in the format's display form) and the
// stored value (plain: numbers with "." as point, dates day-first). Only the
// stored value reaches the data row, at commit, and always the row of the
// field's own document.
#pragma once

#include "filler/model/value_source.h"
#include "filler/view/control.h"
#include "filler/view/formatted_text.h"

#include <QDate>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>

class CDataControl;
class CTextControlHost;
class IControlDocument;
class QScrollBar;

// The clipboard format that carries formatted-text markup beside the plain
// text.
inline constexpr const char* kFormattedTextMime = "application/x-tessilo-formatted-text";

class CTextControl : public CControl {
public:
    explicit CTextControl(int kind = kControlText);
    ~CTextControl() override;

    // CControl
    bool Init(CControlProps* props) override;
    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override;
    // The field shows the record's value through its format, whatever its
    // check says of it, and writes nothing back to the row: only the
    // person's typing or choice does.
    void ShowStoredValue(const QString& value) override;
    QString GetValue() const override { return m_storedValue; }
    void UpdateVisibility() override;
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override;
    ControlAccessibility Accessibility() const override;
    std::optional<ControlAccessibleText> AccessibleText() const override;
    void SetAccessibleSelection(int start, int end) override;
    void Activate() override;
    // Editing goes on in the field after its value was committed: the
    // field stays the one a reader knows focused, so nothing is spoken or
    // told as a new focus.
    void Resume();

    void SetReadOnly(bool readOnly);
    bool IsEditable() const { return m_editable != 0; }
    void SetMandatory(bool mandatory);
    bool IsMandatorySatisfied() const;
    virtual bool Validate(bool showMessages);
    // Whether the last commit showed a failed check in a window: the
    // keyboard goes back to the field when the window closes.
    bool ShowedFailedCheck() const { return m_failedCheckShown; }
    void SetValidState(bool valid);
    void SelectAll();
    bool HasSelection() const;
    bool Undo();
    // Escape: the text the field held when editing began (its stored
    // value) comes back, whatever undo did meanwhile; undo brings back
    // the text it replaced.
    bool Revert();
    void Copy();
    void Cut();
    void Paste();
    void Commit();
    // Writes the stored value into the record; with a source, the record
    // learns where it came from (ValueSource::Typed at a commit of typing),
    // else a value that stays as it was keeps its source.
    void StoreValue(std::optional<ValueSource> source = {});
    void Refresh();
    // Whether the field shows a calculated result that the last calculation
    // of its record left as it was (CDataRow::GetNotRecalculated): it is
    // marked invalid, with its own text, until its calculation runs.
    bool IsNotRecalculated() const;
    // The field's mark follows the record's marks of what was not
    // recalculated: checked again where it shows such a result or is marked,
    // and a change of its state told to readers and redrawn.
    void FollowRecalculatedMark();
    bool NormalizeNumber(QString& message);
    bool CheckDate(QString& message);
    bool TransformString();
    QString Unformat(const QString& display) const;

    // Where the selection starts and where the caret stands (character
    // indexes of the text): a field laid out anew takes them over from the
    // control it replaces.
    struct EditPlace {
        int anchor = 0;
        int caret = 0;
    };
    EditPlace GetEditPlace() const;
    void SetEditPlace(EditPlace place);

    QString GetEditText() const { return m_editText; }
    // Whether the person typed into the field since editing began or the
    // value was last committed: a key, a cut, a paste or an undo that changed
    // the text, also where the text came out as it was ("10" typed over a
    // shown "10"). A key that changes nothing (Delete at the end) is no
    // typing, nor an undo back to the text the field was entered with.
    bool HasTyping() const { return m_keyEdited || m_editText != m_enteredText; }
    // A character typed at the caret (a backspace or delete as well);
    // whether it changed the text.
    bool TypeChar(char32_t code);
    // Lets that typing go, uncommitted (Revert's text, without its noise).
    void DropTyping()
    {
        m_editText = m_enteredText;
        m_text.SetText(m_editText);
        m_keyEdited = false;
    }
    void SetEditText(const QString& text);
    int GetMaxLength() const { return m_maxLength; }
    const QString& GetDisplayText() const { return m_displayText; }
    CFormattedText& Text() { return m_text; }
    const CFormattedText& Text() const { return m_text; }
    // The engine's scroll bar (null before a text needed one).
    QScrollBar* ScrollBar() const { return m_scrollBar; }
    // The field's frame and background, drawn by the engine before the
    // text; whether the engine takes typed text (a label's does not).
    virtual void DrawFrame(pgdi::DeviceContext& dc, const QRectF& rect, bool highQuality);
    virtual bool TakesTextInput() const { return true; }
    // Whether the field has an opener (of a list or a calendar), which
    // stands inside its right end.
    virtual bool HasOpener() const { return false; }

protected:
    CDataControl* Data() const;
    // The document of the field's own view (null before Init).
    IControlDocument* OwnDocument() const;
    QDate Today() const;
    // Closes a list or calendar the field has open, leaving the value as it
    // is; the commit calls it, as editing ends.
    virtual void DropPopup() { }
    void SetValidationTooltip(const QString& text);
    // Tells a reader how the text changed after a value was set.
    void TellReaderText();
    // Lays the edit text out now, as the next paint will.
    void LayOutEditText();
    // What a draw lays out of the edit text: all of it while the field is
    // edited (or its caret or selection reach past `most` characters, or a
    // multi-line text stands in the middle or at the bottom of its box);
    // else its first `most` characters, so that a value of a million letters
    // costs a draw what its box shows.
    QString ShownEditText(qsizetype most) const;
    // How far down the text shows, in page pixels: the box's height, and
    // for a multi-line text as far as it is scrolled.
    double ShownReach() const;
    // The fewest characters a draw lays out of a longer text.
    static constexpr qsizetype kLeastShownText = 256;
    // Tells a reader, by speech and by an alert on the field, that its
    // check failed, with the field's name and the message.
    void AnnounceFailedCheck();
    // The sentence that tells of a failed check, naming the field when it
    // has a name.
    static QString FailedCheckSentence(const QString& name, const QString& message);
    // The sentence that tells that the field's check passes again.
    static QString ValidNowSentence(const QString& name, const QString& message);
    // Speaks a sentence about the field made by sentenceOf from its name and
    // a message: whole where the form is in the person's language, else
    // each part in its own (the program's words in the person's language,
    // the name in the form's, the message in the language of whoever gave
    // it).
    void SpeakSentence(QString (*sentenceOf)(const QString& name, const QString& message), const QString& name,
        const QString& message);
    // The stored value of a display text: the held value while the display
    // is that value's, else the display unformatted.
    QString StoredOf(const QString& display) const;
    // Replaces the whole edit text; the replaced text becomes the undo text.
    void ReplaceEditText(const QString& text);
    // The edit text, the value and the modified flag Escape brings back.
    void RememberEntry();
    // Counts an edit of the person's as typing when it changed the text
    // (`before` is the text before it); whether it did.
    bool TakeEdit(const QString& before);
    // The text is back as the field was entered with it (Escape, an undo):
    // no typing, and the record as changed as it was then.
    void BackAtEntry();

    // What the engine asks of the field, answered by the field (declared
    // before the engine, which borrows it).
    std::unique_ptr<ITextOwner> m_textHost;
    CFormattedText m_text {*m_textHost};
    QString m_displayText;
    QString m_storedValue;
    // The stored value the field holds: a date typed or shown with a
    // two-digit year keeps its century.
    QString m_heldValue;
    QString m_speechText;
    QString m_editText;
    QString m_undoText;
    // The edit text when editing began or the value was last committed,
    // with the field's value and the document's modified flag then: Escape
    // that brings the text back leaves no change behind.
    QString m_enteredText;
    QString m_enteredValue;
    bool m_enteredModified = false;
    // Whether an edit of the person's changed the text since then.
    bool m_keyEdited = false;
    int m_mandatory = 0;
    QString m_validationExpression;
    QString m_validationMessage;
    QString m_validationMethod;
    int m_editable = 1;
    int m_maxLength = 0;
    QScrollBar* m_scrollBar = nullptr;
    // While the field draws: its own changes ask for no further redraw.
    bool m_drawing = false;
    // While the field shows its row's value: the row and the modified flag
    // stay as they are.
    bool m_showingRow = false;
    // The edit text the engine last laid out.
    QString m_laidOutText;
    // Of a long edit text, how many characters filled the box last time
    // (0: not known), for that text and box (its width and reach).
    QString m_shownFrom;
    QSizeF m_shownBox;
    qsizetype m_shownChars = 0;
    // The last commit showed its failed check in a window.
    bool m_failedCheckShown = false;
    // The failed check's message is the form's own (not the program's).
    bool m_failedCheckOfForm = false;

private:
    friend class CTextControlHost;
};

// Registers the text field's creator with the control factory.
void RegisterTextControl();
