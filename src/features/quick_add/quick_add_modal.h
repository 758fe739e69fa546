#pragma once

#include "core/state/subscription.h"
#include "data/models/location_choice.h"
#include "data/models/tag.h"
#include "data/writes/create_attempt.h"
#include "features/quick_add/quick_add_create.h"
#include "features/quick_add/quick_add_modal_state.h"

#include <QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace korvella {

class DialogTextButton;
class LocationPropertyChip;
class MentionTextController;
class MentionTextField;
class Overlay;
class PriorityPropertyChip;
class ProviderContainer;
class QuickAddParsePreview;
class QuickAddSubmitButton;
class QuickAddTagsChip;
class QuickAddTypeTab;
class SchedulePropertyChip;
class TextController;

// What the modal asks of the views of other features; tests put fakes in. An empty member opens nothing.
struct QuickAddModalOptions {
    // The title's parse on every change (the clock and zone bound in).
    std::function<QuickAddParseResult(const QString& text)> parse;
    // The tag picker with `selected` ticked; `done` gets the new list, or nothing when it was dismissed.
    std::function<void(QWidget* anchor, QStringList selected, std::function<void(std::optional<QStringList>)> done)>
        pickTags;
    // The location picker under `anchor` with the current place marked.
    std::function<QCoro::Task<std::optional<LocationChoice>>(QWidget* anchor, LocationChoice current)> pickLocation;
    // Where "View" of the created toast goes.
    QuickAddRouteOpener openRoute;
};

// The one-dialog capture of a task or a note: type tabs, the title (read by the parser for a task, its phrases
// coloured), a description, the parse preview's pills, the chips and Add. It closes itself through `close`.
class QuickAddModal : public QWidget {
    Q_OBJECT
public:
    QuickAddModal(ProviderContainer& container, const QuickAddModalInputs& inputs, QuickAddModalOptions options,
                  QWidget* parent = nullptr);
    ~QuickAddModal() override;

    // Called with the result once something was created, with nothing when the modal is cancelled.
    void setCloseHandler(std::function<void(std::optional<QuickAddResult>)> close) { m_close = std::move(close); }

    QuickAddModalState& state() { return m_state; }
    ProviderContainer& container() const { return m_container; }
    QLineEdit* titleInput() const;
    QPlainTextEdit* descriptionInput() const;
    MentionTextField* titleField() const { return m_title; }
    MentionTextField* descriptionField() const { return m_description; }
    // The title as drawn: its text, mentions and phrase highlights.
    const MentionTextController* titleController() const;

    void submit();
    void dismissKind(NaturalLanguageTokenType kind);
    void setItemType(QuickAddItemType type);
    void openSchedule();
    void openPriority();
    void openTags();
    void openLocation();
    // A tag chosen in the title: a draft is created first; the id joins the selection once.
    void selectTag(const Tag& tag);

    // What the modal shows, for tests.
    QStringList pillLabels() const;
    bool previewShown() const;
    bool chipsShown() const;
    bool submitEnabled() const;
    QString submitLabel() const;
    QStringList chipAccessibleNames() const;

    // Applies the state to the views; after every change.
    void refresh();
    // Ends the modal, once.
    void finish(std::optional<QuickAddResult> result);
    // The create of each kind while the modal is open: a press after a failed send sends the same record again.
    const std::shared_ptr<CreateAttempt>& createAttempt(QuickAddItemType type) const {
        return type == QuickAddItemType::task ? m_taskAttempt : m_noteAttempt;
    }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void titleEdited();
    void applyTitleLook();
    void applyTriggers();
    bool handleEscape();

    ProviderContainer& m_container;
    QuickAddModalOptions m_options;
    QuickAddModalState m_state;
    std::function<void(std::optional<QuickAddResult>)> m_close;
    bool m_finished = false;
    std::shared_ptr<CreateAttempt> m_taskAttempt = std::make_shared<CreateAttempt>();
    std::shared_ptr<CreateAttempt> m_noteAttempt = std::make_shared<CreateAttempt>();

    QuickAddTypeTab* m_taskTab;
    QuickAddTypeTab* m_noteTab;
    TextController* m_titleText;
    TextController* m_descriptionText;
    MentionTextField* m_title;
    MentionTextField* m_description;
    QuickAddParsePreview* m_preview;
    QWidget* m_chipsRow;
    SchedulePropertyChip* m_scheduleChip;
    PriorityPropertyChip* m_priorityChip;
    QuickAddTagsChip* m_tagsChip;
    LocationPropertyChip* m_locationChip;
    DialogTextButton* m_cancel;
    QuickAddSubmitButton* m_submit;
    Subscription m_areas; // last member: ends before the children go
};

// The menu rectangle under a chip in the overlay's coordinates: left x − 40, top y + h + 8, right W − x − w + 40,
// bottom 0, with the chip at (x, y) of size (w, h) and W the overlay's width (as margins from each edge).
QMargins anchorMenuBelow(QRect chip, int overlayWidth);

// Opens the modal as a dialog over `context`'s window (the 54 % barrier closes it). The overlay finishes with
// true when something was created. While it shows, quickAddModalVisibilityProvider is true.
Overlay* showQuickAddModal(ProviderContainer& container, QWidget* context, const QuickAddModalInputs& inputs,
                           QuickAddModalOptions options);

// The options the app opens the modal with: the parser over the task clock and the user's zone, the Move-to
// picker for the location, and `openRoute` for "View".
QuickAddModalOptions defaultQuickAddOptions(ProviderContainer& container, QuickAddRouteOpener openRoute);

// The handler behind openQuickAdd: the presets become the modal's inputs.
QuickAddHandler quickAddHandler(QuickAddRouteOpener openRoute);

} // namespace korvella
