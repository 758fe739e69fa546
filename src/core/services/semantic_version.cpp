#include "core/services/semantic_version.h"

#include <QRegularExpression>

namespace korvella {
namespace {

const QRegularExpression& versionPattern() {
    // Anchored at both ends of the text: "$" alone would also take a text that ends in a line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"((\d+)\.(\d+)\.(\d+)(-([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?(\+([0-9A-Za-z-]+(\.[0-9A-Za-z-]+)*))?)")));
    return pattern;
}

bool allDigits(const QString& text) {
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !text.isEmpty();
}

QString withoutLeadingZeros(const QString& digits) {
    qsizetype first = 0;
    while (first + 1 < digits.size() && digits.at(first) == QLatin1Char('0'))
        ++first;
    return digits.mid(first);
}

// Two digit strings by their value, whatever their length.
std::strong_ordering compareNumbers(const QString& a, const QString& b) {
    const QString x = withoutLeadingZeros(a);
    const QString y = withoutLeadingZeros(b);
    if (x.size() != y.size())
        return x.size() <=> y.size();
    const int order = QString::compare(x, y);
    return order <=> 0;
}

// Identifier by identifier: numbers numerically and below any text, texts by character codes, and with all
// shared ones equal the shorter list first.
std::strong_ordering compareIdentifiers(const QStringList& a, const QStringList& b) {
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i) {
        const bool aNumber = allDigits(a.at(i));
        const bool bNumber = allDigits(b.at(i));
        std::strong_ordering order = std::strong_ordering::equal;
        if (aNumber && bNumber)
            order = compareNumbers(a.at(i), b.at(i));
        else if (aNumber != bNumber)
            order = aNumber ? std::strong_ordering::less : std::strong_ordering::greater;
        else
            order = QString::compare(a.at(i), b.at(i), Qt::CaseSensitive) <=> 0;
        if (order != 0)
            return order;
    }
    return a.size() <=> b.size();
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString& text) {
    const QRegularExpressionMatch match = versionPattern().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    SemanticVersion version;
    for (int i = 0; i < 3; ++i)
        version.m_numbers[i] = match.captured(i + 1);
    if (match.capturedLength(5) > 0)
        version.m_preRelease = match.captured(5).split(QLatin1Char('.'));
    if (match.capturedLength(8) > 0)
        version.m_build = match.captured(8).split(QLatin1Char('.'));
    return version;
}

std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
    for (int i = 0; i < 3; ++i)
        if (const auto order = compareNumbers(a.m_numbers[i], b.m_numbers[i]); order != 0)
            return order;
    // A release is above its pre-releases.
    if (a.m_preRelease.isEmpty() != b.m_preRelease.isEmpty())
        return a.m_preRelease.isEmpty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto order = compareIdentifiers(a.m_preRelease, b.m_preRelease); order != 0)
        return order;
    // A build part is above none.
    if (a.m_build.isEmpty() != b.m_build.isEmpty())
        return a.m_build.isEmpty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compareIdentifiers(a.m_build, b.m_build);
}

} // namespace korvella
