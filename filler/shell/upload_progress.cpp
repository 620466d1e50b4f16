/*
 * Shows a window-modal percentage bar that neither resets nor closes at 100, so the caller decides
 * when it goes; byte counts are turned into percent units.
 */
#include "filler/shell/upload_progress.h"

CHTTPUploadProgress::CHTTPUploadProgress(QWidget* parent)
    : QProgressDialog(parent)
{
    setWindowTitle(tr("Uploading..."));
    setLabelText(tr("Uploading..."));
    setCancelButtonText(tr("C&ancel"));
    setWindowModality(Qt::WindowModal);
    setAutoClose(false);
    setAutoReset(false);
    setMinimumDuration(0);
    setRange(0, 100);
    setValue(0);
}

void CHTTPUploadProgress::SetRange(uint64_t total)
{
    m_total = total;
    // For a total of 250 the unit is 2 bytes per percent; below 100 bytes it is 1, so the bar
    // clamps at 100.
    m_unit = total / 100 > 0 ? total / 100 : 1;
    m_sent = 0;
    setRange(0, 100);
    setValue(0);
}

void CHTTPUploadProgress::Step(uint64_t bytes)
{
    if (m_sent == 0) {
        m_sent = bytes;
        return;
    }
    m_sent += bytes;
    const uint64_t percent = m_sent / m_unit;
    setValue(int(percent > 100 ? 100 : percent));
}
