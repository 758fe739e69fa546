#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;

namespace korvella {

// The user's local data (the preferences with the queued bodies, the entity cache, the editor drafts) is readable by
// its owner only: files 0600 inside folders 0700.

// Creates `folder` and every missing folder above it owner-only (0700), and narrows `folder` to its owner when it
// existed with wider modes (logged when it cannot be). False, with `error` saying why, when it cannot be created.
bool makePrivateFolder(const QString& folder, QString* error = nullptr);

// Replaces the file at `path` with `bytes` in one rename. The new file is created owner-only (0600) before anything
// is written into it, then written, flushed to the disk and renamed over the old one, so a reader sees the old file
// or the new one, whole. False, with `error` saying why, when a step failed; the old file is then untouched.
bool replaceFilePrivately(const QString& path, const QByteArray& bytes, QString* error = nullptr);
// As above, with the bytes written by `write` into the new file, which says false when a write failed: a long file
// goes out in pieces and is never whole in memory.
bool replaceFilePrivately(const QString& path, const std::function<bool(QIODevice&)>& write, QString* error = nullptr);

} // namespace korvella
