// Resources of the tests' own: a named resource whose equality is its
// name, tables of fonts and colours that hold them, and a graphic that
// refers to resources and hands its references to the driver when it is
// prepared.
#pragma once

#include "render/document/elements/oxa_driver.h"
#include "render/document/elements/oxa_graphic.h"
#include "render/document/resources/oxa_resource.h"
#include "render/document/resources/oxa_resource_ref.h"

#include <memory>
#include <string>
#include <vector>

namespace oxatest {

class NamedResource : public OxaResource {
public:
    explicit NamedResource(std::string name = {}, int32_t id = 0)
        : OxaResource(id)
        , name(std::move(name))
    {
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<NamedResource>(*this); }
    bool IsSameResource(const OxaResource& other) const override
    {
        const auto* named = dynamic_cast<const NamedResource*>(&other);
        return named && named->name == name;
    }
    void Resolve(OxaDriver&) override { ++resolved; }
    bool SetAttribute(const char* attribute, const char* value) override
    {
        if (std::string(attribute) == "id") {
            SetId(std::stoi(value));
            return true;
        }
        if (std::string(attribute) == "name") {
            name = value;
            return true;
        }
        return false;
    }

    std::string name;
    int resolved = 0;
};

template <typename Base> class NamedTable : public Base {
public:
    NamedTable() = default;
    explicit NamedTable(std::vector<std::pair<int32_t, std::string>> entries)
    {
        for (auto& [id, name] : entries) {
            this->Add(std::make_unique<NamedResource>(name, id));
        }
    }
    NamedTable(const NamedTable& other) = default;
    std::unique_ptr<OxaResource> NewEntry() const override { return std::make_unique<NamedResource>(); }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<NamedTable>(*this); }
    std::unique_ptr<OxaElement> CloneEmpty() const override { return std::make_unique<NamedTable>(); }
    // Lookup by id over the named resources (the kind tables' own lookups
    // answer only resources of their kinds).
    OxaResource* FindById(int32_t id) const { return OxaResourceTable::FindById(id); }
    // Colour tables start with transparent, black and white.
    void AddDefaultEntries() override
    {
        if (this->GetClassNumber() == kOxaClassColorTable) {
            for (const char* name : {"transparent", "black", "white"}) {
                NamedResource colour(name);
                this->FindOrAdd(colour);
            }
        }
    }

    // The ids and names in list order: "1:A 3:B".
    std::string Describe() const
    {
        std::string text;
        for (OxaElement* element : this->GetEntries()) {
            auto* resource = dynamic_cast<NamedResource*>(element);
            text += (text.empty() ? "" : " ") + std::to_string(resource->GetId()) + ":" + resource->name;
        }
        return text;
    }
};

using NamedFontTable = NamedTable<OxaFontTable>;
using NamedColorTable = NamedTable<OxaColorTable>;
using NamedImageTable = NamedTable<OxaImageDataTable>;

// A graphic with font, colour, image and overlay references, or, as a
// label does when it lays out its text, one that prepares its references
// twice.
class ResourceUser : public OxaGraphic {
public:
    ResourceUser(
        std::vector<int32_t> fonts, int32_t colour = 0, int32_t image = 0, int32_t overlay = 0, int preparations = 1)
        : colour(colour)
        , image(image, u"")
        , overlay(overlay)
        , m_preparations(preparations)
    {
        for (int32_t id : fonts) {
            this->fonts.emplace_back(id);
        }
    }
    std::unique_ptr<OxaElement> Clone() const override { return std::make_unique<ResourceUser>(*this); }
    void Prepare(OxaDriver& driver) override
    {
        for (int pass = 0; pass < m_preparations; ++pass) {
            for (OxaResourceRef& font : fonts) {
                driver.ResolveFontRef(&font);
            }
            driver.ResolveColorRef(&colour);
            driver.ResolveImageRef(&image);
            driver.ResolveOverlayRef(&overlay);
        }
    }
    void* FindFontUse(int32_t id) override
    {
        for (OxaResourceRef& font : fonts) {
            if (font.GetId() == id) {
                return &font;
            }
        }
        return nullptr;
    }
    void* FindColorUse(int32_t id) override { return colour.GetId() == id ? &colour : nullptr; }
    void* FindImageUse(int32_t id) override { return image.GetId() == id ? &image : nullptr; }
    std::string FontIds() const
    {
        std::string text;
        for (const OxaResourceRef& font : fonts) {
            text += (text.empty() ? "" : " ") + std::to_string(font.GetId());
        }
        return text;
    }

    std::vector<OxaResourceRef> fonts;
    OxaResourceRef colour;
    OxaImageRef image;
    OxaResourceRef overlay;

protected:
    void RenderCell(OxaDriver& driver) override { driver.DrawLine(nullptr); }

private:
    int m_preparations;
};

} // namespace oxatest
