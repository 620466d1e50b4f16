// Finishing an atomic save.
#pragma once

#include "filler/model/atomic_save_file.h"

#include <QString>

// Finishes a save: the new file takes the place of the old one. False, with
// the new file discarded and the old file whole, when anything failed; the
// reason in *error.
bool CommitSaveFile(AtomicSaveFile& file, QString* error = nullptr);
