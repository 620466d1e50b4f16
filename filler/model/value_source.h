// Where a value a record holds came from. The rules about a value ask it:
// a value the person typed is theirs to mend and is judged as typed, a
// calculation's result is the form's own.
#pragma once

enum class ValueSource {
    // Read with the record (the data document, an import, a default), or
    // put there by the program otherwise.
    Stored,
    // Typed (or chosen) by the person in a field.
    Typed,
    // Given by the form's scripts: a calculation's result.
    Calculated,
};
