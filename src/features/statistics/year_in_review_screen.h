#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/analytics.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QVBoxLayout;

namespace korvella {

class IconButton;
class ProviderContainer;
class RouteNavigator;

// "67% completion rate": the rate as a whole percentage.
QString reviewCompletionRateText(double completionRate);
// The years the menu offers: the current one first, then the four before it.
QList<int> reviewYearChoices(int currentYear);

struct ReviewHighlight {
    char32_t glyph = 0;
    QString label;
    QString text;
    friend bool operator==(const ReviewHighlight&, const ReviewHighlight&) = default;
};
// "Best Month", "Standout Day", "Peak Hour" and "Best Day of Week", each only when the server sent its text.
QList<ReviewHighlight> reviewHighlights(const YearlySummaryData& summary);

// The year in review's content for one summary: the hero, the six tiles, the highlights (none: no section) and
// the top projects (none: no section).
class YearInReviewBody : public QWidget {
    Q_OBJECT
public:
    explicit YearInReviewBody(const YearlySummaryData& summary, QWidget* parent = nullptr);
};

// "/analytics/yearly": one year's summary from `yearlySummaryProvider`, the current local year first; the header
// (back, "Your <year> in Korvella", the year menu) scrolls with the content, at most 720 wide.
class YearInReviewScreen : public QWidget {
    Q_OBJECT
public:
    YearInReviewScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);

    int selectedYear() const { return m_year; }
    void selectYear(int year);
    QString title() const;
    IconButton* yearMenuButton() const { return m_yearMenu; }
    // Which state the body shows: "loading", "error", "empty" or "data".
    QString bodyState() const { return m_state; }
    void retry();

private:
    void showValue(const AsyncValue<std::optional<YearlySummaryData>>& value);
    void setBody(QWidget* body, const QString& state);
    void openYearMenu();

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    int m_currentYear;
    int m_year;
    QString m_state;
    QWidget* m_titleLabel = nullptr;
    IconButton* m_yearMenu = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_body = nullptr;
    Subscription m_summary; // last member: ends before the children go
};

} // namespace korvella
