#pragma once

#include <QString>
#include <QStringList>

#include <compare>
#include <optional>

namespace korvella {

// A version text of the form MAJOR.MINOR.PATCH with optional "-" pre-release and "+" build parts, matched whole
// (no leading "v", no fourth number, no blanks). Unlike Semantic Versioning, the build part takes part in the
// order: with everything else equal, a version without one is lower, and two compare like pre-release parts.
class SemanticVersion {
public:
    static std::optional<SemanticVersion> parse(const QString& text);

    // The three numbers as their digits, so a long number neither overflows nor wraps.
    const QString& major() const { return m_numbers[0]; }
    const QString& minor() const { return m_numbers[1]; }
    const QString& patch() const { return m_numbers[2]; }
    const QStringList& preRelease() const { return m_preRelease; }
    const QStringList& build() const { return m_build; }

    friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }

private:
    QString m_numbers[3];
    QStringList m_preRelease;
    QStringList m_build;
};

} // namespace korvella
