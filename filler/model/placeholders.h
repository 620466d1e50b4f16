// The one expansion of "${value:NAME}" placeholders: labels, picture names,
// barcode data, defaults and mail texts all fill theirs here.
//
// An expansion is a single walk over the template into a new text: a
// placeholder whose name is known takes its value, and a value put in is
// never looked at again (a value that holds a placeholder shows it as it
// stands, so values that name each other cannot multiply). The result is
// bounded: a value that would make it longer than the limit is not put in
// (its placeholder is then taken as unknown). The walk is a step of the
// thread's piece of work (pclock) weighed by what it copies: once the work
// has passed its limit, the rest of the template is copied as it stands.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The longest text an expansion makes (a million characters).
inline constexpr qsizetype kMaxExpandedLength = qsizetype(1) << 20;

// The value of a placeholder's name; nothing for a name not known.
using PlaceholderValue = std::function<std::optional<QString>(QStringView name)>;

enum class UnknownPlaceholder {
    // Kept as it stands. The placeholder is "${value:" up to the first "}"
    // after it; one not known keeps its "$", so that a placeholder inside
    // it ("${value:a${value:b}") is still found.
    Keep,
    // Removed, with one blank that follows it. Every "${" up to the first
    // "}" after it is a placeholder ("${system:x}" as well).
    Remove,
};

struct ExpandedPlaceholders {
    QString text;
    // The placeholders met whose names are known (put in or not).
    int known = 0;
    // Values left out for the limit, and whether the work's clock ended
    // the walk.
    int cut = 0;
    bool stopped = false;
};

ExpandedPlaceholders ExpandPlaceholders(QStringView text, const PlaceholderValue& valueOf,
    UnknownPlaceholder unknown = UnknownPlaceholder::Keep, qsizetype limit = kMaxExpandedLength);

// The values of a map by name (the map outlives the expansion).
PlaceholderValue PlaceholderValuesOf(const QHash<QString, QString>& values);
