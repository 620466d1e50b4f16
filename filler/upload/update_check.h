// The update check: the product information that the update server keeps at
// "/filler/product.properties" (lines of "key=value"), read over https,
// and the comparison of its build number with the installed one.
#pragma once

#include "filler/upload/http_uploader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>

inline constexpr char kProductInfoPath[] = "/filler/product.properties";
inline constexpr char kInstalledProduct[] = "Orvane Paxtile Rerori";
inline constexpr char kInstalledVersion[] = "3.7.3";
inline constexpr int kInstalledBuild = 124;
// The answer is read up to this many bytes; the rest is not read.
inline constexpr size_t kProductInfoMaxBytes = 1024;
inline constexpr std::chrono::milliseconds kUpdateCheckTimeout {15000};

struct ProductInfo {
    QString vendor;
    QString product;
    QString buildDate;
    QString productIdentifier;
    QString label;
    QString buildNumber;
    QString release;
    QString source;
};

// The value of key (with its "=") in the answer: the key must start a line;
// the value runs to the next CR or LF and is empty when none follows or the
// key is missing. Values are not trimmed.
QString GetPropertyValue(const QString& text, const QString& key);
// The eight values of an answer: its first kProductInfoMaxBytes bytes up to
// a zero byte, in code page 1252; an answer shorter than that ends with a
// line end (so its last line counts), a longer one is cut.
ProductInfo ParseProductInfo(const QByteArray& answer);

enum class UpdateStatus { NotRetrieved, UpToDate, Newer };
// Builds are compared as numbers: a newer build only when the number is
// greater than the installed one; no number (empty, or not a number) means
// the information could not be retrieved.
UpdateStatus CompareBuild(const QString& buildNumber, int installedBuild = kInstalledBuild);

struct ProductInfoResult {
    bool retrieved = false;
    ProductInfo info;
    // The message to show (0: none) and its arguments.
    int stringId = 0;
    QStringList arguments;
};
// GET of server + kProductInfoPath; server must be an https address (with
// none, or another scheme, nothing is fetched and no message given). A
// failed request gives "Unable to connect to: ..." with the address. A set
// stop flag ends the request early (nothing retrieved, no message).
ProductInfoResult FetchProductInfo(const QString& server, const TransferSettings& settings,
    std::chrono::milliseconds timeout = kUpdateCheckTimeout, const std::atomic<bool>* stop = nullptr);

// The download page of a source value: page followed by the source,
// percent-encoded. Empty when page is not an http or https address or the
// source is not a plain relative path ([A-Za-z0-9._/-] only, no "..", no
// leading "/").
QString DownloadAddress(const QString& page, const QString& source);
