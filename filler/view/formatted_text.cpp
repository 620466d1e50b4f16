/*
 * Builds the engine's three parts over one owner, with the model and the selection shared among
 * them.
 */
#include "filler/view/formatted_text.h"

// The members initialize in declaration order (model, selection, layout, editor), so each part
// gets references to parts already built.
CFormattedText::CFormattedText(ITextOwner& owner)
    : m_model(owner)
    , m_layout(owner, m_model, m_selection)
    , m_editor(owner, m_model, m_layout, m_selection)
{
}

CFormattedText::~CFormattedText() = default;
