// Display formats of data controls: how a string is trimmed and cased, how a
// number is written, which mask a date uses, which texts stand for true and
// false. The model only holds them; the controls format with them.
#pragma once

#include "filler/model/schema_object.h"

#include <QStringList>

#include <memory>

class CPadding : public CSchemaObject {
public:
    CPadding() = default;
    // Reads only with mask bit 0x1: "mode" ("right" 1, "left" 0, any case;
    // other text leaves it) and the element's text as the padding text.
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    int m_present = 0;
    int m_mode = -1; // 1 right, 0 left, -1 none
    QString m_text;
};

class CFormat : public CSchemaObject {
public:
    enum Kind : int { kPlain = -1, kString = 0, kNumber = 1, kDate = 2, kBoolean = 3 };

    CFormat() = default;

    // Builds the format of a "format" element by its "xsi:type" for the
    // layout (1: "string-format" ..., 2: "StringFormat" ...); null for any
    // other type. The format is not loaded yet.
    static std::unique_ptr<CFormat> Create(const pxml::Node& node, int mode);
    // The kind a "format" element's "xsi:type" names in the layout (case
    // sensitive), kPlain for a type the layout does not have; and the type
    // that names a kind in the layout.
    static Kind KindOfType(const QString& type, int mode);
    static QString TypeOfKind(Kind kind, int mode);
    // The children the load of a format of `kind` reads: the base's and the
    // kind's own.
    static QStringList ChildNames(Kind kind);

    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    int GetKind() const { return m_kind; }
    int GetPaddingMode() const { return m_padding.m_mode; }
    QString GetPaddingText() const { return m_padding.m_text; }
    const CPadding& GetPadding() const { return m_padding; }

    int m_kind = kPlain;
    QString m_customFormatter;
    int m_hasCustomFormatter = 0;
    CPadding m_padding;

protected:
    // Bit of the load mask that lets the kinds read their own children.
    static constexpr uint32_t kKindChildrenBit = 0x1000;
};

class CStringFormat : public CFormat {
public:
    enum TrimMode : int { kTrimNone = 0, kTrimLeft = 1, kTrimRight = 2, kTrimBoth = 3 };
    enum CaseConversion : int { kCaseNone = 0, kCaseUpper = 1, kCaseLower = 2 };

    CStringFormat() { m_kind = kString; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    int m_trimMode = kTrimNone;
    int m_caseConversion = kCaseNone;
    int m_trimNull = 1;
    QString m_caseConversionText;
    QString m_trimModeText;
};

class CNumberFormat : public CFormat {
public:
    CNumberFormat();
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    // The grouping separator when grouping is on, else the empty text.
    QString GetGroupingText() const { return m_grouping ? m_groupingSeparator : QString(); }
    int GetGroupingSize() const { return m_groupingSize; }
    QString GetPrefix() const { return m_prefix; }

    QString m_decimalPoint;
    QString m_groupingSeparator;
    QString m_prefix;
    QString m_suffix;
    int m_groupingSize = 0;
    int m_grouping = 0;
};

class CDateFormat : public CFormat {
public:
    CDateFormat() { m_kind = kDate; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    QString m_mask = QStringLiteral("dd.MM.yyyy");
    int m_centuryBorder = 30;
    int m_acceptRelative = 0;
    int m_autoComplete = 1;
    int m_hasCenturyBorder = 1;
};

class CBooleanFormat : public CFormat {
public:
    CBooleanFormat() { m_kind = kBoolean; }
    bool Load(uint32_t mask, const pxml::Node& node, int mode) override;

    QString m_trueText = QStringLiteral("true");
    QString m_falseText = QStringLiteral("false");
};
