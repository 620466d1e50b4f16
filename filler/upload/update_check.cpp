/*
 * Reads the update server's product information and turns it into fields, a build status and a
 * download address. FetchProductInfo accepts only an https server, makes a size-capped GET of the
 * fixed path and hands the body to ParseProductInfo. ParseProductInfo decodes the bytes as code
 * page 1252 and asks GetPropertyValue for each of eight keys. CompareBuild and DownloadAddress
 * then work on the parsed values.
 */
#include "filler/upload/update_check.h"

#include "filler/model/string_table.h"
#include "platform/text/codepage.h"
#include "platform/text/number.h"

#include <QUrl>

QString GetPropertyValue(const QString& text, const QString& key)
{
    if (key.isEmpty()) {
        return {};
    }
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(key, from);
        if (at < 0) {
            return {};
        }
        // A match counts only where the key starts the text or a line; otherwise the search
        // resumes one character on, so "xsource=" never yields "source=", but a later line still
        // can.
        if (at == 0 || text.at(at - 1) == u'\n' || text.at(at - 1) == u'\r') {
            const qsizetype start = at + key.size();
            for (qsizetype i = start; i < text.size(); ++i) {
                if (text.at(i) == u'\r' || text.at(i) == u'\n') {
                    return text.mid(start, i - start);
                }
            }
            // A value with no CR or LF after it is dropped; ParseProductInfo appends a LF to short
            // answers so their last line still counts.
            return {};
        }
        from = at + 1;
    }
}

ProductInfo ParseProductInfo(const QByteArray& answer)
{
    QByteArray bytes = answer.left(qsizetype(kProductInfoMaxBytes));
    // A LF is added only when the answer is shorter than the cap, so a value cut at 1,024 bytes
    // stays unterminated and reads as empty.
    if (bytes.size() < qsizetype(kProductInfoMaxBytes)) {
        bytes.append('\n');
    }
    // Everything from the first zero byte on is dropped, so keys after it are missing.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    const std::u16string decoded = ptext::FromCp1252(std::string_view(bytes.constData(), size_t(bytes.size())));
    const QString text = QString::fromStdU16String(decoded);
    ProductInfo info;
    info.vendor = GetPropertyValue(text, QStringLiteral("vendor="));
    info.product = GetPropertyValue(text, QStringLiteral("product="));
    info.buildDate = GetPropertyValue(text, QStringLiteral("build.date="));
    info.productIdentifier = GetPropertyValue(text, QStringLiteral("product.identifier="));
    info.label = GetPropertyValue(text, QStringLiteral("label="));
    info.buildNumber = GetPropertyValue(text, QStringLiteral("build.number="));
    info.release = GetPropertyValue(text, QStringLiteral("release="));
    info.source = GetPropertyValue(text, QStringLiteral("source="));
    return info;
}

UpdateStatus CompareBuild(const QString& buildNumber, int installedBuild)
{
    int build = 0;
    // An empty or unparsable number gives NotRetrieved instead of comparing 0.
    if (buildNumber.isEmpty() || !ptext::ParseInt(buildNumber.toStdU16String(), build)) {
        return UpdateStatus::NotRetrieved;
    }
    // Equal builds count as up to date: with 124 installed, "124" gives UpToDate and "125" gives
    // Newer.
    return build > installedBuild ? UpdateStatus::Newer : UpdateStatus::UpToDate;
}

ProductInfoResult FetchProductInfo(const QString& server, const TransferSettings& settings,
    std::chrono::milliseconds timeout, const std::atomic<bool>* stop)
{
    ProductInfoResult result;
    QString base = server.trimmed();
    // Any scheme other than https returns an empty result with no message, unlike a failed
    // request.
    if (!base.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        return result;
    }
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    const QString url = base + QString::fromLatin1(kProductInfoPath);
    pnet::RequestOptions options = RequestOptionsOf(settings);
    options.totalTimeout = timeout;
    options.maxResponseBytes = kProductInfoMaxBytes;
    options.cutResponse = true;
    if (stop) {
        // Returning false once the stop flag is set ends the request; a cancel is checked before
        // Ok so it shows no message.
        options.progress = [stop](const pnet::Progress&) { return !stop->load(); };
    }
    const pnet::Response response = pnet::Get(url.toUtf8().toStdString(), options);
    if (response.error == pnet::Error::kCancelled) {
        return result;
    }
    if (!response.Ok()) {
        result.stringId = IDS_UNABLE_TO_CONNECT;
        result.arguments = {url};
        return result;
    }
    // A reachable server answering other than 200 gives nothing retrieved and no message.
    if (response.status != 200) {
        return result;
    }
    result.retrieved = true;
    result.info = ParseProductInfo(QByteArray::fromStdString(response.body));
    return result;
}

QString DownloadAddress(const QString& page, const QString& source)
{
    const QUrl base(page, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || (scheme != u"http" && scheme != u"https") || base.host().isEmpty()) {
        return {};
    }
    // Absolute sources and any ".." are refused so the result stays under the page; the loop then
    // allows only letters, digits, '.', '_', '/' and '-'.
    if (source.isEmpty() || source.startsWith(u'/') || source.contains(QStringLiteral(".."))) {
        return {};
    }
    for (const QChar c : source) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
            || u == u'.' || u == u'_' || u == u'/' || u == u'-';
        if (!allowed) {
            return {};
        }
    }
    QString address = page;
    // A page without a trailing slash gets one: ".../download" with "a.exe" gives
    // ".../download/a.exe"; percent-encoding keeps '/' as the separator.
    if (!address.endsWith(u'/')) {
        address += u'/';
    }
    return address + QString::fromLatin1(QUrl::toPercentEncoding(source, "/"));
}
