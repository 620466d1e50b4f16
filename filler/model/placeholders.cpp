#include "filler/model/placeholders.h"

#include "platform/clock/work_clock.h"

#include <algorithm>

namespace {

// Characters copied that weigh one step of the work.
constexpr qsizetype kCharactersPerStep = 1024;

} // namespace

ExpandedPlaceholders ExpandPlaceholders(
    QStringView text, const PlaceholderValue& valueOf, UnknownPlaceholder unknown, qsizetype limit)
{
    static constexpr QStringView kValuePrefix = u"value:";
    ExpandedPlaceholders out;
    QString& result = out.text;
    result.reserve(std::min(text.size(), limit));
    // The template is copied up to `from`; `open` is the "${" looked at and
    // `close` the first "}" after it (kept while it still stands after the
    // next "${").
    qsizetype from = 0;
    qsizetype open = text.indexOf(u"${");
    qsizetype close = -1;
    while (open >= 0) {
        if (close < open + 2) {
            close = text.indexOf(u'}', open + 2);
        }
        if (close < 0) {
            break;
        }
        const qsizetype next = text.indexOf(u"${", open + 2);
        // A name that holds "${" is no name: the placeholder inside it is
        // looked at next.
        const bool nested = next >= 0 && next < close;
        const QStringView inner = text.mid(open + 2, close - open - 2);
        std::optional<QString> value;
        if (!nested && inner.startsWith(kValuePrefix)) {
            value = valueOf(inner.mid(kValuePrefix.size()));
        }
        qsizetype copied = 0;
        if (value) {
            ++out.known;
            if (result.size() + (open - from) + value->size() <= limit) {
                result.append(text.mid(from, open - from));
                result.append(*value);
                copied = open - from + value->size();
                from = close + 1;
            } else {
                ++out.cut;
                value.reset();
            }
        }
        if (!value && unknown == UnknownPlaceholder::Remove) {
            result.append(text.mid(from, open - from));
            copied = open - from;
            from = close + 1 < text.size() && text.at(close + 1) == u' ' ? close + 2 : close + 1;
        }
        // What the walk goes on with: the "${" inside an unknown name kept,
        // else the first one after what was consumed.
        open = next < 0 || next >= from ? next : text.indexOf(u"${", from);
        if (!pclock::WorkStep(std::uint32_t(1 + copied / kCharactersPerStep))) {
            out.stopped = true;
            break;
        }
    }
    result.append(text.mid(from));
    return out;
}

PlaceholderValue PlaceholderValuesOf(const QHash<QString, QString>& values)
{
    return [&values](QStringView name) -> std::optional<QString> {
        const auto value = values.constFind(name.toString());
        return value != values.cend() ? std::optional<QString>(*value) : std::nullopt;
    };
}
