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
// Each alternative ("|") several microseconds more, a little more for each
// the more there are (250,000 of them took 1.4 s, 800,000 took 5.6 s).
constexpr nanoseconds kRegExpCharCost {300};
constexpr nanoseconds kRegExpAlternativeCost {12'000};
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

template <typename Char> bool IsLetter(Char c)
{
    return (c >= Char('a') && c <= Char('z')) || (c >= Char('A') && c <= Char('Z'));
}

template <typename Char> bool IsWordChar(Char c)
{
    return IsLetter(c) || IsDigit(c) || c == Char('_') || c == Char('$') || c > Char(0x7f);
}

template <typename Char> bool IsLineEnd(Char c)
{
    return c == Char('\n') || c == Char('\r') || c == Char(0x2028) || c == Char(0x2029);
}

// What a regular expression's source holds that its compile pays for.
struct PatternLook {
    int64_t chars = 0;
    int64_t atoms = 0; // sets of characters: ".", a class, an escape of a letter
    int64_t alternatives = 0;
};

// Looks at the source from `chars` on; with `literal`, as a literal in code
// does: up to the "/" that ends it (`end` set to it), false when a line ends
// first (no literal).
template <typename Char>
bool LookAtPattern(const Char* chars, size_t length, bool literal, PatternLook& look, size_t& end)
{
    bool inClass = false;
    for (size_t i = 0; i < length; ++i) {
        const Char c = chars[i];
        if (literal && IsLineEnd(c)) {
            end = i;
            return false;
        }
        ++look.chars;
        if (c == Char('\\')) {
            if (i + 1 < length && !(literal && IsLineEnd(chars[i + 1]))) {
                look.atoms += IsLetter(chars[++i]);
                ++look.chars;
            }
        } else if (c == Char('.') || c == Char('[')) {
            ++look.atoms;
            inClass = inClass || c == Char('[');
        } else if (c == Char(']')) {
            inClass = false;
        } else if (c == Char('|')) {
            ++look.alternatives;
        } else if (literal && c == Char('/') && !inClass) {
            --look.chars;
            end = i;
            return true;
        }
    }
    end = length;
    return !literal;
}

int64_t Times(nanoseconds weight, int64_t count)
{
    return count > kCostCap / std::max<int64_t>(weight.count(), 1) ? kCostCap : weight.count() * count;
}

nanoseconds PatternCost(const PatternLook& look, bool folded, bool unicode)
{
    const nanoseconds atomCost = folded && unicode ? kRegExpFoldedAtomCost
        : folded || unicode                        ? kRegExpOneFlagAtomCost
                                                   : kRegExpAtomCost;
    return nanoseconds(std::min(kCostCap,
        Times(folded && unicode ? kRegExpFoldedCharCost : kRegExpCharCost, look.chars) + Times(atomCost, look.atoms)
            + Times(kRegExpAlternativeCost, look.alternatives)));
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
        PatternLook look;
        size_t end = 0;
        LookAtPattern(chars, length, false, look, end);
        return PatternCost(look, flags.find(u'i') != flags.npos, flags.find(u'u') != flags.npos);
    }
    }
    return nanoseconds(std::min(cost, kCostCap));
}

// The costliest regular expression's literal that `code` may hold, each
// compiled in a step of its own (at its first use, and again for text of
// wider characters and when the engine compiles it to machine code): every
// "/" may begin one (a division, a comment, a string's "/" alike), which ends
// at the next "/" outside a class on its line, its flags after it. Code whose
// candidates overlap more than a few times over (classes that never close)
// is weighed as past every bound.
template <typename Char> nanoseconds LiteralsCost(const Char* chars, size_t length)
{
    int64_t looked = 0;
    const int64_t lookBound = int64_t(std::min<size_t>(length, size_t(kCostCap / 8))) * 4 + 4096;
    nanoseconds costliest {};
    for (size_t i = 0; i < length; ++i) {
        if (chars[i] != Char('/')) {
            continue;
        }
        PatternLook look;
        size_t end = 0;
        const bool literal = LookAtPattern(chars + i + 1, length - i - 1, true, look, end);
        looked += int64_t(end) + 1;
        if (looked > lookBound) {
            return nanoseconds(kCostCap);
        }
        if (!literal) {
            continue;
        }
        bool folded = false;
        bool unicode = false;
        for (size_t f = i + 1 + end + 1; f < length && IsLetter(chars[f]); ++f) {
            folded = folded || chars[f] == Char('i');
            unicode = unicode || chars[f] == Char('u');
        }
        costliest = std::max(costliest, PatternCost(look, folded, unicode));
    }
    return costliest;
}

// Whether `code` may make a function, which runs (and may be compiled) in a
// later run than the one that made it: it names a function, a class or an
// arrow, or a ")" opens a block (a method, a getter). The words count
// whole ("classroom" is none); inside a string alike, since a quote may
// stand in a pattern or a comment as well.
template <typename Char> bool MayMakeFunction(const Char* chars, size_t length)
{
    const auto at = [&](size_t i, std::string_view word) {
        if (length - i < word.size()) {
            return false;
        }
        for (size_t k = 0; k < word.size(); ++k) {
            if (chars[i + k] != Char(word[k])) {
                return false;
            }
        }
        return true;
    };
    const auto word = [&](size_t i, std::string_view name) {
        return at(i, name) && (length - i == name.size() || !IsWordChar(chars[i + name.size()]));
    };
    for (size_t i = 0; i < length; ++i) {
        const Char c = chars[i];
        if (c == Char('=') && i + 1 < length && chars[i + 1] == Char('>')) {
            return true;
        }
        if (c == Char(')')) {
            size_t next = i + 1;
            while (next < length && (chars[next] == Char(' ') || chars[next] == Char('\t') || IsLineEnd(chars[next]))) {
                ++next;
            }
            if (next < length && chars[next] == Char('{')) {
                return true;
            }
            i = next - 1;
        } else if ((i == 0 || !IsWordChar(chars[i - 1])) && (word(i, "function") || word(i, "class"))) {
            return true;
        }
    }
    return false;
}

// What the engine's step over `chars` as `kind` costs, and whether it may
// fall in a later run than this one (a regular expression is compiled at
// its first use, and again for wider text and for machine code; a function
// made now runs later), where the run may have little time left.
template <typename Char>
nanoseconds StepCost(EngineText kind, const Char* chars, size_t length, std::u16string_view flags, bool& deferred)
{
    deferred = kind == EngineText::RegExp || (kind == EngineText::Script && MayMakeFunction(chars, length));
    nanoseconds cost = Cost(kind, chars, length, flags);
    if (kind == EngineText::Script && LiteralsCost(chars, length) > kEngineDeferredStepCeiling) {
        cost = nanoseconds(kCostCap);
    }
    return cost;
}

// Whether the engine may take `text` as `kind` within what the armed run
// has left, and, when the step may fall in a later run, within the ceiling
// of such a step; if not, the run is ended as past its time (and false
// returned with no exception, which no script can catch).
bool WithinRunTime(JSContext* cx, EngineText kind, JSString* text, std::u16string_view flags = {})
{
    JSLinearString* linear = JS_EnsureLinearString(cx, text);
    if (!linear) {
        return false;
    }
    nanoseconds cost {};
    bool deferred = false;
    {
        JS::AutoCheckCannotGC noGc;
        const size_t length = JS::GetLinearStringLength(linear);
        cost = JS::LinearStringHasLatin1Chars(linear)
            ? StepCost(kind, JS::GetLatin1LinearStringChars(noGc, linear), length, flags, deferred)
            : StepCost(kind, JS::GetTwoByteLinearStringChars(noGc, linear), length, flags, deferred);
    }
    const nanoseconds left = CScriptEngine::RunTimeLeft();
    if (cost > (deferred ? std::min<nanoseconds>(left, kEngineDeferredStepCeiling) : left)) {
        CScriptEngine::ExpireRun();
        return false;
    }
    return true;
}

// number(value): the value as a number, as a built-in that takes a number
// converts it (a string weighed first).
bool WeighedNumber(JSContext* cx, unsigned argc, JS::Value* vp)
{
    JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
    JS::RootedValue value(cx, args.get(0));
    if (value.isObject()) {
        JS::RootedObject object(cx, &value.toObject());
        if (!JS::ToPrimitive(cx, object, JSTYPE_NUMBER, &value)) {
            return false;
        }
    }
    if (value.isString() && !WithinRunTime(cx, EngineText::Number, value.toString())) {
        return false;
    }
    double number = 0;
    if (!JS::ToNumber(cx, value, &number)) {
        return false;
    }
    args.rval().setNumber(number);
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
//
// The functions that only take numbers (Math's, isNaN, isFinite), called
// far more often, get a plain function of the same name and length instead,
// which hands a number on as it is and converts anything else through
// number() first. String's match, matchAll and search weigh a pattern that
// they would make a regular expression (a string, or an object that is no
// pattern of its own) as RegExp's.
constexpr char16_t kGuardsSource[] = uR"((function (weigh, number) {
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

    const convertAll = (f, values) => {
        for (let i = 0; i < values.length; ++i) {
            if (typeof values[i] !== "number") {
                values[i] = number(values[i]);
            }
        }
        return apply(f, undefined, values);
    };
    const numeric = (object, name, variadic) => {
        const f = object[name];
        const plain = variadic ? {[name](...values) {
            if (values.length === 2 && typeof values[0] === "number" && typeof values[1] === "number") {
                return f(values[0], values[1]);
            }
            return convertAll(f, values);
        }}[name]
            : f.length === 1 ? {[name](x) { return f(typeof x === "number" ? x : number(x)); }}[name]
            : {[name](x, y) {
                return f(typeof x === "number" ? x : number(x), typeof y === "number" ? y : number(y));
            }}[name];
        define(plain, "length", {value: f.length, configurable: true});
        put(object, name, plain);
    };
    for (const name of Reflect.ownKeys(Math)) {
        if (typeof Math[name] === "function" && name !== "random") {
            numeric(Math, name, name === "max" || name === "min" || name === "hypot");
        }
    }
    numeric(globalThis, "isNaN", false);
    numeric(globalThis, "isFinite", false);

    for (const [name, symbol, flags] of [["match", Symbol.match], ["matchAll", Symbol.matchAll, "g"],
                                         ["search", Symbol.search]]) {
        const f = String.prototype[name];
        put(String.prototype, name, {[name](pattern) {
            if (typeof pattern === "string"
                || ((typeof pattern === "object" || typeof pattern === "function") && pattern !== null
                    && pattern[symbol] == null)) {
                const args = [pattern, flags];
                weigh(4, args);
                pattern = args[0];
            }
            return apply(f, this, [pattern]);
        }}[name]);
    }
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

std::chrono::nanoseconds EngineLiteralsCost(std::u16string_view code)
{
    return LiteralsCost(code.data(), code.size());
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
    JSFunction* number = weigh ? JS_NewFunction(cx, WeighedNumber, 1, 0, "number") : nullptr;
    if (!number) {
        return false;
    }
    JS::RootedValueArray<2> natives(cx);
    natives[0].setObject(*JS_GetFunctionObject(weigh));
    natives[1].setObject(*JS_GetFunctionObject(number));
    JS::RootedValue ignored(cx);
    return JS::Call(cx, global, installer, natives, &ignored);
}

bool EngineMayCompileCode(JSContext* cx, JS::RuntimeCode kind, JS::HandleString code)
{
    return kind != JS::RuntimeCode::JS || !code || WithinRunTime(cx, EngineText::Script, code);
}
