#pragma once

#include "core/state/subscription.h"
#include "data/models/area.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace korvella {

class Overlay;
class ProviderContainer;

// One place daily notes can be saved to: its destination value ("inbox", "area:<id>", "project:<id>"), icon,
// label and indent.
struct DailyNoteSaveLocationItem {
    QString value;
    char32_t icon = 0;
    QString label;
    int indent = 0;
    friend bool operator==(const DailyNoteSaveLocationItem&, const DailyNoteSaveLocationItem&) = default;
};

// "Inbox", then each area followed by its top-level projects (indented 16); sub-projects and projects without an
// area are not offered.
QList<DailyNoteSaveLocationItem> dailyNoteSaveLocationItems(const QList<AreaWithProjects>& areas);
// The value shown for a stored destination: itself when an item has exactly that value, else "inbox" (the stored
// value stays as it is).
QString shownDailyNoteSaveLocation(const QList<DailyNoteSaveLocationItem>& items, const QString& stored);

// The drop-down of the "Save location" row: the chosen place with its icon, and the list of places in a popup.
class DailyNoteLocationDropdown final : public PressableControl {
    Q_OBJECT
public:
    DailyNoteLocationDropdown(QList<DailyNoteSaveLocationItem> items, QString selected,
                              std::function<void(QString)> onChosen, QWidget* parent = nullptr);
    const QList<DailyNoteSaveLocationItem>& items() const { return m_items; }
    const QString& selected() const { return m_selected; }
    QString selectedLabel() const;
    void open();
    Overlay* openList() const { return m_list; }
    // Chooses as a tap in the open list would.
    void choose(const QString& value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const DailyNoteSaveLocationItem* selectedItem() const;
    QList<DailyNoteSaveLocationItem> m_items;
    QString m_selected;
    std::function<void(QString)> m_onChosen;
    QPointer<Overlay> m_list;
};

// The settings row "Save location": where daily notes go at the end of the day. A ring while the areas load,
// "Inbox" when they cannot be loaded, else the drop-down; a choice is stored through the destination state.
class DailyNoteSaveLocationSetting final : public QWidget {
    Q_OBJECT
public:
    explicit DailyNoteSaveLocationSetting(ProviderContainer& container, QWidget* parent = nullptr);
    ~DailyNoteSaveLocationSetting() override;

    // The drop-down, or null while the areas load or failed.
    DailyNoteLocationDropdown* dropdown() const { return m_dropdown; }
    // "ring", "text" or "dropdown".
    QString controlKind() const { return m_kind; }
    QString controlText() const;

private:
    void refresh();

    ProviderContainer& m_container;
    QWidget* m_control;
    QWidget* m_current = nullptr;
    DailyNoteLocationDropdown* m_dropdown = nullptr;
    QString m_kind;
    QList<DailyNoteSaveLocationItem> m_items;
    QString m_shown;
    Subscription m_areasWatch;
    Subscription m_destinationWatch;
};

} // namespace korvella
