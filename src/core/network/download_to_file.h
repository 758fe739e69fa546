#pragma once

#include "core/async/cancel_token.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>

namespace korvella {

class ApiClient;

// Fetches `path` through the client's chain (its credentials, refresh and retries) as a streamed answer and
// writes the body to `savePath` as it arrives, so no file is ever held in memory. The file appears whole or not
// at all (QSaveFile) and is readable by its owner only. Returns the bytes written; throws the client's TransportFailure
// (an answer outside 200-299, a dropped stream: no file is left then) or std::runtime_error when the file cannot
// be written.
QCoro::Task<qint64> downloadToFile(std::shared_ptr<ApiClient> client, QString path, QString savePath,
                                   std::shared_ptr<CancelToken> cancel);

} // namespace korvella
