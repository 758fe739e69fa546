#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace korvella {

// Request or response headers in insertion order; names compare without regard to case.
class HttpHeaders {
public:
    HttpHeaders() = default;
    HttpHeaders(std::initializer_list<QPair<QString, QString>> entries);

    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const;
    // Replaces every entry of that name, keeping the first one's position.
    void set(const QString& name, const QString& value);
    void remove(const QString& name);
    // Adds or replaces each entry of `other`.
    void merge(const HttpHeaders& other);

    const QList<QPair<QString, QString>>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    friend bool operator==(const HttpHeaders&, const HttpHeaders&) = default;

private:
    QList<QPair<QString, QString>> m_entries;
};

} // namespace korvella
