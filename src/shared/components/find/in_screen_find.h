#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/provider_family.h"

#include <QString>

namespace korvella {

// How a host's row is marked while find is open: the current match, another match, or nothing.
enum class FindMark { none, match, current };

// One screen's find: whether the bar is open, its query, which match is current (0-based) and how many the host
// counted.
struct InScreenFindState {
    bool isOpen = false;
    QString query;
    int currentMatchIndex = 0;
    int matchCount = 0;

    QString toString() const;
    friend bool operator==(const InScreenFindState&, const InScreenFindState&) = default;
};

// The operations on one screen's find state; each replaces the state by a new value.
class InScreenFindNotifier : public Notifier<InScreenFindState> {
public:
    explicit InScreenFindNotifier(QString key)
        : m_key(std::move(key)) {}

    InScreenFindState build(Ref&) override { return {}; }

    // Opening an open bar keeps its query and position.
    void open();
    // Back to closed, "", 0, 0.
    void close();
    // A new query starts at the first match.
    void setQuery(const QString& text);
    // The host's count of matches; the index stays within it.
    void updateMatches(int count);
    // Both wrap; with no matches they do nothing.
    void next();
    void previous();

    const QString& key() const { return m_key; }
    QString describe() const { return QStringLiteral("inScreenFindProvider(") + m_key + QLatin1Char(')'); }

private:
    QString m_key;
};

// One member per screen key ("project_<id>", "area_<id>"); forgotten once no view watches it, so a screen opened
// again starts closed and empty.
extern const ProviderFamily<NotifierProvider<InScreenFindNotifier>, QString> inScreenFindProvider;

// The bar's status: "" for a blank field, "No results" without matches, else "3 of 7".
QString findBarStatusText(const QString& fieldText, int matchCount, int currentMatchIndex);

} // namespace korvella
