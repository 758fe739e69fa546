#pragma once

#include <QString>

class QLockFile;

namespace korvella {

// QLockFile finds a dead owner through the id written in the lock file. A process killed between creating the file
// and writing its id leaves an empty file that would block every taker until the file is 30 s old. After a failed
// attempt, such a file that names no owner and is not brand new (a second) is taken over; true when `lock` now holds
// it; the take-over is logged with `source` first. Safe on any thread.
bool takeOverOwnerlessLock(QLockFile& lock, const QString& path, const QString& source);

} // namespace korvella
