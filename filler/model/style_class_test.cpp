/*
 * Tests style classes end to end: loading one from XML, registering classes with a CStyleClassMgr
 * that links each to its base by name, and resolving inherited attributes. Classes are built with
 * MakeClass and read through Value. The manager takes ownership through Register and hands back a
 * raw pointer. Registration resolves a class only against bases already registered, so tests check
 * values before and after ResolveAll. Further cases cover mandatory variants, the cut at
 * kMaxBaseDepth, circles of bases and the budget of copied attributes, with refusals reported once
 * through a fake host.
 */
#include "filler/model/model_host_test_support.h"
#include "filler/model/model_test_support.h"
#include "filler/model/string_table.h"
#include "filler/model/style_class.h"
#include "testing/thread_cpu_time.h"

#include <gtest/gtest.h>

namespace {

// Declares the styles in the order given, so a later pair with the same attribute goes through
// SetDeclaredAttribute again. The result is meant to be moved into Register, which keeps it.
std::unique_ptr<CStyleClass> MakeClass(
    const QString& name, const QString& base, std::initializer_list<std::pair<const char*, const char*>> styles)
{
    auto styleClass = std::make_unique<CStyleClass>();
    styleClass->SetName(name);
    styleClass->SetBaseName(base);
    for (const auto& [attribute, value] : styles) {
        styleClass->SetDeclaredAttribute(QString::fromUtf8(attribute), QString::fromUtf8(value));
    }
    return styleClass;
}

// Reads the resolved value, not the declared one. The first test shows it is empty for a loaded
// class whose declared attributes have not been resolved.
QString Value(const CStyleClass* styleClass, const char* name)
{
    return styleClass->GetAttributeValue(QString::fromUtf8(name));
}

// Two "color" styles are declared, and the test expects the first ("red") to be kept. The comment
// and the other element are passed over without disturbing the later "font-size".
TEST(StyleClass, LoadFromXmlFirstStyleOfANameWins)
{
    const pxml::Document doc = pxml::Document::LoadXml(std::string(
        "<styleclass id=\"Label\" base=\"Base\">\n  <style attribute=\"color\">red</style>\n  <!-- c -->\n"
        "  <style attribute=\"color\">blue</style>\n  <other/>\n  <style attribute=\"font-size\">10pt</style>\n"
        "</styleclass>"));
    CStyleClass styleClass;
    styleClass.Load(CSchemaObject::kLoadAll, doc.DocumentElement(), 1);
    EXPECT_EQ(styleClass.GetName(), QStringLiteral("Label"));
    EXPECT_EQ(styleClass.GetBaseName(), QStringLiteral("Base"));
    EXPECT_EQ(styleClass.FindDeclaredAttribute(QStringLiteral("color"))->GetValue(), QStringLiteral("red"));
    EXPECT_EQ(styleClass.FindDeclaredAttribute(QStringLiteral("font-size"))->GetValue(), QStringLiteral("10pt"));
    EXPECT_EQ(Value(&styleClass, "color"), QString()); // not resolved yet

    CStyleClass namesOnly;
    // With 0x0001 in place of kLoadAll, the test expects the id to be read but no style to be
    // declared.
    namesOnly.Load(0x0001, doc.DocumentElement(), 1);
    EXPECT_EQ(namesOnly.GetName(), QStringLiteral("Label"));
    EXPECT_EQ(namesOnly.FindDeclaredAttribute(QStringLiteral("color")), nullptr);
}

// A is registered before its base exists, so its resolution at registration finds nothing. Only
// ResolveAll, run after B is present, gives A the inherited "10pt".
TEST(StyleClass, BaseRegisteredLaterArrivesWithResolveAll)
{
    CStyleClassMgr manager;
    CStyleClass* a = manager.Register(MakeClass("A", "B", {}), false);
    CStyleClass* b = manager.Register(MakeClass("B", "", {{"font-size", "10pt"}}), false);
    EXPECT_EQ(Value(a, "font-size"), QString());
    EXPECT_EQ(Value(b, "font-size"), QStringLiteral("10pt"));
    manager.ResolveAll();
    EXPECT_EQ(Value(a, "font-size"), QStringLiteral("10pt"));
    EXPECT_EQ(Value(a, "Font-Size"), QStringLiteral("10pt")); // names compare without case
}

// Two lookups disagree on purpose. FindByName ignores case and returns the first "X" registered,
// while a base named "X" resolves to the last one ("last"). The base "Label" does not match the
// registered "label", so E inherits nothing.
TEST(StyleClass, BaseLookupIsCaseSensitiveAndTakesTheLast)
{
    CStyleClassMgr manager;
    CStyleClass* firstX = manager.Register(MakeClass("X", "", {{"color", "first"}}), false);
    manager.Register(MakeClass("X", "", {{"color", "last"}}), false);
    manager.Register(MakeClass("label", "", {{"color", "green"}}), false);
    CStyleClass* derived = manager.Register(MakeClass("D", "X", {}), false);
    CStyleClass* wrongCase = manager.Register(MakeClass("E", "Label", {}), false);
    EXPECT_EQ(manager.FindByName(QStringLiteral("x")), firstX);
    EXPECT_EQ(Value(derived, "color"), QStringLiteral("last"));
    EXPECT_EQ(Value(wrongCase, "color"), QString());
    EXPECT_EQ(manager.FindByName(QStringLiteral("LABEL"))->GetName(), QStringLiteral("label"));
    EXPECT_EQ(manager.FindByName(QStringLiteral("none")), nullptr);
}

// Traced precedence: Leaf's own "12pt" beats Mid's "9pt", and Mid's "grey" beats Root's "black".
// "Arial" reaches Leaf from Root through two links.
TEST(StyleClass, ChainOfBasesAndPrecedence)
{
    CStyleClassMgr manager;
    manager.Register(MakeClass("Root", "", {{"color", "black"}, {"font-family", "Arial"}}), false);
    manager.Register(MakeClass("Mid", "Root", {{"color", "grey"}, {"font-size", "9pt"}}), false);
    CStyleClass* leaf = manager.Register(MakeClass("Leaf", "Mid", {{"font-size", "12pt"}}), false);
    manager.ResolveAll();
    EXPECT_EQ(Value(leaf, "color"), QStringLiteral("grey"));
    EXPECT_EQ(Value(leaf, "font-family"), QStringLiteral("Arial"));
    EXPECT_EQ(Value(leaf, "font-size"), QStringLiteral("12pt"));
    // Resolved order: the base's attributes first, in its order.
    QString name;
    QString value;
    // Three entries, not five: an attribute overridden along the chain is held once. Index 3 is
    // past the end and yields false.
    ASSERT_EQ(leaf->GetAttributeCount(), 3);
    EXPECT_TRUE(leaf->GetAttributeAt(0, name, value));
    EXPECT_EQ(name, QStringLiteral("color"));
    EXPECT_TRUE(leaf->GetAttributeAt(2, name, value));
    EXPECT_EQ(name, QStringLiteral("font-size"));
    EXPECT_FALSE(leaf->GetAttributeAt(3, name, value));
}

// Registering with true turns "F" into "F:mandatory" and draws on the class named ":mandatory".
// Its own "red" beats both the ":mandatory" blue and the base's green. "yellow" comes only from
// ":mandatory", and "8pt" comes from the base B. The plain "F" gets no background.
TEST(StyleClass, MandatoryVariantKeepsTheMandatoryLookAfterResolveAll)
{
    CStyleClassMgr manager;
    manager.Register(MakeClass(":mandatory", "", {{"color", "blue"}, {"background-color", "yellow"}}), false);
    manager.Register(MakeClass("B", "", {{"color", "green"}, {"font-size", "8pt"}}), false);
    CStyleClass* plain = manager.Register(MakeClass("F", "B", {{"color", "red"}}), false);
    CStyleClass* variant = manager.Register(MakeClass("F", "B", {{"color", "red"}}), true);

    auto check = [&](const char* when) {
        EXPECT_EQ(variant->GetName(), QStringLiteral("F:mandatory")) << when;
        EXPECT_EQ(Value(variant, "color"), QStringLiteral("red")) << when;
        EXPECT_EQ(Value(variant, "background-color"), QStringLiteral("yellow")) << when;
        EXPECT_EQ(Value(variant, "font-size"), QStringLiteral("8pt")) << when;
        EXPECT_EQ(plain->GetName(), QStringLiteral("F")) << when;
        EXPECT_EQ(Value(plain, "background-color"), QString()) << when;
    };
    // The same check runs three times to show that repeated ResolveAll calls leave the variant's
    // result unchanged.
    check("after registration");
    manager.ResolveAll();
    check("after ResolveAll");
    manager.ResolveAll();
    check("after a second ResolveAll");
    // FindByName ignores case and finds the variant, not the plain "F", because the suffixed name
    // differs.
    EXPECT_EQ(manager.FindByName(QStringLiteral("F:MANDATORY")), variant);
}

// A class named "mandatory" lends G nothing. A class named "Mandatory", registered before H, lends
// H its "orange".
TEST(StyleClass, OnlyExactMandatoryNamesCount)
{
    CStyleClassMgr manager;
    manager.Register(MakeClass("mandatory", "", {{"color", "blue"}}), false);
    CStyleClass* variant = manager.Register(MakeClass("G", "", {}), true);
    EXPECT_EQ(variant->GetName(), QStringLiteral("G:mandatory"));
    EXPECT_EQ(Value(variant, "color"), QString());

    manager.Register(MakeClass("Mandatory", "", {{"color", "orange"}}), false);
    CStyleClass* second = manager.Register(MakeClass("H", "", {}), true);
    EXPECT_EQ(Value(second, "color"), QStringLiteral("orange"));
}

// SetAttribute on an existing name keeps its slot: "a" stays at index 0 with "3". A new name is
// appended, so "c" lands at index 2 after "b".
TEST(StyleClass, SetAttributeKeepsPlaceAndOwnerLookup)
{
    CStyleClassMgr manager;
    auto owned = MakeClass("", "", {{"a", "1"}, {"b", "2"}});
    auto* props = reinterpret_cast<CControlProps*>(0x1000); // only compared, never used
    owned->SetOwnerControl(props);
    CStyleClass* styleClass = manager.Register(std::move(owned), false);
    styleClass->SetAttribute(QStringLiteral("a"), QStringLiteral("3"));
    styleClass->SetAttribute(QStringLiteral("c"), QStringLiteral("4"));
    QString name;
    QString value;
    styleClass->GetAttributeAt(0, name, value);
    EXPECT_EQ(name + value, QStringLiteral("a3"));
    styleClass->GetAttributeAt(2, name, value);
    EXPECT_EQ(name + value, QStringLiteral("c4"));
    EXPECT_EQ(manager.FindByOwner(props), styleClass);
    // A null owner finds no class, even though the only registered class has an owner.
    EXPECT_EQ(manager.FindByOwner(nullptr), nullptr);
    manager.DeleteAll();
    EXPECT_TRUE(manager.GetClasses().empty());
}

// A chain of classes, each based on the one before, as a form of many
// classes declares them: every class is registered twice (the second as the
// mandatory variant) and then all are resolved again.
void RegisterChain(CStyleClassMgr& manager, int length)
{
    // Class ci is based on c(i-1), and c0 has none. Font sizes cycle through 0pt to 19pt, so they
    // repeat every 20 classes.
    for (int i = 0; i < length; ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        const QString base = i ? QStringLiteral("c%1").arg(i - 1) : QString();
        const QString size = QString::number(i % 20) + QStringLiteral("pt");
        // Each name is registered twice, once plain and once as the mandatory variant, so a chain
        // of length n yields 2n classes.
        for (bool mandatory : {false, true}) {
            auto styleClass = MakeClass(name, base, {});
            styleClass->SetDeclaredAttribute(QStringLiteral("font-size"), size);
            // Only c0 declares a colour, so "red" on a later class proves it was inherited through
            // every link back to c0.
            if (i == 0) {
                styleClass->SetDeclaredAttribute(QStringLiteral("color"), QStringLiteral("red"));
            }
            manager.Register(std::move(styleClass), mandatory);
        }
    }
    manager.ResolveAll();
}

// Three times (kDepth + 1) classes make three cut chains. c(kDepth) still inherits "red". c(kDepth
// + 1) is refused and keeps only its own font size. c(kDepth + 2) is not refused because its base
// c(kDepth + 1) heads a fresh chain. That chain is cut again at c(2 (kDepth + 1)).
TEST(StyleClass, LongChainIsCutAtItsDepthAndToldOnce)
{
    CFakeModelHost host;
    CStyleClassMgr manager;
    manager.SetHost(&host);
    constexpr int kDepth = CStyleClassMgr::kMaxBaseDepth;
    RegisterChain(manager, 3 * (kDepth + 1));
    auto named = [&manager](int i) { return manager.FindLastByExactName(QStringLiteral("c%1").arg(i)); };
    // c0 .. c(kDepth) inherit the colour of c0; the next class is refused its
    // base and starts a chain of its own, which is cut again as deep.
    EXPECT_EQ(Value(named(kDepth), "color"), QStringLiteral("red"));
    EXPECT_FALSE(named(kDepth)->IsBaseRefused());
    EXPECT_TRUE(named(kDepth + 1)->IsBaseRefused());
    EXPECT_EQ(Value(named(kDepth + 1), "color"), QString());
    EXPECT_EQ(Value(named(kDepth + 1), "font-size"), QString::number((kDepth + 1) % 20) + QStringLiteral("pt"));
    EXPECT_FALSE(named(kDepth + 2)->IsBaseRefused());
    EXPECT_TRUE(named(2 * (kDepth + 1))->IsBaseRefused());
    // Several classes are refused, each registered twice, yet the host is expected to show exactly
    // one message. That message names the first refused class and the depth.
    ASSERT_EQ(host.Shown().size(), 1u);
    EXPECT_EQ(host.Shown()[0].stringId, IDS_STYLE_BASE_REFUSED);
    EXPECT_EQ(host.Shown()[0].arguments, QStringList({QStringLiteral("c%1").arg(kDepth + 1), QString::number(kDepth)}));
}

// Forty thousand classes each based on the one before: every base is found
// through the registry's map, not by a walk through all classes (which took
// minutes), and no class holds more than its bounded chain passes on.
TEST(StyleClass, FortyThousandChainedClassesResolveInLinearWork)
{
    const auto before = tesstest::ThreadCpuTime();
    CStyleClassMgr manager;
    RegisterChain(manager, 40000);
    EXPECT_LT(tesstest::ThreadCpuTime() - before, std::chrono::seconds(10));
    // 40000 names registered twice each give 80000 classes.
    EXPECT_EQ(manager.GetClasses().size(), 80000u);
    // The resolved count stays within two attributes per class, so the total bounds work that a
    // full copy of every chain would make quadratic.
    EXPECT_LE(manager.GetResolvedAttributeCount(), qsizetype(80000 * 2));
    // Only the plain class carries the bare name, since the variant's name gets a suffix. The
    // case-ignoring FindByName and the exact lookup must therefore agree.
    EXPECT_EQ(manager.FindByName(QStringLiteral("C39999")), manager.FindLastByExactName(QStringLiteral("c39999")));
}

TEST(StyleClass, CircleOfBasesIsRefused)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> classes; // name, base
        std::vector<bool> refused;
    };
    // In "three with a tail", T points into the circle A, B, C and is not refused; only the
    // members of the circle are. The test expects a class naming itself as its base not to be
    // refused.
    const Case cases[] = {
        {"two", {{"A", "B"}, {"B", "A"}}, {true, true}},
        {"three with a tail", {{"T", "A"}, {"A", "B"}, {"B", "C"}, {"C", "A"}}, {false, true, true, true}},
        {"itself is no base", {{"S", "S"}}, {false}},
        {"plain chain", {{"R", ""}, {"M", "R"}, {"L", "M"}}, {false, false, false}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        CFakeModelHost host;
        CStyleClassMgr manager;
        manager.SetHost(&host);
        std::vector<CStyleClass*> registered;
        for (const auto& [name, base] : test.classes) {
            // Each class declares an attribute named after itself and a "color" equal to its name,
            // so the test can tell its own values from inherited ones.
            registered.push_back(manager.Register(MakeClass(name, base, {{name, "own"}, {"color", name}}), false));
        }
        manager.ResolveAll();
        bool anyRefused = false;
        for (size_t i = 0; i < registered.size(); ++i) {
            EXPECT_EQ(registered[i]->IsBaseRefused(), test.refused[i]) << i;
            anyRefused = anyRefused || test.refused[i];
            // Own attributes always stand.
            EXPECT_EQ(Value(registered[i], "color"), QString::fromUtf8(test.classes[i].first));
        }
        // One message when any class in the case is refused, none otherwise.
        EXPECT_EQ(host.Shown().size(), anyRefused ? 1u : 0u);
    }
}

TEST(StyleClass, ResolvedAttributesPastTheBudgetAreNotCopied)
{
    CFakeModelHost host;
    // The constructor argument sets the budget of resolved attributes held across the manager,
    // here 100.
    CStyleClassMgr manager(100);
    manager.SetHost(&host);
    auto wide = MakeClass("Wide", "", {});
    for (int i = 0; i < 40; ++i) {
        wide->SetDeclaredAttribute(QStringLiteral("a%1").arg(i), QStringLiteral("v"));
    }
    manager.Register(std::move(wide), false);
    CStyleClass* first = manager.Register(MakeClass("D1", "Wide", {{"color", "red"}}), false);
    CStyleClass* second = manager.Register(MakeClass("D2", "Wide", {{"color", "blue"}}), false);
    // D1 gets Wide's 40 plus its own "color", so 41.
    EXPECT_EQ(first->GetAttributeCount(), 41);
    // 40 + 41 held: another 40 would pass 100. The class keeps its own.
    EXPECT_EQ(second->GetAttributeCount(), 1);
    EXPECT_EQ(Value(second, "color"), QStringLiteral("blue"));
    // Held so far: 40 (Wide) + 41 (D1) + 1 (D2) = 82.
    EXPECT_EQ(manager.GetResolvedAttributeCount(), 82);
    manager.ResolveAll();
    EXPECT_LE(manager.GetResolvedAttributeCount(), 100);
    ASSERT_EQ(host.Shown().size(), 1u);
    EXPECT_EQ(host.Shown()[0].stringId, IDS_STYLE_CLASSES_PAST_BUDGET);
}

} // namespace
