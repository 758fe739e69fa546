#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "data/models/area.h"
#include "data/models/location_choice.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class ProviderContainer;
class SearchField;
class TextController;

// One row of the location picker, as the filter leaves it.
struct LocationPickerRow {
    enum class Kind { inbox, area, project };
    Kind kind = Kind::inbox;
    QString label;
    LocationChoice choice;
    int level = 0; // 1 a project, 2 a sub-project
    char32_t glyph = 0;
    QColor color;
    bool marked = false;

    friend bool operator==(const LocationPickerRow&, const LocationPickerRow&) = default;
};

// The picker's filter over the area trees for the search text as typed, with the item's current place marked.
// An area shows with the projects that match by their own, their area's or a sub-project's name; a sub-project
// shows when its own, its project's or its area's name matches.
QList<LocationPickerRow> locationPickerRows(const QList<AreaWithProjects>& areas, const QString& search,
                                            const std::optional<QString>& areaId,
                                            const std::optional<QString>& projectId);

// A row's colour: a stored colour that cannot be read is the accent; no stored colour takes `inherited`.
QColor locationRowColor(const std::optional<QString>& stored, const QColor& inherited);

// The small searchable panel that says where an item lives: the Inbox, an area, a project or a sub-project.
// It watches the area trees and rebuilds on every keystroke and every new value; it handles no keys.
class LocationPicker : public QWidget {
    Q_OBJECT
public:
    LocationPicker(ProviderContainer& container, std::optional<QString> areaId, std::optional<QString> projectId,
                   std::function<void(const LocationChoice&)> onSelected, QWidget* parent = nullptr);
    ~LocationPicker() override;

    // Closes what shows the picker: after a choice (once `onSelected` has it) and from the close button.
    void setCloseRoute(std::function<void()> close) { m_closeRoute = std::move(close); }

    const QList<LocationPickerRow>& rows() const { return m_rows; }
    // The rows' widgets in the order shown.
    QList<QWidget*> rowWidgets() const;
    // "Error loading areas", "No matches found", or empty.
    QString stateText() const;
    bool showsSpinner() const;
    SearchField* searchField() const { return m_search; }
    QWidget* closeButton() const { return m_close; }

    // Chooses a row as a tap would.
    void choose(const LocationPickerRow& row);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showValue(const AsyncValue<QList<AreaWithProjects>>& value);
    void rebuild();
    void fitList();

    std::optional<QString> m_areaId;
    std::optional<QString> m_projectId;
    std::function<void(const LocationChoice&)> m_onSelected;
    std::function<void()> m_closeRoute;
    AsyncValue<QList<AreaWithProjects>> m_value;
    QString m_searchText;
    QList<LocationPickerRow> m_rows;
    TextController* m_text;
    SearchField* m_search = nullptr;
    QWidget* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_listBody = nullptr;
    QVBoxLayout* m_list = nullptr;
    QLabel* m_state = nullptr;
    QWidget* m_spinner = nullptr;
    Subscription m_areas; // last member: ends before the children go
};

// 4.110's picker under the name the detail views use.
using LocationPickerPopover = LocationPicker;

// Shows the location picker as a popup at `globalPosition` with the current place marked; completes with the
// place chosen, or nothing when the popup closed without a choice.
QCoro::Task<std::optional<LocationChoice>> showAreaProjectMenu(ProviderContainer& container, QWidget* context,
                                                               QPoint globalPosition, std::optional<QString> areaId,
                                                               std::optional<QString> projectId);

} // namespace korvella
