#include "core/time/zone_provider.h"

#include <QDateTime>

#include <algorithm>
#include <atomic>
#include <limits>

namespace korvella {
namespace {

std::atomic<std::shared_ptr<const ZoneProvider>>& currentSlot() {
    static std::atomic<std::shared_ptr<const ZoneProvider>> slot{ZoneProvider::system()};
    return slot;
}

constexpr std::int64_t kNoLimitLow = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kNoLimitHigh = std::numeric_limits<std::int64_t>::max();

} // namespace

ZoneProvider::ZoneProvider(QTimeZone zone)
    : m_zone(std::move(zone)) {
    if (!m_zone.isValid())
        m_zone = QTimeZone::utc();
    if (!m_zone.hasTransitions()) {
        // UTC and fixed-offset zones: no lookups needed.
        m_fixed = true;
        m_fixedOffset = m_zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    }
}

int ZoneProvider::offsetAt(std::int64_t utcSeconds) const {
    if (m_fixed)
        return m_fixedOffset;
    std::lock_guard lock(m_mutex);
    if (utcSeconds >= m_span.from && utcSeconds < m_span.to)
        return m_span.offset;
    // QDateTime covers a narrower range than DateTime; beyond it the edge offset holds.
    constexpr std::int64_t kQtLimit = 200'000LL * 366 * 86'400;
    const std::int64_t clamped = std::clamp(utcSeconds, -kQtLimit, kQtLimit);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(clamped, Qt::UTC);
    Span span;
    span.offset = m_zone.offsetFromUtc(at);
    auto next = m_zone.nextTransition(at);
    // From the very instant of a zone file's last listed transition Qt finds no next one, though the file's
    // rule goes on; a second later it does. Without this, that one query froze every later offset.
    if (!next.atUtc.isValid())
        next = m_zone.nextTransition(at.addSecs(1));
    span.to = next.atUtc.isValid() ? next.atUtc.toSecsSinceEpoch() : kNoLimitHigh;
    const auto prev = m_zone.previousTransition(at.addSecs(1));
    span.from = prev.atUtc.isValid() ? prev.atUtc.toSecsSinceEpoch() : kNoLimitLow;
    if (utcSeconds != clamped || span.from > utcSeconds || span.to <= utcSeconds) {
        span.from = span.to = utcSeconds; // not cacheable; answer this once
        return span.offset;
    }
    m_span = span;
    return span.offset;
}

std::int64_t ZoneProvider::utcFromWall(std::int64_t wall) const {
    if (m_fixed)
        return wall - m_fixedOffset;
    // Offsets a day either side bracket any single transition near this wall time.
    const int before = offsetAt(wall - 86'400);
    const int after = offsetAt(wall + 86'400);
    const std::int64_t early = wall - before;
    const std::int64_t late = wall - after;
    const bool earlyValid = offsetAt(early) == before;
    const bool lateValid = offsetAt(late) == after;
    if (earlyValid && lateValid)
        return std::min(early, late); // overlap: the earlier instant
    if (earlyValid)
        return early;
    if (lateValid)
        return late;
    // Gap: read the wall time with the offset before the change, which lands past the gap.
    return early;
}

std::shared_ptr<const ZoneProvider> ZoneProvider::current() {
    return currentSlot().load();
}

void ZoneProvider::setCurrent(std::shared_ptr<const ZoneProvider> provider) {
    currentSlot().store(provider ? std::move(provider) : system());
}

std::shared_ptr<const ZoneProvider> ZoneProvider::system() {
    static const auto provider = std::make_shared<const ZoneProvider>(QTimeZone::systemTimeZone());
    return provider;
}

ScopedLocalZone::ScopedLocalZone(const QByteArray& ianaId)
    : ScopedLocalZone(QTimeZone(ianaId)) {}

ScopedLocalZone::ScopedLocalZone(QTimeZone zone)
    : m_previous(ZoneProvider::current()) {
    ZoneProvider::setCurrent(std::make_shared<const ZoneProvider>(std::move(zone)));
}

ScopedLocalZone::~ScopedLocalZone() {
    ZoneProvider::setCurrent(m_previous);
}

} // namespace korvella
