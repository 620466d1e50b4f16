/*
 * Commits an atomic save and, on failure, passes the file's error text out.
 */
#include "filler/model/save_file.h"

bool CommitSaveFile(AtomicSaveFile& file, QString* error)
{
    if (file.commit()) {
        return true;
    }
    if (error) {
        *error = file.errorString();
    }
    return false;
}
