/*
 * Keeps headers in a flat list searched by a linear scan. The constructor and merge both add
 * through set, so a name stands in the list at most once, whatever its case, and the later value
 * wins.
 */
#include "core/network/http_headers.h"

namespace korvella {

HttpHeaders::HttpHeaders(std::initializer_list<QPair<QString, QString>> entries) {
    for (const auto& [name, value] : entries) {
        set(name, value);
    }
}

std::optional<QString> HttpHeaders::value(const QString& name) const {
    for (const auto& [key, value] : m_entries) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return std::nullopt;
}

bool HttpHeaders::contains(const QString& name) const {
    return value(name).has_value();
}

void HttpHeaders::set(const QString& name, const QString& value) {
    bool placed = false;
    for (qsizetype i = 0; i < m_entries.size();) {
        if (m_entries[i].first.compare(name, Qt::CaseInsensitive) != 0) {
            ++i;
        } else if (!placed) {
            // The new spelling replaces the old one as well: setting "accept" to 3 in {Accept: 1,
            // Cookie: 2} gives {accept: 3, Cookie: 2}.
            m_entries[i] = {name, value};
            placed = true;
            ++i;
        } else {
            // The index stays, because the next entry has moved into this place.
            m_entries.removeAt(i);
        }
    }
    if (!placed) {
        m_entries.append({name, value});
    }
}

void HttpHeaders::remove(const QString& name) {
    m_entries.removeIf([&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpHeaders::merge(const HttpHeaders& other) {
    for (const auto& [name, value] : other.m_entries) {
        set(name, value);
    }
}

} // namespace korvella
