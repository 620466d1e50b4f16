/*
 * Registers the creator of each control kind the view shows by calling every kind's registration
 * function once, text controls first and the date field right after them.
 */
#include "filler/view/form_controls.h"

#include "filler/view/barcode_control.h"
#include "filler/view/combobox_control.h"
#include "filler/view/date_field.h"
#include "filler/view/image_control.h"
#include "filler/view/label_control.h"
#include "filler/view/shape_controls.h"
#include "filler/view/text_control.h"
#include "filler/view/window_controls.h"

void RegisterFormControls()
{
    RegisterTextControl();
    RegisterDateField();
    RegisterComboboxControl();
    RegisterLabelControl();
    RegisterShapeControls();
    RegisterImageControl();
    RegisterBarcodeControl();
    RegisterWindowControls();
}
