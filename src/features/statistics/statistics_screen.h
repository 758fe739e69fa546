#pragma once

#include "core/state/subscription.h"
#include "features/statistics/analytics_providers.h"
#include "features/statistics/statistics_parts.h"
#include "features/statistics/time_patterns_card.h"
#include "shared/components/rows/child_frame.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

namespace korvella {

class AnimationController;
class AchievementsSection;
class ProviderContainer;
class RouteNavigator;
class XpLevelCard;

// The eased progress of entrance element `index` at the entrance animation's value `t` (600 ms long): its slice
// runs from index × 25 ms for 250 ms, eased by the cubic (0.215, 0.61), (0.355, 1.0).
double statsEntranceProgress(int index, double t);

// One segment of the range selector.
class StatsRangeSegment : public PressableControl {
    Q_OBJECT
public:
    StatsRangeSegment(StatsRange range, std::function<void()> onPressed, QWidget* parent = nullptr);
    StatsRange range() const { return m_range; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // Runs the segment as a tap would.
    void tap() { activate(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StatsRange m_range;
    bool m_selected = false;
};

// Four equal segments, "This Week" to "All Time"; the selected one stands out on the card surface, moving over
// 200 ms. A tap gives selection feedback and reports its range.
class StatsRangeSelector : public QWidget {
    Q_OBJECT
public:
    StatsRangeSelector(StatsRange selected, std::function<void(StatsRange)> onSelected, QWidget* parent = nullptr);
    StatsRange selected() const { return m_selected; }
    void setSelected(StatsRange range);
    QList<StatsRangeSegment*> segments() const { return m_segments; }
    StatsRangeSegment* segment(StatsRange range) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF segmentRect(int index) const;
    StatsRange m_selected;
    std::function<void(StatsRange)> m_onSelected;
    QList<StatsRangeSegment*> m_segments;
    AnimationController* m_move;
    double m_fromIndex = 0;
    double m_toIndex = 0;
};

// A painted text button in the accent colour.
class StatsTextButton : public PressableControl {
    Q_OBJECT
public:
    StatsTextButton(QString label, std::function<void()> onPressed, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    void press() { activate(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

// The page's error: the error glyph in the error colour, the message and "Try again".
class StatsLoadError : public StatsBlock {
    Q_OBJECT
public:
    StatsLoadError(QString message, std::function<void()> retry, QWidget* parent = nullptr);
    const QString& message() const { return m_message; }
    StatsTextButton* retryButton() const { return m_retry; }
    int heightFor(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_message;
    StatsTextButton* m_retry;
};

// One element of the data view fading in while it rises 10 px, over its slice of the screen's entrance animation;
// in place at once when animations are off or the animation has ended.
class StatsStaggeredEntrance : public ChildFrame {
    Q_OBJECT
public:
    StatsStaggeredEntrance(int index, const AnimationController* animation, QWidget* child, QWidget* parent = nullptr);
    int index() const { return m_index; }
    double progress() const;

private:
    void apply();
    int m_index;
    QPointer<const AnimationController> m_animation;
};

// A place in the data view that holds one element or none; it takes no room while empty.
class StatsSlot : public StatsColumn {
    Q_OBJECT
public:
    explicit StatsSlot(QWidget* parent = nullptr);
    void set(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    QPointer<QWidget> m_content;
};

// "/statistics": the header with "Year in Review", then the page data's loading, error or data view; the data
// view's sections enter one after another once per opening. The experience card and the achievements show while
// Orvane is on and its standing holds data.
class StatisticsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;
    enum class BodyState { loading, error, data };

    StatisticsScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~StatisticsScreen() override;

    BodyState bodyState() const { return m_state; }
    // The data view's elements, top to bottom, as their entrance wrappers (empty slots included).
    QList<StatsStaggeredEntrance*> entrances() const { return m_entrances; }
    // The object names of the elements the data view shows now, top to bottom.
    QStringList shownSectionNames() const;
    StatsRangeSelector* rangeSelector() const { return m_selector; }
    StatsLoadError* errorView() const { return m_error; }
    StatsChartCard* chartCard() const { return m_chartCard; }
    XpLevelCard* xpCard() const;
    AchievementsSection* achievementsSection() const;
    const AnimationController* entranceAnimation() const { return m_entrance; }
    bool watchesStanding() const { return m_standing.active(); }
    QWidget* yearInReviewButton() const { return m_yearButton; }

    void retry();
    void selectRange(StatsRange range);

private:
    void showPageState();
    void showLoading();
    void showError();
    void showData(const AnalyticsPageData& data);
    void setBody(QWidget* body);
    void followOrvane(bool on);
    void showStanding();
    void showGoals();
    StatsStaggeredEntrance* entrance(int index, QWidget* child);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    StatsColumn* m_column;
    QWidget* m_yearButton = nullptr;
    QPointer<QWidget> m_body;
    BodyState m_state = BodyState::loading;
    AnimationController* m_entrance = nullptr;
    QList<StatsStaggeredEntrance*> m_entrances;
    QPointer<StatsRangeSelector> m_selector;
    QPointer<StatsLoadError> m_error;
    QPointer<StatsChartCard> m_chartCard;
    QPointer<StatsSlot> m_xpSlot;
    QPointer<StatsSlot> m_achievementsSlot;
    QPointer<StatsSlot> m_goalsSlot;
    bool m_orvane = false;
    std::optional<AnalyticsPageData> m_shownData;
    StatsRange m_shownRange = StatsRange::week;
    Subscription m_standing;
    Subscription m_page;
    Subscription m_range;
    Subscription m_orvaneWatch;
    Subscription m_activeGoals;
    Subscription m_completedGoals; // last: end before the children go
};

} // namespace korvella
