#include "filler/upload/url_number.h"

#include "filler/model/string_table.h"
#include "platform/text/number.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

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

namespace {

// The reads' own threads. Qt's global pool is the one its painting borrows
// to split a large fill or a scaled image and then waits on: a read that
// waits for an address there (up to its time-out) would hold the window's
// paint. Made at first use and kept until the process ends (at the end it
// waits for the reads left, each of which stops at its time-out). A thread
// ends with its read: reads are rare, and what the TLS library keeps for a
// thread is given back while the library still lives.
struct ReadThreads {
    QThreadPool pool;
    ReadThreads()
    {
        pool.setMaxThreadCount(kUrlNumberThreads);
        pool.setExpiryTimeout(0);
    }
};

QThreadPool& ReadPool()
{
    static ReadThreads own;
    return own.pool;
}

// Keeps what a read on a worker would have shown.
class CKeptMessages final : public IMessageSink {
public:
    QList<UserMessage> m_messages;

protected:
    MessageAnswer ShowNow(const UserMessage& message) override
    {
        m_messages.append(message);
        return MessageAnswer::Ok;
    }
};

} // namespace

void ReadNumberFromUrlInBackground(
    const QString& url, const TransferSettings& settings, UrlNumberAnswer answer, std::chrono::milliseconds timeout)
{
    // The relay lives on the calling thread until the answer reaches it
    // there; nobody else deletes it, so the worker may always post to it.
    auto* relay = new QObject;
    ReadPool().start([relay, url, settings, answer = std::move(answer), timeout] {
        CKeptMessages kept;
        const int number = ReadNumberFromUrl(url, settings, kept, timeout);
        QMetaObject::invokeMethod(
            relay,
            [relay, number, messages = std::move(kept.m_messages), answer] {
                relay->deleteLater();
                answer(number, messages);
            },
            Qt::QueuedConnection);
    });
}
