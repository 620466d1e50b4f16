// Pages and segments: a page is a stack of horizontal segments, each with its
// controls, conditions, background colour and layout document.
#pragma once

#include "filler/model/ordered_map.h"
#include "filler/model/schema_object.h"

#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class CCondition;
class CControlLink;
class CControlProps;
class CForm;
class CPage;
class CSegment;
class IModelHost;

// The controls of one segment: in document order, in tab order and by id.
// The list owns them.
class CControlList {
public:
    CControlList();
    virtual ~CControlList();
    CControlList(const CControlList&) = delete;
    CControlList& operator=(const CControlList&) = delete;

    // Takes the props over unless another control already has the same
    // (non-empty) id; then the props stay with the caller and false is returned.
    // Controls without an id are all kept.
    bool Add(const QString& id, std::unique_ptr<CControlProps>& props);
    int GetCount() const { return static_cast<int>(m_documentOrder.size()); }
    // 1-based position in document order; null outside.
    CControlProps* GetByOrder(int n) const;
    CControlProps* FindById(const QString& id) const;
    CControlProps* FindByTabIndex(int index, bool rangeCheck) const;
    int GetNextFreeTabIndex();
    void ResetTabCounter() { m_nextFree = 1; }
    void FixTabIndices();
    void RebuildTabOrder(int mode);
    const std::vector<CControlProps*>& GetDocumentOrder() const { return m_documentOrder; }
    const std::vector<CControlProps*>& GetTabOrder() const { return m_tabOrder; }
    void RemoveAll();

private:
    std::vector<std::unique_ptr<CControlProps>> m_owned;
    std::vector<CControlProps*> m_documentOrder;
    std::vector<CControlProps*> m_tabOrder;
    QMap<QString, CControlProps*> m_byId;
    int m_nextFree = 1;
};

class CSegment : public CSchemaObject {
public:
    // The layout document of a segment.
    class COverlay : public CSchemaObject {
    public:
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        QString m_name;
    };

    // The view's data attached to a segment for its layout document.
    class COverlayData {
    public:
        virtual ~COverlayData() = default;
    };

    explicit CSegment(const pxml::Node& element = pxml::Node());
    ~CSegment() override;

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_id; }
    QString GetIdText() const override { return m_id; }

    const QString& GetId() const { return m_id; }
    const QString& GetType() const { return m_type; }
    const QString& GetDataset() const { return m_dataset; }
    int GetKindCode() const { return m_kindCode; }
    double GetTop() const { return m_top; }
    void SetTop(double top) { m_top = top; }
    double GetHeight() const { return m_height; }
    CPage* GetPage() const { return m_page; }
    void SetPage(CPage* page) { m_page = page; }
    int GetIndex() const { return m_index; }
    void SetIndex(int index) { m_index = index; }
    QString GetBackgroundColor() const { return m_backgroundColor; }
    QString GetOverlayName() const { return m_overlay.m_name; }
    COverlayData* GetOverlayData() const { return m_overlayData.get(); }
    void SetOverlayData(std::unique_ptr<COverlayData> data) { m_overlayData = std::move(data); }
    const QMap<QString, QString>& GetParams() const { return m_params; }

    CControlList& GetControlList() { return m_controls; }
    const CControlList& GetControlList() const { return m_controls; }
    int GetControlCount() const { return m_controls.GetCount(); }
    CControlProps* GetControlByOrder(int index) const { return m_controls.GetByOrder(index + 1); }

    CCondition* GetVisibleCondition() const { return m_visibleCondition.get(); }
    CCondition* GetPrintableCondition() const { return m_printableCondition.get(); }
    CCondition* GetEditableCondition() const { return m_editableCondition.get(); }
    // What the segment's fixed conditions (those without a kind) say; a
    // condition of a kind counts as met, since a segment does not evaluate
    // data. A segment hidden so is not drawn, nor are its controls.
    bool IsVisibleStatic() const;
    bool IsEditableStatic() const;
    // Whether the segment goes on paper and into images: as a control's,
    // a printable condition decides where one is written (with the visible
    // one as well where the form asks both, CForm::PrintAsksVisible), and
    // the visible one where none is.
    bool IsPrintableStatic() const;

    // Pixel rectangle (recomputed top and bottom) at the given resolution; 0
    // means the screen. As with every QRect, y() + height() is the bottom edge.
    QRect GetPixelRect(int dpi = 0);
    QRectF GetBoundsF(int dpi = 0) const;
    // True when the point lies in the rectangle of the last GetPixelRect,
    // edges included.
    bool HitTest(int x, int y) const;

    // Keyboard focus moves in document order across the segments of the page.
    CControlLink* NextControlInTabOrder(CControlProps* current) const;
    CControlLink* PreviousControlInTabOrder(CControlProps* current) const;
    // The control the keyboard enters the segment at: its first one that
    // can take the focus, else the next one on the page.
    CControlLink* FirstControlInTabOrder() const;

private:
    // The first control that can take the focus from the place in document
    // order on, then on through the page (wrapping around).
    CControlLink* ControlInTabOrderFrom(size_t start) const;
    void AddControl(std::unique_ptr<CControlProps> props, bool withOrderIndex);

    int m_kindCode = 1;
    CControlList m_controls;
    std::unique_ptr<COverlayData> m_overlayData;
    int m_index = 0;
    QRect m_pixelRect;
    double m_top = 0.0;
    double m_height = 0.0;
    QString m_backgroundColor = QStringLiteral("white");
    QString m_id;
    QString m_type;
    QString m_dataset;
    CPage* m_page = nullptr;
    std::unique_ptr<CCondition> m_visibleCondition;
    std::unique_ptr<CCondition> m_printableCondition;
    std::unique_ptr<CCondition> m_editableCondition;
    QMap<QString, QString> m_params;
    COverlay m_overlay;
    // Controls the list refused (a second control with the same id); kept so
    // that nothing they point to dangles, never shown.
    std::vector<std::unique_ptr<CControlProps>> m_rejected;
};

class CPage : public CSchemaObject {
public:
    // What the view that shows the page lends the page's controls: the view
    // layer's control site derives from it.
    class CViewSite {
    public:
        virtual ~CViewSite() = default;
        // A control of the page was shown or hidden (what its neighbours
        // are named by may change with it).
        virtual void ControlShownChanged() { }
    };

    explicit CPage(const pxml::Node& element = pxml::Node());
    ~CPage() override;

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_id; }
    QString GetIdText() const override { return m_id; }

    const QString& GetId() const { return m_id; }
    QString GetTitle() const { return m_title; }
    // The page's name for the person: its title, or its id when it has none.
    QString GetTitleOrId() const { return m_title.isEmpty() ? m_id : m_title; }
    const QString& GetType() const { return m_type; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    int GetUnit() const { return m_unit; }
    void SetUnit(int unit);
    int GetPreviousUnit() const { return m_previousUnit; }
    CForm* GetForm() const { return m_form; }
    void SetForm(CForm* form) { m_form = form; }
    // The form's host; QuietModelHost() for a page without form.
    IModelHost& GetHost() const;
    // The site of the view that shows the page; null while no view shows
    // it.
    CViewSite* GetView() const { return m_view; }
    void SetView(CViewSite* view) { m_view = view; }
    int GetPixelHeight() const { return m_pixelHeight; }
    QRect GetPixelSize() const;
    const QMap<QString, QString>& GetParams() const { return m_params; }
    int HasNoPrintableElement() const { return m_noPrintableElement; }

    COrderedMap<CSegment>& GetSegments() { return m_segments; }
    const COrderedMap<CSegment>& GetSegments() const { return m_segments; }
    // The first (or last) control of the page that can take the focus, in
    // page order of the segments and document order within each; none when
    // no control can.
    CControlLink* EndControlInTabOrder(bool last) const;
    int GetSegmentCount() const;
    // Drops the overlay data of every segment (a view reads it again).
    void ReleaseOverlays();
    // 0-based; null when the page has no segments.
    CSegment* GetSegment(int index) const;
    int CountSegments(int kindCode) const;

    bool IsVisible() const;
    int GetVisibleState() const { return m_visibleState; }
    void SetVisibleState(int state) { m_visibleState = state; }
    CCondition* GetVisibleCondition() const { return m_visibleCondition.get(); }
    CCondition* GetPrintableCondition() const { return m_printableCondition.get(); }
    // Whether the page is printed, as the view's condition pass left it.
    int GetPrintableState() const { return m_printableState; }
    void SetPrintableState(int state) { m_printableState = state; }

    // Page units to pixels and back at the given resolution (0: the screen's,
    // from the host).
    double ToPixels(double length, int dpi = 0) const;
    int ToPixelsInt(double length, int dpi = 0) const;
    double FromPixels(double pixels, int dpi = 0) const;
    double ConvertUnit(int fromUnit, double value, int toUnit) const;
    // Reads a length with a unit suffix into page units; see ParsePageLength.
    bool ParseLength(QString& text, double& value, bool makePositive) const;

private:
    // The resolution given, or the screen's when it is 0 or less.
    int ResolutionOr(int dpi) const;
    void AddSegment(std::unique_ptr<CSegment> segment);
    void LoadSegment(const pxml::Node& element, uint32_t flags, int mode, double& runningTop);
    static int UnitFromText(const QString& text, int fallback);

    int m_noPrintableElement = 1;
    QString m_id;
    QString m_title;
    QString m_type = QStringLiteral("fixed");
    double m_width = 210.0;
    double m_height = 297.0;
    CViewSite* m_view = nullptr;
    int m_unit = 0;
    int m_previousUnit = 0;
    int m_pixelHeight = 0;
    CForm* m_form = nullptr;
    COrderedMap<CSegment> m_segments;
    std::unique_ptr<CCondition> m_visibleCondition;
    int m_visibleState = 1;
    std::unique_ptr<CCondition> m_printableCondition;
    int m_printableState = 1;
    QMap<QString, QString> m_params;
};
