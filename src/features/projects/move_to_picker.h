#pragma once

#include "core/state/subscription.h"
#include "data/models/area.h"
#include "data/models/location_choice.h"
#include "data/models/project.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class ProviderContainer;
class SearchField;
class TextController;

// One line of the Move-to sheet: a place to tap, or the "Other" heading over the projects outside any area.
struct MoveToPickerEntry {
    enum class Kind { inbox, area, project, header };
    Kind kind = Kind::inbox;
    QString label;
    LocationChoice choice;
    std::optional<QColor> color;
    std::optional<char32_t> icon;
    int count = 0;
    int indent = 0;

    friend bool operator==(const MoveToPickerEntry&, const MoveToPickerEntry&) = default;
};

// The sheet's filter: the Inbox, each area with those of its projects whose own name matches (a matching area
// keeps no other project; sub-projects are not listed), then the matching projects outside any area.
QList<MoveToPickerEntry> moveToPickerEntries(const QList<AreaWithProjects>& areas, const QList<Project>& standalone,
                                             const QHash<QString, int>& projectCounts, qsizetype inboxCount,
                                             const QString& query);

// One place in the Move-to sheet: an icon (or a dot), the label and, above zero, a count pill.
class MoveToLocationRow : public QWidget {
    Q_OBJECT
public:
    MoveToLocationRow(QString label, std::optional<QColor> color, std::optional<char32_t> icon, int count,
                      std::function<void()> onTap, QWidget* parent = nullptr);

    bool hovered() const { return m_hovered; }
    QString label() const { return m_label; }
    int count() const { return m_count; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_label;
    std::optional<QColor> m_color;
    std::optional<char32_t> m_icon;
    int m_count;
    std::function<void()> m_onTap;
    AnimationController* m_hover;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The bottom sheet that asks where an item goes: the Inbox, the areas with their projects and the projects
// outside any area, filtered by its search field. A tap reports the place; the opener closes the sheet.
class MoveToPicker : public QWidget {
    Q_OBJECT
public:
    MoveToPicker(ProviderContainer& container, std::function<void(const LocationChoice&)> onChosen,
                 QWidget* parent = nullptr);
    ~MoveToPicker() override;

    const QList<MoveToPickerEntry>& entries() const { return m_entries; }
    QList<MoveToLocationRow*> rows() const { return m_rows; }
    SearchField* searchField() const { return m_search; }
    QString query() const { return m_query; }
    void choose(const MoveToPickerEntry& entry);

private:
    void rebuild();

    ProviderContainer& m_container;
    std::function<void(const LocationChoice&)> m_onChosen;
    QString m_query;
    QList<MoveToPickerEntry> m_entries;
    QList<MoveToLocationRow*> m_rows;
    TextController* m_text;
    SearchField* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_column = nullptr;
    // Last members: they end before the children go.
    Subscription m_areas;
    Subscription m_standalone;
    Subscription m_counts;
    Subscription m_inboxCount;
};

// Opens the Move-to sheet over `context`'s window; completes with the place tapped, or nothing when the sheet
// was dismissed. What the scheduling hooks' `showMoveToPicker` runs.
QCoro::Task<std::optional<LocationChoice>> showMoveToPickerSheet(ProviderContainer& container, QWidget* context);

} // namespace korvella
