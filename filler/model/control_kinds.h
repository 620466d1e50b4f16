// The control kinds: one props class per kind of control, the base of the
// controls bound to data, and the records several kinds share.
#pragma once

#include "filler/model/control_props.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CBinding;
class CCondition;
class CFormat;
class CSelect;

class CRegExp : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString m_expression;
    QString m_errorMessage;
    QString m_method = QStringLiteral("contains");
};

class CValidation : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    int m_onLoad = 1;
    int m_onChange = 1;
    int m_hasCustomValidator = 0;
    QString m_customValidator;
    CRegExp m_regExp;
};

class CControlLocation : public CSchemaObject {
public:
    CControlLocation() = default;
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    double GetX() const { return m_x; }
    double GetY() const { return m_y; }
    double GetWidth() const { return m_width; }
    double GetHeight() const { return m_height; }
    double GetAngle() const { return m_angle; }
    int GetZOrder() const { return m_zOrder; }

private:
    double m_x = 0.0;
    double m_y = 0.0;
    double m_width = 0.0;
    double m_height = 0.0;
    double m_angle = 0.0;
    int m_zOrder = 1;
};

class CHelp : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // What Load reads of a "help" element in the layout `mode`: a 2.x form
    // the attributes "tooltip" and "link" (and the element's text), a 3.x
    // form the "tooltip" children.
    static QStringList ChildNames(int mode);
    static QStringList AttributeNames(int mode);
    QString m_tooltip;
    QString m_link;
    QString m_helpText;
};

class CBoxFrames : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    double m_left = 0.0;
    double m_top = 0.0;
    double m_right = 0.0;
    double m_bottom = 0.0;
};

class CBoxCorners : public CSchemaObject {
public:
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    double m_bottomRight = 0.0;
    double m_bottomLeft = 0.0;
    double m_topLeft = 0.0;
    double m_topRight = 0.0;
};

// The children and the attributes of a control element of `kind` that its
// props read in the layout `mode` (CControlProps::Load, CDataControl::Load
// and the kind's own Load): what the form check names as not read.
QStringList ControlChildNames(int kind, int mode);
QStringList ControlAttributeNames(int kind, int mode);
// The attributes of a control of `kind` read as flags: "true" sets them,
// "false" clears them, and any other text leaves them off.
QStringList ControlFlagAttributeNames(int kind);

// Base of the controls bound to data: text, checkbox, barcode.
class CDataControl : public CControlProps {
public:
    CDataControl();
    ~CDataControl() override;
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;

    CCondition* GetEditableCondition() const { return m_editableCondition.get(); }
    CCondition* GetMandatoryCondition() const { return m_mandatoryCondition.get(); }
    bool IsEditable() const;
    bool IsMandatory() const;
    void SetMandatory(int flag) { m_mandatoryFlag = flag; }
    void SetEditableFlag(int flag) { m_editableFlag = flag; }
    int GetNotifyOnChange() const { return m_notifyOnChange; }
    CFormat* GetFormat() const { return m_format.get(); }
    CSelect& GetSelect() { return *m_select; }
    const CSelect& GetSelect() const { return *m_select; }
    CBinding& GetBinding() { return *m_binding; }
    const CBinding& GetBinding() const { return *m_binding; }
    // The name of the element the control is bound to (empty when unbound).
    QString GetBoundElementName() const;
    const CValidation& GetValidation() const { return m_validation; }
    QString GetValidationExpression() const { return m_validation.m_regExp.m_expression; }
    QString GetValidationMessage() const { return m_validation.m_regExp.m_errorMessage; }
    QString GetValidationMethod() const { return m_validation.m_regExp.m_method; }

protected:
    std::unique_ptr<CCondition> m_editableCondition;
    std::unique_ptr<CCondition> m_mandatoryCondition;
    int m_notifyOnChange = 0;
    std::unique_ptr<CFormat> m_format;
    CValidation m_validation;
    std::unique_ptr<CSelect> m_select;
    int m_mandatoryFlag = 0;
    int m_editableFlag = 1;
    std::unique_ptr<CBinding> m_binding;
};

class CTextControlProps : public CDataControl {
public:
    CTextControlProps() { m_type = kControlText; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    bool IsMultiline() const { return m_multiline != 0; }
    bool IsPassword() const { return m_password != 0; }
    int GetMaxLines() const { return m_maxLines; }
    // The validity of the field's current value, kept by the text control.
    int GetValid() const { return m_valid; }
    void SetValid(int valid) { m_valid = valid; }

private:
    int m_multiline = 0;
    int m_password = 0;
    int m_maxLines = 0;
    int m_valid = 1;
};

class CCheckboxControlProps : public CDataControl {
public:
    CCheckboxControlProps() { m_type = kControlCheckbox; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // The box's own caption: not drawn, but it names the box for a screen
    // reader when nothing else does.
    QString GetTitle() const { return m_title; }

private:
    QString m_title;
};

class CBarcodeControlProps : public CDataControl {
public:
    CBarcodeControlProps() { m_type = kControlBarcode; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    bool HoldsData() const override { return m_loaded != 0; }
    QString GetBarcodeCode() const { return m_code; }
    QString GetBarcodeAlign() const { return m_align; }
    int GetShowText() const { return m_showText; }
    // The barcode library's name of a symbology name of the form.
    static QString MapSymbologyName(const QString& formName);
    // The symbology names a form writes in "code" ("Barcode128",
    // "BarcodeQR"...), in the order of the table; any other name is drawn as
    // a Code 128.
    static QStringList KnownCodes();

private:
    int m_loaded = 0;
    QString m_align;
    QString m_code;
    int m_showText = 0;
};

class CButtonControlProps : public CControlProps {
public:
    CButtonControlProps() { m_type = kControlButton; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetTitle() const { return m_title; }
    QString GetAction() const { return m_action; }

private:
    QString m_title;
    QString m_action;
};

class CLabelControlProps : public CControlProps {
public:
    CLabelControlProps() { m_type = kControlLabel; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    virtual QString GetTitle() const { return m_title; }
    int HasReferences() const { return m_references; }

protected:
    QString m_title;
    int m_references = 0;
};

class CLinkControlProps : public CControlProps {
public:
    CLinkControlProps() { m_type = kControlLink; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString GetTitle() const { return m_title; }
    QString GetHref() const { return m_href; }

private:
    QString m_title;
    QString m_href;
};

class CImageControlProps : public CControlProps {
public:
    CImageControlProps() { m_type = kControlImage; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // For an image the title is its href, as the label controls ask for it.
    QString GetTitle() const { return m_href; }
    QString GetHref() const { return m_href; }

private:
    QString m_href;
};

class CLineControlProps : public CControlProps {
public:
    CLineControlProps() { m_type = kControlLine; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    double m_lineWidth = 0.0;
    int m_dashed = 0;
    double m_dashSize = 0.0;
    double m_gapSize = 0.0;
    double m_startArrowAngle = 0.0;
    double m_startArrowSize = 0.0;
    double m_endArrowAngle = 0.0;
    double m_endArrowSize = 0.0;
    QString m_lineColor = QStringLiteral("RGB(0,0,0)");
};

class CBoxControlProps : public CControlProps {
public:
    CBoxControlProps() { m_type = kControlBox; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    QString m_lineColor = QStringLiteral("RGB(0,0,0)");
    QString m_fillColor = QStringLiteral("transparent");
    CBoxFrames m_frame;
    CBoxCorners m_corners;
};

class COvalControlProps : public CControlProps {
public:
    COvalControlProps() { m_type = kControlOval; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    double m_lineWidth = 0.0;
    QString m_lineColor = QStringLiteral("RGB(0,0,0)");
    QString m_fillColor = QStringLiteral("transparent");
};

class CPolygonControlProps : public CControlProps {
public:
    CPolygonControlProps() { m_type = kControlPolygon; }
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    void ReadPoints(const pxml::Node& node);
    double m_lineWidth = 0.0;
    QString m_lineColor = QStringLiteral("RGB(0,0,0)");
    QString m_fillColor = QStringLiteral("transparent");
    std::vector<QPointF> m_points;
};

class CTableControlProps : public CControlProps {
public:
    explicit CTableControlProps(const pxml::Node& node = pxml::Node());
    ~CTableControlProps() override;
    bool Load(uint32_t flags, const pxml::Node& node, int mode) override;
    // The inner controls in document order. The table owns them until the
    // segment takes them into its control list (OwnedControls); a control the
    // segment refuses stays with the table.
    const std::vector<CControlProps*>& GetControls() const { return m_order; }
    std::vector<std::unique_ptr<CControlProps>>& OwnedControls() { return m_owned; }
    const QString& GetOrientation() const { return m_orientation; }
    const QString& GetDataset() const { return m_dataset; }
    int GetLines() const { return m_lines; }

private:
    QString m_orientation;
    QString m_dataset;
    int m_lines = 1;
    std::vector<CControlProps*> m_order;
    std::vector<std::unique_ptr<CControlProps>> m_owned;
};
