#include "filler/upload/url_number.h"

#include "filler/model/string_table.h"
#include "platform/text/number.h"

int ReadNumberFromUrl(
    const QString& url, const TransferSettings& settings, IMessageSink& messages, std::chrono::milliseconds timeout)
{
    // The number decides whether a print job may run: it is read only
    // where the answer cannot be changed on the way (https, the peer
    // verified). Any other address is a number that cannot be read.
    if (!url.trimmed().startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        return 0;
    }
    pnet::RequestOptions options = RequestOptionsOf(settings);
    options.totalTimeout = timeout;
    options.maxResponseBytes = kUrlNumberMaxBytes;
    options.cutResponse = true;
    const pnet::Response response = pnet::Get(url.toUtf8().toStdString(), options);
    if (!response.Ok()) {
        messages.Show(response.error == pnet::Error::kOther ? IDS_INTERNET_SESSION_FAILED : IDS_UNABLE_TO_CONNECT,
            {url}, MessageIcon::Error);
        return 0;
    }
    return ptext::Atoi(std::string_view(response.body));
}
