// libFuzzer target of the print-job description: the bytes are a ".pjd"
// file, decoded as the program decodes one and read into a job with its
// page blocks; every number the job holds must lie within its bounds, and
// the scale field's check reads the same text. Built by
// tools/fuzz/run-all.sh only.
#include "filler/document/print_job.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = DecodePrintJobText(bytes);
    CPrintJob job(text, nullptr);
    for (const auto& page : job.GetPages()) {
        if (!page || page->m_copies < 0 || page->m_copies > CPrintPage::kMaxCopies || page->m_delay < 0
            || page->m_delay > CPrintPage::kMaxDelay || page->m_scale < CPrintPage::kMinScale
            || page->m_scale > CPrintPage::kMaxScale) {
            std::abort();
        }
    }
    if (job.GetPages().GetCount() > CPrintJob::kMaxPageBlocks) {
        std::abort();
    }
    double value = 0;
    if (CheckScaleText(text.left(64), &value) == ScaleCheck::Valid
        && (value < CPrintPage::kMinScale || value > CPrintPage::kMaxScale)) {
        std::abort();
    }
    return 0;
}
