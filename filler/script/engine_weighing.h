// The texts a script hands to the engine's own parsers and converters, each
// weighed before the engine takes it.
//
// The engine parses a JSON text, compiles the code of an eval or a Function,
// converts a string of digits to a number or a BigInt and parses a regular
// expression's source in one step that checks for no interrupt until it
// ends: neither the watchdog nor the memory check can end it before, and a
// text of a few megabytes keeps the window waiting for seconds, or for good
// (a number of twenty million digits costs the time of their square). So each
// such text is weighed first, by one look at its characters, by the cost of
// the costliest text of its length and shape (the weights below are the
// engine's CPU time on the costliest texts measured, with a margin). A text
// whose weight passes what the run has left of its time ends the run then,
// told as a run past its time; any other goes to the engine as before.
//
// The roads: JSON.parse, Number (called and constructed), parseFloat (also
// Number.parseFloat), BigInt, RegExp (called, constructed, and a regular
// expression's compile) go through a guard in their place, which weighs the
// arguments and hands them on converted, so that a script's toString or
// valueOf runs once as before. The functions that take only numbers (Math's,
// isNaN, isFinite) convert what is no number through the same weighing, and
// String's match, matchAll and search weigh a pattern they would make a
// regular expression. eval (direct and indirect) and the Function
// constructors (also those of generators and async functions) reach the
// engine's code check, which weighs their code.
//
// Some of the engine's steps fall in a later run than the one that weighed
// them: a regular expression is compiled at its first use (and again for
// text of wider characters and when it is compiled to machine code), and a
// function made from a text runs when it is called. The later run may have
// little time left, so each such step must also weigh no more than
// kEngineDeferredStepCeiling, the budget of a whole piece of work: the
// script process that runs the scripts is ended when a step keeps it past
// that budget (script_process.h), so the weighing refuses only what could
// never fit, and an honest pattern or table whose costliest reading weighs
// more than a tenth of the budget runs. The regular expressions' literals
// in code (the package's scripts, an eval's or a Function's code) are
// weighed so, each as one step.
//
// What no guard can reach: a string the engine converts to a number inside
// an operator (unary plus, arithmetic, a comparison) or inside a built-in
// that takes other arguments too ("abc".charAt(s), n.toFixed(s)). The
// conversion of a run of n digits costs about n * n * 45 ps (100,000 digits
// took 0.38 s, 140,000 took 0.97 s, 300,000 took 4.3 s): 140,000 digits take
// the whole budget of a piece of work, 47,000 a tenth of it. Nothing of the
// engine's interface reaches that step: it checks for no interrupt, looks up
// nothing a script or the program could put a guard in, and asks for
// memory too seldom for the check of the engine's allocations to end it (14
// blocks in the 3.3 s of 300,000 digits, the largest 512 KiB).
#pragma once

#include "filler/script/script_engine.h"

#include <js/Principals.h>
#include <js/TypeDecls.h>

#include <chrono>
#include <string_view>

enum class EngineText {
    Json, // JSON.parse's text
    Number, // a string made a number (Number, parseFloat)
    BigInt, // a string made a BigInt
    Script, // the code of an eval or a Function
    RegExp, // a regular expression's source (with its flags)
};

// The most CPU time the engine takes over `text` as `kind`; `flags` are a
// regular expression's.
std::chrono::nanoseconds EngineTextCost(
    EngineText kind, std::u16string_view text, std::u16string_view flags = std::u16string_view());
std::chrono::nanoseconds EngineTextCost(
    EngineText kind, std::string_view latin1, std::u16string_view flags = std::u16string_view());

// The most a step of the engine that may fall in a later run may weigh: a
// piece of work's busy budget.
inline constexpr std::chrono::nanoseconds kEngineDeferredStepCeiling = ScriptBudget {}.busy;

// The costliest regular expression's literal that `code` may hold, weighed
// as the engine's compile of it (each "/" taken as the start of one).
std::chrono::nanoseconds EngineLiteralsCost(std::u16string_view code);

// Puts the guards in place of the realm's JSON.parse, Number, parseFloat,
// BigInt and RegExp (whose prototypes' constructor and compile follow), of
// Math's functions, isNaN and isFinite, and of String's match, matchAll and
// search.
// `global` is the realm's global, entered.
bool GuardEngineParsers(JSContext* cx, JS::HandleObject global);

// The engine's code check (a context's security callback): weighs the code
// of an eval or a Function against the armed run's time.
bool EngineMayCompileCode(JSContext* cx, JS::RuntimeCode kind, JS::HandleString code);
