#pragma once

#include "core/state/subscription.h"
#include "data/models/pinned_filter.h"
#include "data/writes/create_attempt.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace korvella {

class AreasProjectsField;
class Overlay;
class ProviderContainer;

// What the editor holds while it is open. Lists keep the filter's order, later choices appended. A stored date
// range has no control here and is kept as it was, so saving never drops it.
struct FilterEditorState {
    QString name;
    QString contains;
    std::optional<QString> color;
    QStringList entityTypes;
    QStringList areaIds;
    QStringList projectIds;
    QStringList tagIds;
    QStringList priorities;
    std::optional<DueDatePreset> duePreset;
    CompletionStatus status = CompletionStatus::active;
    std::optional<DateRange> dueDateRange;

    static FilterEditorState from(const std::optional<PinnedFilter>& filter);
    FilterCriteria buildCriteria() const;
    // A trimmed name and criteria that narrow something.
    bool canSave() const;
};

// The update the editor sends for `stored`: the name, criteria and colour of the form ("" when the user took the
// filter's colour away, none when there was none), and the stored icon and order, which the form has no control
// for, so the server keeps them.
UpdatePinnedFilterRequest filterEditorUpdateRequest(const PinnedFilter& stored, const FilterEditorState& state);
CreatePinnedFilterRequest filterEditorCreateRequest(const FilterEditorState& state);

// One option of the editor's chip rows: a label (and glyph), tinted with its colour while selected.
class SavedFilterOptionChip : public PressableControl {
    Q_OBJECT
public:
    SavedFilterOptionChip(QString label, bool selected, std::function<void()> onTap, std::optional<QColor> color = {},
                          char32_t glyph = 0, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_selected;
    QColor m_color;
    char32_t m_glyph;
};

// The sheet that makes or changes a saved filter: name, colour and criteria; "Save Filter" / "Save Changes"
// through the filter writes, and "Apply" (a new filter only) hands the criteria on without saving.
class FilterEditorSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double openFraction = 0.85;

    FilterEditorSheet(ProviderContainer& container, std::optional<PinnedFilter> filter, QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    const FilterEditorState& state() const { return m_state; }
    bool isSaving() const { return m_saving; }
    bool saveEnabled() const;
    bool offersApply() const;
    QString titleText() const;
    QString saveLabel() const;

    QLineEdit* nameInput() const { return m_name; }
    QLineEdit* containsInput() const { return m_contains; }
    // The chip of `section` ("Item Type", "Due Date", "Priority", "Status", "Tags", "Color") labelled `label`.
    SavedFilterOptionChip* chip(const QString& section, const QString& label) const;
    QWidget* saveButton() const { return m_save; }
    QWidget* applyButton() const { return m_apply; }
    QWidget* cancelButton() const { return m_cancel; }
    // The form between the header and the buttons, which scrolls when the window is short.
    QScrollArea* scrollArea() const { return m_scroll; }

    void pressSave();
    void pressApply();
    void pressCancel();

signals:
    void saved(const PinnedFilter& filter);
    void applied();
    void cancelled();

private:
    friend QCoro::Task<> runFilterEditorSave(QPointer<FilterEditorSheet> sheet, ProviderContainer* container);
    void rebuildChips();
    void refreshFooter();
    void setSaving(bool saving);

    ProviderContainer& m_container;
    std::optional<PinnedFilter> m_filter;
    bool m_editing;
    bool m_openedEmpty;
    FilterEditorState m_state;
    bool m_saving = false;
    // The create while the sheet is open: a press after a failed send sends the same filter again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();
    QLabel* m_title;
    QLineEdit* m_name;
    QLineEdit* m_contains;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_chips;
    QVBoxLayout* m_chipColumn;
    AreasProjectsField* m_areas = nullptr;
    PressableControl* m_save;
    PressableControl* m_apply;
    PressableControl* m_cancel;
    QHash<QString, SavedFilterOptionChip*> m_chipByKey;
    Subscription m_tags;
    Subscription m_areaList;
};

// Opens the editor over `context`'s window. `done` gets the saved filter, or none after Cancel, Apply or a
// dismissal; it never runs once `context` is gone.
Overlay* showFilterEditorSheet(QWidget* context, ProviderContainer& container, std::optional<PinnedFilter> filter,
                               std::function<void(std::optional<PinnedFilter>)> done = {});

struct FilterEditorHooks;

// The editor as other features' lists borrow it (filterEditorHooksProvider): open and await it, take the criteria
// "Apply" handed over, describe criteria.
void installFilterEditorHooks(FilterEditorHooks& hooks);

} // namespace korvella
