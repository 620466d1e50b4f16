// Tests of output that waits for its pictures: the background decodes wait
// at a gate that the test opens from the window's turns.
#pragma once

#include "filler/view/image_control.h"
#include "filler/view/picture_pool.h"
#include "filler/view/pxt_view.h"

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

// While it lives, every decode in the background waits until the gate is
// open (or the decode is cancelled). A window held while a decode waits has
// no turn to open it: the decode then goes on by itself after a while, so
// that the test fails instead of hanging.
class CPictureGate {
public:
    CPictureGate()
    {
        CImageControl::SetBackgroundDecodeHold([this](const std::atomic<bool>& cancel) {
            ++m_waiting;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_opened.wait_for(lock, std::chrono::seconds(10), [&] { return m_open || cancel.load(); });
            --m_waiting;
        });
    }
    ~CPictureGate()
    {
        CImageControl::SetBackgroundDecodeHold(nullptr);
        Open(true);
        picturepool::WaitForDone();
    }
    CPictureGate(const CPictureGate&) = delete;
    CPictureGate& operator=(const CPictureGate&) = delete;

    void Open(bool open)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_open = open;
        }
        m_opened.notify_all();
    }
    // Decodes waiting at the gate now.
    int Waiting() const { return m_waiting.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    std::atomic<int> m_waiting {0};
};

// Whether a picture of the view's page is being decoded.
inline bool DecodingPictures(CPXTView& view)
{
    for (const auto& control : view.Controls().GetControls()) {
        const auto* image = dynamic_cast<const CImageControl*>(control.get());
        if (image && image->IsDecoding()) {
            return true;
        }
    }
    return false;
}

// The pure red pixels of an image.
inline int RedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            count += qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80 ? 1 : 0;
        }
    }
    return count;
}
