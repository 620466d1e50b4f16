#include "filler/model/save_file.h"

#include <QSaveFile>

bool CommitSaveFile(AtomicSaveFile& file, QString* error)
{
    if (file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

bool CommitSaveFile(QSaveFile& file, QString* error)
{
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (error) {
            *error = file.errorString();
        }
        file.cancelWriting();
        file.commit(); // discards the scratch file
        return false;
    }
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}
