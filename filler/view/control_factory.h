// The control factory: a table of creators by control kind (the CControl
// kind codes: 0 text field, 1 checkbox, 2 image, 3 link, 4 label, 5 button,
// 6 combobox, 7 barcode, 8 line, 9 box, 10 oval, 11 polygon).
//
// The view picks the kind from a description's type code (a text field
// with a "validation" or "key-value" list becomes a combobox, an image with
// a "barcodeCode" parameter a barcode) and asks the table; a kind without a
// creator creates nothing and the description is skipped, as a type that
// makes no control is. Each kind's code registers its creator once, before
// the first page is shown (the program at start-up, tests in their set-up).
#pragma once

#include <QString>

#include <functional>
#include <memory>

class CControl;
class CControlProps;
class IControlSite;

// What the view tells a creator besides the description.
struct ControlCreation {
    // Combobox: the list source text ("validation", "key-value", ...).
    QString listText;
    // Barcode: 1 for a barcode description, 0 for an image carrying one.
    int barcodeFlag = 0;
};

using ControlCreator = std::function<std::unique_ptr<CControl>(
    IControlSite& site, CControlProps& props, const ControlCreation& creation)>;

// Sets (or, with an empty creator, removes) the creator of a kind.
void RegisterControlCreator(int kind, ControlCreator creator);
// The creator of a kind, or null.
const ControlCreator* FindControlCreator(int kind);

// Registers a creator for the life of a scope and restores the one before.
class CScopedControlCreator {
public:
    CScopedControlCreator(int kind, ControlCreator creator);
    ~CScopedControlCreator();
    CScopedControlCreator(const CScopedControlCreator&) = delete;
    CScopedControlCreator& operator=(const CScopedControlCreator&) = delete;

private:
    int m_kind;
    ControlCreator m_previous;
};
