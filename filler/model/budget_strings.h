// The string table's ids of what a budget left out of a shown document
// (their texts are in the one table, string_table.cpp).
#pragma once

enum BudgetStringId : int {
    IDS_LAYOUT_LEFT_OUT = 60104,
    IDS_PICTURES_LEFT_OUT = 60105, // %1 the budget in millions of pixels, %2 the setting
};
