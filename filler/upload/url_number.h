// Reading a number from an address: the validity window of print jobs asks
// the form server for a number (milliseconds) this way.
#pragma once

#include "filler/model/message_sink.h"
#include "filler/upload/http_uploader.h"

#include <QString>

#include <QList>

#include <chrono>
#include <functional>

// The longest a number read may take, and the most bytes read of it.
inline constexpr std::chrono::milliseconds kUrlNumberTimeout {15000};
inline constexpr size_t kUrlNumberMaxBytes = 1024;
// The most reads in the background at once.
inline constexpr int kUrlNumberThreads = 2;

// GET of the address, over https only (TLS peer and host verified), the
// first 1,024 bytes of the answer read as the C runtime's atoi reads them:
// leading blanks, an optional sign, digits; 0 without digits. An address of
// any other scheme is not asked and answers 0. A failed request tells the
// user "Unable to connect to: "URL"." and answers 0.
int ReadNumberFromUrl(const QString& url, const TransferSettings& settings, IMessageSink& messages,
    std::chrono::milliseconds timeout = kUrlNumberTimeout);

// The same read on a worker of the reads' own threads (at most
// kUrlNumberThreads at once; never Qt's global pool, which its painting
// borrows), so that an address that answers slowly (up to the time-out)
// never holds the window.
// `answer` runs later on the calling thread (which runs an event loop),
// with the number and the messages the read would have shown: the caller
// shows them there.
using UrlNumberAnswer = std::function<void(int number, const QList<UserMessage>& messages)>;
void ReadNumberFromUrlInBackground(const QString& url, const TransferSettings& settings, UrlNumberAnswer answer,
    std::chrono::milliseconds timeout = kUrlNumberTimeout);
