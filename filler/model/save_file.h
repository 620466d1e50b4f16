// Finishing an atomic save.
#pragma once

#include <QString>

class QSaveFile;

// Finishes a QSaveFile: its buffered bytes are written and checked before
// the file takes the place of the old one (commit alone lets a failed final
// write through and would put a cut-off file in place). False, with the
// scratch file discarded and the old file whole, when anything failed; the
// reason in *error.
bool CommitSaveFile(QSaveFile& file, QString* error = nullptr);
