// The image control (kind 2): a picture that is a member of the form
// package, drawn by the view stretched into the control's rectangle. Its
// source may hold placeholders filled from the page's text fields and
// comboboxes. The picture is decoded in memory from the member (with an
// allocation limit); nothing is written to or deleted from the disk, and
// source names with ".." or a root are refused.
#pragma once

#include "filler/view/painted_control.h"

#include <QImage>

class IControlDocument;

class CImageControl : public CPaintedControl {
public:
    CImageControl()
        : CPaintedControl(kControlImage)
    {
    }

    bool Init(CControlProps* props) override;
    // Loads the member named by the value; an empty value or one naming no
    // member keeps the picture loaded before.
    void SetValue(const QString& value) override;
    void SetFormattedValue(const QString& value) override { SetValue(value); }
    void DrawContent(pgdi::DeviceContext& dc, const QRectF& rect) override { DrawPicture(dc, rect); }

    // Fills the source's placeholders and loads the picture.
    void LoadFromSource();
    // Decodes picture bytes; false (and no picture) when they are no image.
    bool LoadImageFromMemory(const QByteArray& bytes);
    void ReleaseImage();
    bool IsPictureLoaded() const { return m_loaded; }
    const QImage& Picture() const { return m_picture; }
    void DrawPicture(pgdi::DeviceContext& dc, const QRectF& rect) const;

    // The most bytes a decoded picture may take.
    static constexpr int kAllocationLimitMiB = 256;

private:
    QImage m_picture;
    bool m_loaded = false;
};

// Whether a member name from a form stays inside the package: no "..",
// no root, no drive letter.
bool IsSafeMemberName(const QString& name);

// The member of the document's package named by a form's text (trimmed,
// under either separator), or null: none, or an unsafe name.
const QByteArray* FindPictureMember(IControlDocument& document, const QString& name);
// A picture decoded from bytes in memory within the allocation limit (a
// null image when they are none), counted in the picture budget while any
// copy of it lives. A picture that would take the pictures held past the
// budget is decoded as a reduced copy that fits what is left (a line in the
// log says so), or not at all (its placeholder shows) when too little is
// left.
QImage DecodePicture(const QByteArray& bytes);

// The memory budget of the decoded pictures the program holds at once (the
// settings' "Pictures/MaxHeldMiB"; set by the shell at start).
void SetPictureMemoryBudget(qint64 bytes);
struct PictureMemory {
    qint64 budget = 0;
    qint64 held = 0; // decoded pixels of the pictures alive now
    qint64 reduced = 0; // pictures decoded as reduced copies
    qint64 refused = 0; // pictures not decoded for the budget
};
PictureMemory GetPictureMemory();
// Draws the picture stretched into the rectangle (its aspect not kept).
void DrawPictureStretched(pgdi::DeviceContext& dc, const QImage& picture, const QRectF& rect);

// Registers the image control with the control factory.
void RegisterImageControl();
