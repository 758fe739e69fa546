/*
 * Streams an answer's body into a QSaveFile, which collects it in a temporary file and puts it in
 * place on commit. The coroutine takes what the stream holds, then suspends on a waiter woken by
 * the stream's signals, until the stream has ended. A throw on the way leaves a file already at
 * the target as it was.
 */
#include "core/network/download_to_file.h"

#include "core/async/wait_list.h"
#include "core/network/api_client.h"
#include "core/network/transport_failure.h"

#include <QSaveFile>

#include <stdexcept>

namespace korvella {

namespace {

// Resumes the download when its stream has data or has ended.
class DownloadStreamWaiter {
public:
    explicit DownloadStreamWaiter(ResponseStream* stream) {
        QObject::connect(stream, &ResponseStream::readyRead, &m_context, [this] { m_waiting.wake(); });
        QObject::connect(stream, &ResponseStream::ended, &m_context, [this] { m_waiting.wake(); });
    }
    WaitList::Wait next() { return m_waiting.wait(); }

private:
    // The receiver of both connections: they end with the waiter, whose `this` the lambdas
    // capture.
    QObject m_context;
    WaitList m_waiting;
};

void writeDownloadChunk(QSaveFile& file, const QByteArray& bytes) {
    // A short write is a failure too; an error returns -1, which matches no size.
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error("the downloaded file could not be written");
}

} // namespace

QCoro::Task<qint64> downloadToFile(std::shared_ptr<ApiClient> client, QString path, QString savePath,
                                   std::shared_ptr<CancelToken> cancel) {
    RequestOptions options;
    options.responseKind = ResponseKind::stream;
    options.cancelToken = std::move(cancel);
    const HttpResponse response = co_await client->get(std::move(path), {}, std::move(options));
    const std::shared_ptr<ResponseStream> stream = response.stream;

    QSaveFile file(savePath);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the downloaded file could not be created");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    qint64 written = 0;
    if (!stream) {
        // A fake or a decoded answer: its body is all there is.
        writeDownloadChunk(file, response.body);
        written = response.body.size();
    } else {
        DownloadStreamWaiter waiter(stream.get());
        for (;;) {
            // Data is taken before the end is checked, so bytes still held by an ended stream are
            // written as well.
            const QByteArray bytes = stream->readAll();
            if (!bytes.isEmpty()) {
                writeDownloadChunk(file, bytes);
                written += bytes.size();
                continue;
            }
            if (stream->isEnded())
                break;
            // Nothing suspends between the read, the check and this wait, so this thread's event
            // loop cannot deliver a signal unnoticed in between.
            co_await waiter.next();
        }
        // A stream also ends when it breaks off; the partial file is then dropped instead of
        // committed.
        if (const TransportFailure* failure = stream->failure()) {
            file.cancelWriting();
            throw *failure;
        }
    }
    if (!file.commit())
        throw std::runtime_error("the downloaded file could not be saved");
    co_return written;
}

} // namespace korvella
