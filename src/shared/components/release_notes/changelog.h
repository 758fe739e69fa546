#pragma once

#include <QString>

namespace korvella {

// The part of a changelog to show: from the first version heading ("## [1.4.0] …") on, without link-reference
// lines ("[1.4.0]: https://…"), trimmed; empty when no line starts a version section.
QString parseChangelog(const QString& text);

// The bundled CHANGELOG.md as UTF-8; read once and kept for later calls. Throws std::runtime_error when the
// asset cannot be read.
QString bundledChangelogText();

} // namespace korvella
