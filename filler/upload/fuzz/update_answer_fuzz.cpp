// libFuzzer target of the update check's answer: the bytes are what the
// update server sends for the product information; they are read into the
// eight values, the build number is compared with the installed one and the
// source value becomes a download address, which must stay on the page's
// own host. Built by tools/fuzz/run-all.sh only.
#include "filler/upload/update_check.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    const ProductInfo info = ParseProductInfo(answer);
    CompareBuild(info.buildNumber);
    GetPropertyValue(QString::fromLatin1(answer), QStringLiteral("label="));
    const QString address = DownloadAddress(QStringLiteral("https://updates.example.test/download/"), info.source);
    if (!address.isEmpty() && QUrl(address).host() != QStringLiteral("updates.example.test")) {
        std::abort();
    }
    return 0;
}
