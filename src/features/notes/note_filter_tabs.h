#pragma once

#include "core/state/subscription.h"
#include "data/models/area.h"
#include "features/notes/note_providers.h"
#include "shared/components/search/pressable_control.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace korvella {

class ProviderContainer;
class NoteFilterTabStrip;

// What one tab of the notes screen is and does.
enum class NoteFilterTabKind { all, inbox, area, project, custom, filters };

struct NoteFilterTab {
    NoteFilterTabKind kind = NoteFilterTabKind::all;
    QString label;
    bool selected = false;
    std::optional<int> count; // shown as " (n)"
    char32_t icon = 0;        // 0: none
    bool bold = false;
    std::optional<QString> color; // "#rrggbb": the dot before the label
    bool closable = false;        // the custom tab's close mark, which returns to all
    // What a tap writes to the notes filter; none for the custom tab (its tap does nothing) and Filters.
    std::optional<NoteFilter> target;
    friend bool operator==(const NoteFilterTab&, const NoteFilterTab&) = default;
};

struct NoteFilterTabsInput {
    NoteFilter filter;
    qsizetype inboxCount = 0;
    // None while the areas load or failed: no area or project tabs then.
    std::optional<QList<AreaWithProjects>> areas;
    QHash<QString, int> areaCounts;
    QHash<QString, int> projectCounts;
    // The custom tab's label (the criteria's summary); empty gives the filter's name, else "Custom".
    QString customLabel;
    bool showFilters = false; // the saved-filter editor exists
};

// The tabs left to right: All; Inbox while it holds notes; per area with notes its tab, then its projects with
// notes (a project without a colour takes its area's); the custom tab while the filter is custom; Filters. Every
// target's search text is empty.
QList<NoteFilterTab> noteFilterTabs(const NoteFilterTabsInput& input);

// One tab: an optional colour dot or icon, the label with its count, and, when closable, the close mark, which alone
// takes taps on such a tab.
class NoteFilterChip : public PressableControl {
    Q_OBJECT
public:
    explicit NoteFilterChip(NoteFilterTab tab, std::function<void()> onTap, std::function<void()> onClose = {},
                            QWidget* parent = nullptr);
    const NoteFilterTab& tab() const { return m_tab; }
    // The label as drawn: "Work (3)".
    QString text() const;
    // Where a tap closes the custom tab, in the chip's coordinates; empty when it has no close mark.
    QRectF closeRect() const;
    // A tap at the middle, and one on the close mark.
    void tap();
    void tapClose();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void activateAt(QPoint globalPos) override;
    void paintEvent(QPaintEvent* event) override;

private:
    NoteFilterTab m_tab;
    std::function<void()> m_onTap;
    std::function<void()> m_onClose;
};

// The notes screen's tab row: the tabs in one horizontally scrolling row (a vertical wheel goes on to the list),
// 6 px apart, and after it the accent dot while a filter other than all is on. Every tap gives selection feedback;
// a tab writes its filter, Filters runs `onFilters`. It follows its providers itself.
class NoteFilterTabs : public QWidget {
    Q_OBJECT
public:
    static constexpr int spacing = 6;

    // A tab's colour text as the dot's colour: six digits opaque, eight with their own alpha (a first "#"
    // dropped); no text, an empty one or any other (not hexadecimal, another length, which would give an
    // invisible dot) gives the accent #E2725B. Never fails.
    static QColor parseColor(const std::optional<QString>& text);

    NoteFilterTabs(ProviderContainer& container, std::function<void()> onFilters, QWidget* parent = nullptr);
    ~NoteFilterTabs() override;

    const QList<NoteFilterTab>& tabs() const { return m_tabs; }
    QList<NoteFilterChip*> chips() const;
    NoteFilterChip* chip(NoteFilterTabKind kind, const QString& label = {}) const;
    // Whether the accent dot shows.
    bool showsActiveDot() const;
    NoteFilterTabStrip* strip() const { return m_strip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void onTab(const NoteFilterTab& tab);

    ProviderContainer& m_container;
    std::function<void()> m_onFilters;
    NoteFilterTabStrip* m_strip;
    QList<NoteFilterTab> m_tabs;
    bool m_rebuildPending = false;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
