#pragma once

#include "core/state/subscription.h"
#include "data/models/tag.h"
#include "data/writes/create_attempt.h"
#include "features/tags/tag_picker_state.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class ProviderContainer;
class SearchField;
class TagCreateForm;
class TextController;

// Where a tag picker is open: the note row's sheet, the quick-add sheet, or the task detail's popover.
enum class TagPickerVariant { note, quickAdd, popover };

// What the tag sheet and the tag selector popover share below their headers: the search field, the tags with
// their ticks, and the "Create new tag" row or the create form. Watches the tag list, so a tag made elsewhere
// shows while it is open; the choice and the query stay.
class TagPickerBody : public QWidget {
    Q_OBJECT
public:
    TagPickerBody(ProviderContainer& container, TagPickerVariant variant, const QStringList& selected,
                  QWidget* parent = nullptr);
    ~TagPickerBody() override;

    TagPickerVariant variant() const { return m_variant; }
    // The chosen ids in the order they were chosen.
    QStringList selectedIds() const { return m_selection.ids(); }
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);

    // What the list shows, top to bottom: tag names, "No matches found", "Create new tag" (or "form" for the
    // open create form), "loading", the error text.
    QStringList rowLabels() const { return m_labels; }
    // Taps the row of the tag named `name`, or the "Create new tag" row; false when there is none.
    bool tapTag(const QString& name);
    bool tapCreateRow();
    bool createFormOpen() const { return m_showForm; }
    TagCreateForm* createForm() const { return m_form; }
    SearchField* searchField() const { return m_search; }
    bool creating() const { return m_creating; }

    // Runs the create form's "Create": trims the name, creates the tag and, once it is there, chooses it and
    // closes the form. A failure is logged and shown as a toast; the form keeps what was typed.
    void submitCreate();

    // Called with the result of a create this body started (none when it failed).
    void createFinished(const std::optional<Tag>& created);

private:
    void rebuild();
    void closeForm();

    ProviderContainer& m_container;
    TagPickerVariant m_variant;
    TagSelection m_selection;
    QString m_query;
    bool m_showForm = false;
    bool m_creating = false;
    // The create while the picker is open: a press after a failed send sends the same tag again.
    std::shared_ptr<CreateAttempt> m_createAttempt = std::make_shared<CreateAttempt>();
    TextController* m_searchText = nullptr;
    SearchField* m_search = nullptr;
    QWidget* m_list = nullptr;
    TagCreateForm* m_form = nullptr;
    QList<QWidget*> m_rows;
    QStringList m_labels;
    Subscription m_tags; // last: ends before the children go
};

} // namespace korvella
