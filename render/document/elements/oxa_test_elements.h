// Small elements of the tests' own that stand in for the drawable kinds:
// a shape that calls one driver operation per cell, a group and a label
// that bracket their children, a text item, and an element that resolves a
// linked file while it is prepared.
#pragma once

#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/elements/oxa_text.h"

#include <memory>
#include <string>
#include <vector>

namespace oxatest {

// A line or box: DrawLine or DrawBox in each cell.
class TestShape : public OxaGraphic {
public:
    explicit TestShape(bool box = false, double x = 0, double y = 0, double w = 0, double h = 0)
        : m_box(box)
    {
        SetPosition(OxaPoint(x, y));
        SetSize(OxaUnit(w), OxaUnit(h));
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestShape>(*this); }
    void Repeat(int32_t xCount, int32_t yCount, double xDistance, double yDistance)
    {
        OxaRepetition repetition;
        repetition.xCount = xCount;
        repetition.yCount = yCount;
        repetition.xDistance = OxaUnit(xDistance);
        repetition.yDistance = OxaUnit(yDistance);
        SetRepetition(repetition);
    }

protected:
    void RenderCell(OxaDriver& driver) override { m_box ? driver.DrawBox(nullptr) : driver.DrawLine(nullptr); }

private:
    bool m_box;
};

// A text item: OnCharacters.
class TestText : public OxaText {
public:
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestText>(*this); }
    bool Render(OxaDriver& driver) override { return driver.OnCharacters(nullptr); }
};

// A group (BeginGroup, children, EndGroup) or a label (BeginLabel, the
// children when the driver wants them, EndLabel).
class TestContainer : public TestShape {
public:
    explicit TestContainer(bool label, double x = 0, double y = 0)
        : TestShape(false, x, y)
        , m_label(label)
    {
    }
    TestContainer(const TestContainer& other)
        : TestShape(other)
        , m_label(other.m_label)
    {
        CopyChildrenFrom(other);
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestContainer>(*this); }
    OxaList* GetChildren() override { return &m_children; }

protected:
    void RenderCell(OxaDriver& driver) override
    {
        if (!m_label) {
            driver.BeginGroup(nullptr);
            RenderChildren(driver);
            driver.EndGroup(nullptr);
            return;
        }
        const bool wanted = driver.BeginLabel(nullptr);
        if (wanted || !driver.Options().labelChildrenOnDemand) {
            RenderChildren(driver);
        }
        driver.EndLabel(nullptr);
    }

private:
    bool m_label;
    OxaChildList m_children;
};

// Resolves a file name against the driver's link base while it is
// prepared, and keeps what it found.
class TestLinker : public TestShape {
public:
    explicit TestLinker(const OxaWString& name)
        : m_name(name)
    {
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<TestLinker>(*this); }
    void Prepare(OxaDriver& driver) override
    {
        OxaWString found = m_name;
        resolved = driver.SearchLinkedFile(found) ? found : OxaWString();
    }
    OxaWString resolved;

private:
    OxaWString m_name;
};

} // namespace oxatest
