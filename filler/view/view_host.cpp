/*
 * Gives IControlDocument's default streaming, which reads a member whole and hands it on in
 * slices.
 */
#include "filler/view/view_host.h"

#include <algorithm>

bool IControlDocument::StreamPackageFile(
    const QString& key, const std::function<bool(QByteArrayView piece, qint64 size)>& take)
{
    const std::optional<QByteArray> bytes = FindPackageFile(key);
    if (!bytes) {
        return false;
    }
    const qsizetype size = bytes->size();
    for (qsizetype at = 0; at < size; at += kPackageFilePiece) {
        // The last slice may be shorter: a 2.5 MiB member goes out as 1, 1 and 0.5 MiB.
        if (!take(QByteArrayView(bytes->constData() + at, std::min(kPackageFilePiece, size - at)), size)) {
            return false;
        }
    }
    return true;
}
