// Finishing an atomic save.
#pragma once

#include "filler/model/atomic_save_file.h"

#include <QString>

class QSaveFile;

// Finishes a save: the new file takes the place of the old one. False, with
// the new file discarded and the old file whole, when anything failed; the
// reason in *error.
bool CommitSaveFile(AtomicSaveFile& file, QString* error = nullptr);

// The same for a QSaveFile, for callers not yet moved to AtomicSaveFile:
// its buffered bytes are written and checked before the file takes the
// place of the old one (commit alone lets a failed final write through and
// would put a cut-off file in place).
bool CommitSaveFile(QSaveFile& file, QString* error = nullptr);
