// The progress window of an upload: "Uploading...", a bar from 0 to 100 and
// a Cancel button, modal to the main window while the upload runs.
//
// SetRange(total) starts it: one percent is total / 100 bytes (at least 1).
// Step(n) records the first piece without moving the bar and advances the
// bar by every later one (sent / unit).
#pragma once

#include <QProgressDialog>

#include <cstdint>

class CHTTPUploadProgress : public QProgressDialog {
    Q_OBJECT

public:
    explicit CHTTPUploadProgress(QWidget* parent = nullptr);

    void SetRange(uint64_t total);
    void Step(uint64_t bytes);

    uint64_t GetTotal() const { return m_total; }
    uint64_t GetSent() const { return m_sent; }

private:
    uint64_t m_total = 0;
    uint64_t m_unit = 1;
    uint64_t m_sent = 0;
};
