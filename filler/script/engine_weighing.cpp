#include "filler/script/engine_weighing.h"

#include "filler/script/script_engine.h"

#include <js/Array.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/CompileOptions.h>
#include <js/Conversions.h>
#include <js/PropertyAndElement.h>
#include <js/RegExp.h>
#include <js/RegExpFlags.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <js/Symbol.h>
#include <jsapi.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using std::chrono::nanoseconds;

// The weights: the engine's CPU time on the costliest texts of each kind
// measured on a current desktop processor, with about half as much again
// for a margin.
//
// JSON: each array or object opened a block of the engine's memory touched
// for the first time, each character a look.
constexpr nanoseconds kJsonContainerCost {1500};
constexpr nanoseconds kJsonCharCost {20};
// A number from a string of digits: the conversion multiplies a big number
// by ten for each digit, so a run of n digits costs n * n steps (100,000
// digits took 0.42 s, 300,000 took 3.5 s). In picoseconds a digit squared,
// a BigInt's (100,000 digits took 1.06 s) and a number's.
constexpr int64_t kBigIntDigitSquarePs = 150;
constexpr int64_t kNumberDigitSquarePs = 60;
constexpr nanoseconds kNumberCharCost {20};
// Code: each character of the costliest code (a literal of spread empty
// arrays, 4.7 us a character, compiled and run; an array literal of empty
// arrays 1.2 us, classes 1.4 us) compiled and run straight through.
constexpr nanoseconds kScriptCharCost {6000};
// A regular expression's source: each character a look, and each atom that
// stands for a set of characters (".", a class, an escape of a letter) the
// set made: with the flags "i" and "u" together the engine closes the set
// under case folding over all of Unicode (7 ms for a "." and 4.4 ms for a
// "\W" each), with one of them a few hundred microseconds, with neither a
// few.
constexpr nanoseconds kRegExpCharCost {300};
constexpr nanoseconds kRegExpFoldedCharCost {2000};
constexpr nanoseconds kRegExpAtomCost {10'000};
constexpr nanoseconds kRegExpOneFlagAtomCost {400'000};
constexpr nanoseconds kRegExpFoldedAtomCost {10'000'000};

constexpr int64_t kCostCap = std::numeric_limits<int64_t>::max() / 4;

template <typename Char> bool IsDigit(Char c)
{
    return c >= Char('0') && c <= Char('9');
}

// What one look at a text finds: the cost of its runs of digits (a "."
// within a run joins its two halves), and the arrays and objects it opens;
// in a JSON text (`json`) outside its strings, in any other anywhere.
struct TextLook {
    int64_t digitsCostNs = 0;
    int64_t containers = 0;
};

template <typename Char> TextLook LookAt(const Char* chars, size_t length, int64_t squarePs, bool json)
{
    TextLook look;
    uint64_t run = 0;
    bool inString = false;
    const auto endRun = [&] {
        if (run > 0) {
            look.digitsCostNs
                = std::min<int64_t>(kCostCap, look.digitsCostNs + int64_t(run * run / 1000 * uint64_t(squarePs)));
            run = 0;
        }
    };
    for (size_t i = 0; i < length; ++i) {
        const Char c = chars[i];
        if (inString) {
            if (c == Char('\\')) {
                ++i;
            } else if (c == Char('"')) {
                inString = false;
            }
            continue;
        }
        if (IsDigit(c)) {
            ++run;
        } else if (c != Char('.')) {
            endRun();
            inString = json && c == Char('"');
            look.containers += c == Char('[') || c == Char('{');
        }
    }
    endRun();
    return look;
}

template <typename Char> int64_t RegExpAtoms(const Char* chars, size_t length)
{
    int64_t atoms = 0;
    for (size_t i = 0; i < length; ++i) {
        const Char c = chars[i];
        if (c == Char('\\')) {
            if (i + 1 < length) {
                const Char next = chars[++i];
                atoms += (next >= Char('a') && next <= Char('z')) || (next >= Char('A') && next <= Char('Z'));
            }
        } else if (c == Char('.') || c == Char('[')) {
            ++atoms;
        }
    }
    return atoms;
}

int64_t Times(nanoseconds weight, int64_t count)
{
    return count > kCostCap / std::max<int64_t>(weight.count(), 1) ? kCostCap : weight.count() * count;
}

template <typename Char> nanoseconds Cost(EngineText kind, const Char* chars, size_t length, std::u16string_view flags)
{
    const auto count = int64_t(std::min<size_t>(length, size_t(kCostCap)));
    int64_t cost = 0;
    switch (kind) {
    case EngineText::Json: {
        const TextLook look = LookAt(chars, length, kNumberDigitSquarePs, true);
        cost = Times(kJsonContainerCost, look.containers) + Times(kJsonCharCost, count) + look.digitsCostNs;
        break;
    }
    case EngineText::Number:
        cost = Times(kNumberCharCost, count) + LookAt(chars, length, kNumberDigitSquarePs, false).digitsCostNs;
        break;
    case EngineText::BigInt:
        cost = Times(kNumberCharCost, count) + LookAt(chars, length, kBigIntDigitSquarePs, false).digitsCostNs;
        break;
    case EngineText::Script:
        cost = Times(kScriptCharCost, count) + LookAt(chars, length, kBigIntDigitSquarePs, false).digitsCostNs;
        break;
    case EngineText::RegExp: {
        const bool folded = flags.find(u'i') != flags.npos;
        const bool unicode = flags.find(u'u') != flags.npos;
        const nanoseconds atomCost = folded && unicode ? kRegExpFoldedAtomCost
            : folded || unicode                        ? kRegExpOneFlagAtomCost
                                                       : kRegExpAtomCost;
        cost = Times(folded && unicode ? kRegExpFoldedCharCost : kRegExpCharCost, count)
            + Times(atomCost, RegExpAtoms(chars, length));
        break;
    }
    }
    return nanoseconds(std::min(cost, kCostCap));
}

// Whether the engine may take `text` as `kind` within what the armed run
// has left; if not, the run is ended as past its time (and false returned
// with no exception, which no script can catch).
bool WithinRunTime(JSContext* cx, EngineText kind, JSString* text, std::u16string_view flags = {})
{
    JSLinearString* linear = JS_EnsureLinearString(cx, text);
    if (!linear) {
        return false;
    }
    nanoseconds cost {};
    {
        JS::AutoCheckCannotGC noGc;
        const size_t length = JS::GetLinearStringLength(linear);
        cost = JS::LinearStringHasLatin1Chars(linear)
            ? Cost(kind, JS::GetLatin1LinearStringChars(noGc, linear), length, flags)
            : Cost(kind, JS::GetTwoByteLinearStringChars(noGc, linear), length, flags);
    }
    if (cost > CScriptEngine::RunTimeLeft()) {
        CScriptEngine::ExpireRun();
        return false;
    }
    return true;
}

// What a guard hands its arguments on as, and weighs them as.
enum class Guard : int32_t {
    Json, // the text, as a string
    ParseFloat, // the text, as a string
    Number, // the value as a primitive (a number's hint)
    BigInt, // the value as a primitive (a number's hint)
    RegExp, // the pattern and the flags, as strings (a regular expression's own as they are)
};

bool FlagsText(JSContext* cx, JS::HandleValue flags, std::u16string& text)
{
    JS::RootedString string(cx, JS::ToString(cx, flags));
    if (!string || JS_GetStringLength(string) > 64) {
        text = u"iu"; // a text no flag takes: the costliest flags are weighed
        return string != nullptr;
    }
    text.resize(JS_GetStringLength(string));
    return JS_CopyStringChars(cx, mozilla::Range<char16_t>(text.data(), text.size()), string);
}

// A regular expression's arguments (pattern, flags) weighed, and handed on
// as the engine would read them: a regular expression as it is, any other
// pattern and flags as strings.
bool WeighRegExpArguments(JSContext* cx, JS::HandleObject list, uint32_t count)
{
    JS::RootedValue pattern(cx);
    JS::RootedValue flags(cx);
    if (!JS_GetElement(cx, list, 0, &pattern) || !JS_GetElement(cx, list, 1, &flags)) {
        return false;
    }
    JS::RootedString source(cx);
    std::u16string flagText;
    bool isRegExp = false;
    if (pattern.isObject()) {
        JS::RootedObject object(cx, &pattern.toObject());
        if (!JS::ObjectIsRegExp(cx, object, &isRegExp)) {
            return false;
        }
        if (isRegExp) {
            source = JS::GetRegExpSource(cx, object);
            if (!source) {
                return false;
            }
            if (flags.isUndefined()) {
                const JS::RegExpFlags own = JS::GetRegExpFlags(cx, object);
                flagText = std::u16string(own.ignoreCase() ? u"i" : u"") + (own.unicode() ? u"u" : u"");
            }
        }
    }
    if (!isRegExp) {
        if (pattern.isUndefined()) {
            return true; // the empty pattern
        }
        source = JS::ToString(cx, pattern);
        if (!source) {
            return false;
        }
        pattern.setString(source);
        if (count > 0 && !JS_SetElement(cx, list, 0, pattern)) {
            return false;
        }
    }
    if (!flags.isUndefined()) {
        if (!FlagsText(cx, flags, flagText)) {
            return false;
        }
        JSString* flagString = JS_NewUCStringCopyN(cx, flagText.data(), flagText.size());
        if (!flagString) {
            return false;
        }
        flags.setString(flagString);
        if (count > 1 && !JS_SetElement(cx, list, 1, flags)) {
            return false;
        }
    }
    return WithinRunTime(cx, EngineText::RegExp, source, flagText);
}

// weigh(guard, args): weighs a guarded function's arguments (an array the
// guard passes on after), converting them in place as the function would.
bool WeighArguments(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    args.rval().setUndefined();
    if (!args.get(0).isInt32() || !args.get(1).isObject()) {
        return true;
    }
    const auto guard = Guard(args[0].toInt32());
    JS::RootedObject list(cx, &args[1].toObject());
    uint32_t count = 0;
    if (!JS::GetArrayLength(cx, list, &count)) {
        return false;
    }
    if (guard == Guard::RegExp) {
        return WeighRegExpArguments(cx, list, count);
    }
    if (count == 0) {
        return true;
    }
    JS::RootedValue value(cx);
    if (!JS_GetElement(cx, list, 0, &value)) {
        return false;
    }
    EngineText kind = EngineText::Number;
    if (guard == Guard::Json || guard == Guard::ParseFloat) {
        kind = guard == Guard::Json ? EngineText::Json : EngineText::Number;
        JSString* text = JS::ToString(cx, value);
        if (!text) {
            return false;
        }
        value.setString(text);
    } else {
        kind = guard == Guard::BigInt ? EngineText::BigInt : EngineText::Number;
        if (value.isObject()) {
            JS::RootedObject object(cx, &value.toObject());
            if (!JS::ToPrimitive(cx, object, JSTYPE_NUMBER, &value)) {
                return false;
            }
        }
    }
    if (!JS_SetElement(cx, list, 0, value)) {
        return false;
    }
    return !value.isString() || WithinRunTime(cx, kind, value.toString());
}

// Puts a proxy in place of each guarded function, whose call and
// construction weigh the arguments first: the proxy answers for the
// function in every other way (name, length, prototype, statics), and the
// prototypes' "constructor" names it. The properties stay as the engine
// made them: writable, configurable, not enumerable.
constexpr char16_t kGuardsSource[] = uR"((function (weigh) {
    "use strict";
    const apply = Reflect.apply, construct = Reflect.construct, define = Reflect.defineProperty;
    const guard = (f, kind) => new Proxy(f, {
        apply(target, self, args) { weigh(kind, args); return apply(target, self, args); },
        construct(target, args, newTarget) { weigh(kind, args); return construct(target, args, newTarget); },
    });
    const put = (object, name, value) => define(object, name, {value, writable: true, configurable: true});
    put(JSON, "parse", guard(JSON.parse, 0));
    const parseFloatGuard = guard(parseFloat, 1);
    put(globalThis, "parseFloat", parseFloatGuard);
    put(Number, "parseFloat", parseFloatGuard);
    for (const [name, kind] of [["Number", 2], ["BigInt", 3], ["RegExp", 4]]) {
        const original = globalThis[name];
        const guarded = guard(original, kind);
        put(globalThis, name, guarded);
        put(original.prototype, "constructor", guarded);
    }
    put(RegExp.prototype, "compile", guard(RegExp.prototype.compile, 4));
}))";

} // namespace

std::chrono::nanoseconds EngineTextCost(EngineText kind, std::u16string_view text, std::u16string_view flags)
{
    return Cost(kind, text.data(), text.size(), flags);
}

std::chrono::nanoseconds EngineTextCost(EngineText kind, std::string_view latin1, std::u16string_view flags)
{
    return Cost(kind, reinterpret_cast<const unsigned char*>(latin1.data()), latin1.size(), flags);
}

bool GuardEngineParsers(JSContext* cx, JS::HandleObject global)
{
    JS::CompileOptions options(cx);
    options.setFileAndLine("engine guards", 1);
    JS::SourceText<char16_t> source;
    if (!source.init(
            cx, kGuardsSource, std::char_traits<char16_t>::length(kGuardsSource), JS::SourceOwnership::Borrowed)) {
        return false;
    }
    JS::RootedValue installer(cx);
    if (!JS::Evaluate(cx, options, source, &installer)) {
        return false;
    }
    JSFunction* weigh = JS_NewFunction(cx, WeighArguments, 2, 0, "weigh");
    if (!weigh) {
        return false;
    }
    JS::RootedValue weighValue(cx, JS::ObjectValue(*JS_GetFunctionObject(weigh)));
    JS::RootedValue ignored(cx);
    return JS::Call(cx, global, installer, JS::HandleValueArray(weighValue), &ignored);
}

bool EngineMayCompileCode(JSContext* cx, JS::RuntimeCode kind, JS::HandleString code)
{
    return kind != JS::RuntimeCode::JS || !code || WithinRunTime(cx, EngineText::Script, code);
}
