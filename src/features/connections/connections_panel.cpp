/*
 * Builds the list of one item's backlinks, links and suggestions from three providers and replaces
 * it when one of them reports a change. Changes go through scheduleRebuild, which merges a burst
 * into one rebuild; rebuild reads the providers, makes a new content widget and deletes the old
 * one later. What has to outlast a rebuild, such as the expanded flags and reusable suggestion
 * rows, is kept in the panel. Row actions leave through the navigator or the link mutations, and
 * the coroutine that removes a link holds the panel weakly, since the panel may go while the
 * dialog is open.
 */
#include "features/connections/connections_panel.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/connections/add_connection_sheet.h"
#include "features/connections/connection_groups.h"
#include "features/connections/link_mutations.h"
#include "features/connections/link_routes.h"
#include "features/connections/suggestion_feedback.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include <cmath>

namespace korvella {

namespace {

constexpr char32_t kConnectionsEmptyGlyph = 0xE33C; // hub
constexpr char32_t kConnectionsAddGlyph = 0xE047;   // add

// "Add connection": the add icon and its label, at least 44 by 44.
class AddConnectionButton : public PressableControl {
public:
    AddConnectionButton(std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("addConnectionButton"));
        setAccessibleName(QStringLiteral("Add connection"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Left margin 12, icon 18, gap 6, the text, then right margin 14, rounded up: a text 95.3
        // wide gives 145.3 and so 146. It has to be measured in the same style that paintEvent
        // draws with, or the label stops fitting.
        const double text =
            QFontMetricsF(TextStyle::make(13, 600).font()).horizontalAdvance(QStringLiteral("Add connection"));
        return {std::max(44, int(std::ceil(12 + 18 + 6 + text + 14))), 44};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Hover, press and keyboard focus all bring up the background. A press is drawn at 0.16
        // and the other two at 0.08; the press wins when several hold at once.
        if (hovered() || pressed() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(accentColor, pressed() ? 0.16 : 0.08));
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        // The offsets repeat those of sizeHint: the icon starts at 12 and the label at 12 + 18 + 6
        // = 36. At a height of 44 the icon's top is (44 - 18) / 2 = 13.
        IconPainter::paint(p, QRectF(12, (height() - 18) / 2.0, 18, 18), kConnectionsAddGlyph, 18, accentColor);
        paintOneLine(p, QRectF(36, 0, std::max(0, width() - 36), height()), TextStyle::make(13, 600),
                     QStringLiteral("Add connection"), accentColor);
    }
};

// The empty state: an icon, "No connections yet" and the hint below it.
class ConnectionsEmptyState : public QWidget {
public:
    explicit ConnectionsEmptyState(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("connectionsEmptyState"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 12, 0, 8);
        column->setSpacing(6);
        // This child only keeps room for the icon, which paintEvent draws on the parent. Below the
        // top margin of 12 it spans 12 to 40, and the glyph spans 14 to 38, so 2 pixels stay free
        // above and below. Margin, height and glyph position have to change together.
        auto* icon = new QWidget(this);
        icon->setFixedHeight(28);
        column->addWidget(icon);
        auto* title = new ConnectionsNote(QStringLiteral("No connections yet"), TextStyle::make(13, 600), this);
        column->addWidget(title);
        column->addWidget(new ConnectionsNote(QStringLiteral("Mention it in your notes or tasks, or @tag it elsewhere "
                                                             "\u2014 links show up here automatically."),
                                              TextStyle::make(12, 400), this));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        IconPainter::paint(p, QRectF((width() - 24) / 2.0, 14, 24, 24), kConnectionsEmptyGlyph, 24,
                           AppColors::of(this).textTertiary);
    }
};

} // namespace

// Shows the dialog, waits until its overlay finishes and returns the stored answer. Without a
// context, a host or an overlay the answer is false, so confirmUnlink then removes nothing.
// Neither the context nor the host is used after the wait.
QCoro::Task<bool> askToRemoveLink(QWidget* context, QString title) {
    OverlayHost* host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    // The dialog's callback has to exist before its overlay does, so it captures this shared
    // holder, which is filled once showDialog has returned. Until then the pointer inside is null
    // and a choice does nothing.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto answer = std::make_shared<bool>(false);
    const QString text = QStringLiteral("\"") + title +
                         QStringLiteral("\" will no longer appear in these connections. The entity itself is not "
                                        "deleted.");
    QList<DialogChoice> choices{{QStringLiteral("Cancel"), QStringLiteral("false"), std::nullopt, false},
                                {QStringLiteral("Remove"), QStringLiteral("true"), warningRed, true}};
    auto* dialog =
        new ChoiceDialog(QStringLiteral("Remove link?"), text, std::move(choices), [overlay](const QString& value) {
            // A choice that arrives after the overlay has closed or been destroyed is ignored.
            if (*overlay && (*overlay)->isOpen())
                (*overlay)->close(value);
        });
    QPointer<Overlay> shown = host->showDialog(dialog);
    *overlay = shown;
    if (!shown)
        co_return false;
    // Connected before the wait below: Qt calls the slots of a signal in the order they were
    // connected, so the answer is stored before the coroutine resumes. A dismissal counts as
    // false, whatever result comes with it.
    QObject::connect(shown, &Overlay::finished, shown, [answer](const QVariant& result, bool dismissed) {
        *answer = !dismissed && result.toString() == QLatin1String("true");
    });
    // An overlay that has already closed will not send the signal again, and waiting for it then
    // would leave the coroutine suspended.
    if (shown->isOpen())
        co_await qCoro(shown.data(), &Overlay::finished);
    co_return *answer;
}

// ---- ConnectionsPanel ----------------------------------------------------------------------------------

ConnectionsPanel::ConnectionsPanel(ProviderContainer& container, RouteNavigator* navigator, EntityKey item,
                                   QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_item(std::move(item))
    , m_column(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("connectionsPanel"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The watches are set up before the first rebuild, so a change that comes during it is noticed
    // as well. Each callback holds the panel weakly and only schedules work, so no widgets are
    // replaced inside a provider's notification.
    QPointer<ConnectionsPanel> self(this);
    const auto onChange = [self](const auto&) {
        if (self)
            self->scheduleRebuild();
    };
    m_watches.push_back(m_container.listen(entitySuggestionsProvider(m_item), onChange));
    m_watches.push_back(m_container.listen(entityLinksProvider(m_item), onChange));
    m_watches.push_back(m_container.listen(entityBacklinksProvider(m_item), onChange));
    rebuild();
}

ConnectionsPanel::~ConnectionsPanel() = default;

int ConnectionsPanel::heightForWidth(int width) const {
    // A column whose rows all keep one height has no height for a width: its size hint is the height then.
    const int height = m_column->totalHeightForWidth(width);
    return height >= 0 ? height : m_column->totalSizeHint().height();
}

QSize ConnectionsPanel::sizeHint() const {
    // Before the first layout the width may still be 0; 360 then stands in, so that the wrapped
    // rows can be measured at all.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void ConnectionsPanel::scheduleRebuild() {
    // If links and backlinks both change before the event loop turns, the second call ends here
    // and one rebuild covers both. The timer is bound to the panel, so it does not fire after the
    // panel's destruction.
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] { rebuild(); });
}

void ConnectionsPanel::rebuild() {
    // Cleared first, so that a change reported while the rebuild is running schedules another one
    // instead of being swallowed by the flag.
    m_rebuildPending = false;
    // Copies: reading one family may make another's member, which would move a reference held across it.
    const auto links = m_container.read(entityLinksProvider(m_item));
    const auto backlinks = m_container.read(entityBacklinksProvider(m_item));
    const auto suggestions = m_container.read(entitySuggestionsProvider(m_item));
    // Turns a list that has no value yet into nullopt, while a loaded list without entries stays
    // an empty list. connectionsPanelRows needs that difference to decide on the empty state. The
    // pointer is read only after hasValue has said there is something behind it.
    const auto loaded = [](const auto& value) {
        using Value = std::decay_t<decltype(*value.valuePtr())>;
        return value.hasValue() ? std::optional<Value>(*value.valuePtr()) : std::nullopt;
    };
    const ConnectionsPanelRows content = connectionsPanelRows(loaded(links), loaded(backlinks), loaded(suggestions));
    m_empty = content.empty;

    // The new content is put together while the old one still exists. That order lets
    // buildSuggestions carry over rows that are still children of the old content, which would be
    // deleted along with it otherwise.
    auto* fresh = new QWidget(this);
    auto* column = new QVBoxLayout(fresh);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (m_empty) {
        column->addWidget(buildEmptyState(fresh));
    } else {
        column->addWidget(buildBacklinks(fresh));
        column->addWidget(buildLinks(fresh, content));
        column->addWidget(buildSuggestions(fresh));
    }
    // m_add is a plain pointer into the content, unlike m_content. Setting it in each rebuild,
    // before the old content is let go, keeps it from pointing to a deleted button.
    m_add = buildAddButton(fresh);
    column->addSpacing(4);
    column->addWidget(m_add, 0, Qt::AlignLeft);

    if (m_content) {
        // Later: a row of the old content may be what led here.
        m_column->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = fresh;
    m_column->addWidget(fresh);
    // A child that gets its parent after that parent became visible stays hidden until it is
    // shown.
    fresh->show();
    updateGeometry();
}

QWidget* ConnectionsPanel::buildEmptyState(QWidget* parent) {
    return new ConnectionsEmptyState(parent);
}

QWidget* ConnectionsPanel::buildAddButton(QWidget* parent) {
    return new AddConnectionButton([this] { openAddConnectionSheet(this, m_item); }, parent);
}

// Returns one of four forms: an error row that can retry, a loading row, a hidden block for an
// empty list, or the header with its rows. An error counts only while nothing is loading, so
// during a retry the earlier value stays on display, or the loading row if there is none.
// buildLinks and buildSuggestions test in the same order.
QWidget* ConnectionsPanel::buildBacklinks(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("incomingLinks"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto value = m_container.read(entityBacklinksProvider(m_item));
    if (value.hasError() && !value.isLoading()) {
        column->addWidget(
            new IncomingLinksErrorRow([this] { m_container.invalidate(entityBacklinksProvider(m_item)); }, block));
        return block;
    }
    if (!value.hasValue()) {
        column->addWidget(new IncomingLinksLoadingRow(block));
        return block;
    }
    // The reference points into the local `value`, so it is good only until this method returns.
    // The row callbacks outlive the call and therefore capture their own copy of the backlink.
    const QList<Backlink>& backlinks = *value.valuePtr();
    if (backlinks.isEmpty()) {
        // A hidden widget takes no room in a layout. The block is still returned, so rebuild can
        // add it without a check.
        block->hide();
        return block;
    }
    column->addWidget(new IncomingLinksHeader(int(backlinks.size()), block));
    column->addSpacing(4);
    for (const Backlink& backlink : backlinks) {
        // Stays empty for a backlink that offers no feedback, and the row is then given an empty
        // callback.
        ConnectionFeedbackCallback feedback;
        if (backlinkOffersFeedback(backlink)) {
            feedback = [this, backlink](RelationshipVerdict verdict) {
                return sendRowFeedback(feedbackTargetForBacklink(backlink, m_item.first, m_item.second), verdict);
            };
        }
        column->addWidget(new BacklinkRow(
            backlink, [this, backlink] { openBacklink(backlink); }, std::move(feedback), block));
    }
    column->addSpacing(12);
    return block;
}

// The provider's state decides between error, loading and rows, while the rows themselves come
// from `content`, which rebuild has computed from the same provider. `content` is used only during
// this call; the callbacks copy the link they need.
QWidget* ConnectionsPanel::buildLinks(QWidget* parent, const ConnectionsPanelRows& content) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("linkedItems"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto value = m_container.read(entityLinksProvider(m_item));
    if (value.hasError() && !value.isLoading()) {
        column->addWidget(new ConnectionsErrorRow(
            QStringLiteral("Couldn't load connections."),
            [this] { m_container.invalidate(entityLinksProvider(m_item)); }, block));
        return block;
    }
    if (!value.hasValue()) {
        column->addWidget(new ConnectionsLoadingRow(QStringLiteral("Loading connections\u2026"), {}, block));
        return block;
    }
    // hasMore alone keeps the block visible: with both lists empty, the note about further
    // connections is still shown.
    if (content.linked.isEmpty() && content.structural.isEmpty() && !content.hasMore) {
        block->hide();
        return block;
    }
    if (content.hasMore)
        column->addWidget(
            new ConnectionsNote(QStringLiteral("More connections exist than are shown in this compact list."),
                                connectionsSmallStyle(), block));
    if (!content.linked.isEmpty()) {
        column->addWidget(
            new ConnectionsCountHeader(QStringLiteral("Linked items"), int(content.linked.size()), block));
        column->addSpacing(4);
        const auto open = [this](const LinkedEntity& link) { openLink(link); };
        for (const LinkedEntity& link : content.linked) {
            // Both callbacks start out empty and are filled only where linkRowActions allows them.
            // In `remove`, `this` becomes a QPointer argument, so an unlink under way can notice
            // that the panel has gone.
            ConnectionRemoveCallback remove;
            ConnectionFeedbackCallback feedback;
            const LinkRowActions actions = linkRowActions(link);
            if (actions.remove)
                remove = [this, link] { return confirmUnlink(this, link); };
            if (actions.feedback)
                feedback = [this, link](RelationshipVerdict verdict) {
                    return sendRowFeedback(feedbackTargetForLink(link, m_item.first, m_item.second), verdict);
                };
            column->addWidget(new LinkedItemRow(link, open, std::move(remove), std::move(feedback), block));
        }
        column->addSpacing(12);
    }
    auto* structure = new StructureSection(
        content.structural, [this](const LinkedEntity& link) { openLink(link); }, block);
    // Each rebuild makes a new section, so its state is restored from the panel and stored there
    // again on a toggle. Without this, any change in the lists would collapse what the user had
    // opened. The handler is set after the restore, so restoring cannot call it.
    structure->setExpandedNow(m_structureExpanded);
    structure->onToggled = [this](bool expanded) { m_structureExpanded = expanded; };
    column->addWidget(structure);
    return block;
}

// Keeps the widgets of unchanged suggestions across rebuilds by looking them up by id, and makes
// rows only for the rest. New rows are created without a parent and handed to the section together
// with the reused ones.
QWidget* ConnectionsPanel::buildSuggestions(QWidget* parent) {
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("suggestions:") + m_item.first + QLatin1Char(':') + m_item.second);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto value = m_container.read(entitySuggestionsProvider(m_item));
    if (value.hasError() && !value.isLoading()) {
        column->addWidget(new ConnectionsErrorRow(
            QStringLiteral("Couldn't load related items."),
            [this] { m_container.invalidate(entitySuggestionsProvider(m_item)); }, block));
        return block;
    }
    if (!value.hasValue()) {
        column->addWidget(new ConnectionsLoadingRow(QStringLiteral("Finding related items\u2026"), {}, block));
        return block;
    }
    const QList<LinkedEntity>& suggestions = *value.valuePtr();
    if (suggestions.isEmpty()) {
        // No row is carried over from here, so the map is emptied; the widgets go with the old
        // content that holds them.
        m_suggestionRowsById.clear();
        block->hide();
        return block;
    }
    QList<QWidget*> children;
    QHash<QString, QPointer<PossibleConnectionRow>> rows;
    for (const LinkedEntity& suggestion : suggestions) {
        // Dividers stand between rows only: three suggestions give five children, with a divider
        // second and fourth. The count passed to the section is therefore taken from the
        // suggestions, not from the children.
        if (!children.isEmpty())
            children.append(new HairlineDivider(0, 0));
        QPointer<PossibleConnectionRow> row = m_suggestionRowsById.value(suggestion.id());
        // A row is reused only if it still exists, shows exactly this suggestion and is not busy.
        // If the entry under the same id has changed, a new row is needed, because the old one's
        // callbacks hold a copy of the earlier suggestion. A busy row is replaced too, so the
        // suggestion gets a fresh one.
        if (!row || row->suggestion() != suggestion || row->isBusy()) {
            row = new PossibleConnectionRow(
                suggestion, [this, suggestion] { confirmOrReject(suggestion, true); },
                [this, suggestion] { confirmOrReject(suggestion, false); },
                [this, suggestion] { openLink(suggestion); });
        }
        rows.insert(suggestion.id(), row);
        children.append(row);
    }
    // Replacing the whole map drops the ids that are no longer suggested. The map does not own the
    // rows: an entry becomes null when its widget is deleted, which the reuse test above checks.
    m_suggestionRowsById = rows;
    auto* section = new PossiblyRelatedSection(int(suggestions.size()), std::move(children), block);
    section->setExpandedNow(m_suggestionsExpanded);
    section->onToggled = [this](bool expanded) { m_suggestionsExpanded = expanded; };
    column->addWidget(section);
    return block;
}

void ConnectionsPanel::openLink(const LinkedEntity& link) {
    // A panel made without a navigator still lists its rows, but opening one does nothing.
    if (m_navigator)
        openLinkedEntity(m_container, *m_navigator, link);
}

void ConnectionsPanel::openBacklink(const Backlink& backlink) {
    // The namespace is spelled out because the plain name would find this member function, which
    // hides the free function.
    if (m_navigator)
        korvella::openBacklink(m_container, *m_navigator, backlink, m_item.second);
}

QCoro::Task<> ConnectionsPanel::sendRowFeedback(FeedbackTarget target, RelationshipVerdict verdict) {
    // The flow reports its own failures and holds nothing of the panel.
    LinkMutations& mutations = m_container.read(linkMutationsProvider.notifier());
    // The task is handed on, not awaited. This method is no coroutine itself, so no frame of its
    // own keeps `this` while the feedback is being sent.
    return submitRelationshipFeedback(mutations, std::move(target), LinkToastChannel(m_container), verdict);
}

// Both directions use the same runner and the same pair of local steps, made for this one
// suggestion and moved into the flow. The panel does not wait for the result: detach takes over
// the task, and the lists change through the watches.
void ConnectionsPanel::confirmOrReject(const LinkedEntity& suggestion, bool confirming) {
    SuggestionActionRunner runner = suggestionRunnerFor(m_container, m_item.first, m_item.second);
    SuggestionLocalSteps steps = suggestionLocalSteps(m_container, m_item.first, m_item.second, suggestion);
    if (confirming)
        detach(confirmSuggestion(std::move(runner), suggestion, std::move(steps.remove), std::move(steps.restore)),
               QStringLiteral("ConnectionsPanel: confirm"));
    else
        detach(rejectSuggestion(std::move(runner), suggestion, std::move(steps.remove), std::move(steps.restore)),
               QStringLiteral("ConnectionsPanel: reject"));
}

// Static, with a weak panel pointer and the row by value, so the frame keeps what it needs when a
// rebuild deletes the row that started it. `self` has to be tested again after each wait before it
// is used.
QCoro::Task<> ConnectionsPanel::confirmUnlink(QPointer<ConnectionsPanel> self, LinkedEntity row) {
    if (!self)
        co_return;
    const bool remove = co_await askToRemoveLink(self, row.title());
    if (!self || !remove)
        co_return;
    // The container reference and a copy of the key are taken while the panel is known to exist,
    // so the call below does not depend on `self`.
    ProviderContainer& container = self->m_container;
    const EntityKey item = self->m_item;
    std::exception_ptr failure;
    try {
        // A queued removal counts as done: the row has already left the lists.
        LinkMutations& mutations = container.read(linkMutationsProvider.notifier());
        auto unlinking = mutations.deleteLink(row.id(), item.first, item.second, row.entityType(), row.entityId());
        co_await unlinking;
    } catch (const CancelledError&) {
        // A cancellation is no failed removal: it goes on to whoever awaits this task, without a
        // log line or a toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Success ends here, and so does a failure whose panel has been destroyed in the meantime; the
    // lines below need the panel's container.
    if (!self || !failure)
        co_return;
    logLine(QStringLiteral("[ConnectionsPanel] unlink failed: ") + errorText(failure));
    showErrorToast(self->m_container, QStringLiteral("Couldn't remove that link."));
}

QList<LinkedItemRow*> ConnectionsPanel::linkedRows() const {
    QList<LinkedItemRow*> rows;
    if (!m_content)
        return rows;
    // The search goes through all levels, so it can also meet rows inside the structure section.
    // Only those placed directly in the "linkedItems" block count, which ties this method to the
    // object name set in buildLinks.
    for (LinkedItemRow* row : m_content->findChildren<LinkedItemRow*>())
        if (!row->parentWidget()->inherits("korvella::StructureSection") &&
            row->parentWidget()->objectName() == QLatin1String("linkedItems"))
            rows.append(row);
    return rows;
}

QList<BacklinkRow*> ConnectionsPanel::backlinkRows() const {
    return m_content ? m_content->findChildren<BacklinkRow*>() : QList<BacklinkRow*>();
}

QList<PossibleConnectionRow*> ConnectionsPanel::suggestionRows() const {
    return m_content ? m_content->findChildren<PossibleConnectionRow*>() : QList<PossibleConnectionRow*>();
}

StructureSection* ConnectionsPanel::structureSection() const {
    return m_content ? m_content->findChild<StructureSection*>() : nullptr;
}

PossiblyRelatedSection* ConnectionsPanel::possiblyRelatedSection() const {
    return m_content ? m_content->findChild<PossiblyRelatedSection*>() : nullptr;
}

QStringList ConnectionsPanel::statusTexts() const {
    QStringList texts;
    if (!m_content)
        return texts;
    // Walks through all widgets of the content and keeps the texts of the two status row types.
    // The order is that of the widget tree, which follows the order in which rebuild creates the
    // blocks.
    for (QWidget* w : m_content->findChildren<QWidget*>()) {
        if (auto* loading = qobject_cast<ConnectionsLoadingRow*>(w))
            texts << loading->text();
        else if (auto* error = qobject_cast<ConnectionsErrorRow*>(w))
            texts << error->text();
    }
    return texts;
}

} // namespace korvella
