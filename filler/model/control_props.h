// Control properties: what the form description says about one control.
//
// CControlProps is the base of one class per control kind (control_kinds.h):
// identity, kind, geometry in page units, tab index, style class and own
// style, parameters, action parameters, event handlers, help, the visible and
// printable conditions and the date-picker options. The view creates one
// control object per props object and links the two.
#pragma once

#include "filler/model/schema_object.h"

#include <QMap>
#include <QRect>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

class CCondition;
class CControlLink;
class CForm;
class CHelp;
class CPage;
class CSegment;
class CStyleClass;

// Control kinds by type code.
enum ControlKind : int {
    kControlNone = -1,
    kControlText = 0,
    kControlCheckbox = 1,
    kControlImage = 2,
    kControlLink = 3,
    kControlLabel = 4,
    kControlButton = 5,
    kControlCombobox = 6, // the view's kind; also the type code of tables
    kControlBarcode = 7,
    kControlLine = 8,
    kControlBox = 9,
    kControlOval = 10,
    kControlPolygon = 11,
};

// The type code of an "xsi:type" value; kControlNone when it names no kind.
int ControlKindFromTypeName(const QString& typeName);

// What the model asks of the control object that the view created for a
// props object. The view's control class implements it.
class CControlLink {
public:
    virtual ~CControlLink() = default;
    // True when the control accepts keyboard input (text fields, checkboxes,
    // comboboxes); the tab moves use it.
    virtual bool TakesInput() const = 0;
};

class CControlProps : public CSchemaObject {
public:
    // name -> value of the "param" or "action-param" children.
    class CControlParam : public CSchemaObject {
    public:
        explicit CControlParam(const QString& elementName)
            : m_elementName(elementName)
        {
        }
        bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
        QMap<QString, QString> m_map;

    private:
        QString m_elementName;
    };
    using CActionParam = CControlParam;

    struct CDatePickerOptions {
        CControlProps* props = nullptr;
        int enabled = 0;
        int hours24 = 1;
        int singleClick = 1;
        int showOther = 1;
        int showTime = 0;
        int weekNumbers = 1;
        QString alignSecond = QStringLiteral("c"); // second letter of "datePicker.align"
        QString alignFirst = QStringLiteral("c"); // first letter
        QString firstDay = QStringLiteral("0");
        QString rangeFrom;
        QString rangeTo;
        QString type = QStringLiteral("renderOpener");
    };

    explicit CControlProps(const pxml::Node& node = pxml::Node());
    ~CControlProps() override;

    // Builds the props of the kind the element names, not yet loaded; null for
    // a kind the layout does not show.
    static std::unique_ptr<CControlProps> Create(const pxml::Node& element, int mode);
    // Builds the props of a control kind: the input, label, link and image
    // kinds, and with `withShapes` also lines, boxes, ovals, polygons and
    // barcodes; null for any other kind.
    static std::unique_ptr<CControlProps> CreateOfKind(int kind, bool withShapes);

    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetNameText() const override { return m_id; }

    // Identity and kind.
    const QString& GetId() const { return m_id; }
    int GetType() const { return m_type; }
    virtual bool HoldsData() const;
    CControlLink* GetControl() const { return m_control; }
    void SetControl(CControlLink* control) { m_control = control; }
    CSegment* GetSegment() const { return m_segment; }
    void SetSegment(CSegment* segment) { m_segment = segment; }
    CPage* GetPage() const;
    CForm* GetForm() const;
    int GetUnit() const { return m_unit; }
    void SetUnit(int unit) { m_unit = unit; }
    void SetTable(int flag, const QString& tableId);
    int IsInTable() const { return m_tableFlag; }
    const QString& GetTableId() const { return m_tableId; }

    // Geometry in page units (y from the top of the page).
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    double GetAngle() const { return m_angle; }
    double GetRelativeY() const { return m_relativeY; }
    void SetRelativeY(double value) { m_relativeY = value; }
    // In pixels at the given resolution; 0 means the screen. As with every
    // QRect, x() + width() and y() + height() are the right and bottom edges.
    QRect GetRect(int dpi = 0) const;
    QRectF GetRectF(int dpi = 0) const;
    void SetX(double value);
    void SetY(double value);
    void SetWidth(double value);
    void SetHeight(double value);
    void SetRectPixels(int left, int top, int right, int bottom);
    int GetTabIndex() const { return m_tabIndex; }
    void SetTabIndex(int index) { m_tabIndex = index; }
    int GetOrderIndex() const { return m_orderIndex; }
    void SetOrderIndex(int index) { m_orderIndex = index; }

    // Style and parameters.
    const QMap<QString, QString>& GetStyle() const { return m_params.m_map; }
    QString GetParamValue(const QString& name) const;
    const QMap<QString, QString>& GetActionParams() const { return m_actionParams.m_map; }
    const QMap<QString, QString>& GetEventHandlers() const { return m_eventHandlers; }
    QString GetTooltipText() const;
    const CHelp& GetHelp() const { return *m_help; }
    const QString& GetStyleClassName() const { return m_styleClassName; }
    void SetStyleClassName(const QString& name) { m_styleClassName = name; }
    const QString& GetDeclaredStyleClassName() const { return m_declaredStyleClassName; }
    // The style class that applies: the control's own style, else the class of
    // its class name, else an empty class made for this control once and kept.
    CStyleClass* GetStyleClass();

    // Visibility and state kept by the view and the controls.
    bool IsVisible() const;
    int GetVisibleState() const { return m_visibleState; }
    // The view that shows the page hears when the control is shown or
    // hidden by it.
    void SetVisibleState(int state);
    int GetEditableState() const { return m_editableState; }
    void SetEditableState(int state) { m_editableState = state; }
    CCondition* GetVisibleCondition() const { return m_visibleCondition.get(); }
    CCondition* GetPrintableCondition() const { return m_printableCondition.get(); }
    int HasNoPrintableElement() const { return m_noPrintableElement; }
    // Evaluates conditions through the given function (the view's condition
    // evaluation); without one the control counts as printable.
    using ConditionEvaluator = std::function<bool(CCondition*)>;
    bool IsPrintable(const ConditionEvaluator& evaluate = {}) const;

    const CDatePickerOptions& GetDatePickerOptions() const { return m_datePicker; }
    static void ParseDatePickerOptions(CDatePickerOptions& record, const CControlProps& props);

    // Screen pixels of a border width text ("2px", "thin", "none" ...).
    static int BorderWidthToPixels(const QString& text);

protected:
    QString m_id;
    QString m_styleClassName;
    QString m_declaredStyleClassName;
    double m_height = 0.0;
    double m_width = 0.0;
    double m_y = 0.0;
    double m_x = 0.0;
    double m_angle = 0.0;
    int m_orderIndex = -1;
    int m_tabIndex = 0;
    int m_tableFlag = 0;
    int m_type = kControlNone;
    QString m_tableId;
    double m_relativeY = 0.0;
    int m_unit = 0;
    CSegment* m_segment = nullptr;
    CControlLink* m_control = nullptr;
    std::unique_ptr<CHelp> m_help;
    QMap<QString, QString> m_eventHandlers;
    std::unique_ptr<CCondition> m_visibleCondition;
    int m_visibleState = 1;
    std::unique_ptr<CCondition> m_printableCondition;
    int m_noPrintableElement = 1;
    int m_editableState = 1;
    CControlParam m_params {QStringLiteral("param")};
    CActionParam m_actionParams {QStringLiteral("action-param")};
    CDatePickerOptions m_datePicker;
    // The empty class made when no class applies; registered once.
    CStyleClass* m_fallbackStyleClass = nullptr;
};
