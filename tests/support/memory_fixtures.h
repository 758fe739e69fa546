/*
 * Builds memory models with fixed texts and dates, so tests can compare against known values. The
 * sample's hero comes from the same source-item builder, and callers override individual fields on
 * the finished model.
 */
#pragma once

#include "data/models/memory.h"

#include <QString>

#include <optional>
#include <utility>

namespace korvella::test {

// Every source is stamped 5 March 2025, 09:30 UTC, one year before the sample's local date.
inline MemorySourceItem memorySource(QString entityType, QString entityId, QString title, QString snippet = {}) {
    return MemorySourceItem({.entityType = std::move(entityType),
                             .entityId = std::move(entityId),
                             .title = std::move(title),
                             .snippet = std::move(snippet),
                             .occurredAt = DateTime::utc(2025, 3, 5, 9, 30)});
}

// A memory of 5 March with a note as its hero; a case changes what it cares about with copyWith.
inline Memory sampleMemory(QString id = QStringLiteral("m1"), MemoryTier tier = MemoryTier::onThisDay,
                           std::optional<qint64> yearsAgo = 1, std::optional<MemoryFeedback> feedback = std::nullopt) {
    // Nothing is derived from the arguments: passing yearsAgo 3 changes that field alone, and the
    // hero stays note "n1" from 2025.
    return Memory({.id = std::move(id),
                   .localDate = QStringLiteral("2026-03-05"),
                   .tier = tier,
                   .yearsAgo = yearsAgo,
                   .headline = QStringLiteral("A year of morning pages"),
                   .body = QStringLiteral("You started writing every morning."),
                   .tone = QStringLiteral("warm"),
                   .hero = memorySource(QStringLiteral("note"), QStringLiteral("n1"), QStringLiteral("Morning pages"),
                                        QStringLiteral("Woke up early and wrote three pages.")),
                   .feedback = std::move(feedback)});
}

} // namespace korvella::test
