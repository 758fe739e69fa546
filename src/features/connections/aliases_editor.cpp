/*
 * Builds the alias editor from two labels, a list area and a field with an add button, then
 * subscribes to the item's alias provider. Each provider value goes through showAliases, which
 * empties the list area and fills it anew, so the writes never touch the chips themselves. Return
 * and the button both lead to addAlias, which checks the text, raises the adding flag and detaches
 * a coroutine; a done or failed write lowers the flag. The coroutines are static and hold a
 * QPointer to the editor, since a write can outlast the widget.
 */
#include "features/connections/aliases_editor.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "data/models/entity_alias.h"
#include "features/connections/alias_chip.h"
#include "features/connections/alias_providers.h"
#include "features/connections/connections_label.h"
#include "shared/components/layout/wrap_layout.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace korvella {

namespace {

constexpr char32_t kAliasAddGlyph = 0xE047; // add

// The alias field in a thin outline with 8 corners; its colours follow the window's theme.
class AliasInputFrame : public QWidget {
public:
    // The field comes in without a parent; adding it to the layout makes it this frame's child,
    // which then owns it.
    explicit AliasInputFrame(QLineEdit* field, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_field(field) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(12, 0, 12, 0);
        line->addWidget(field);
        field->setFrame(false);
        field->setFont(TextStyle::make(14, 400).font());
        field->setFixedHeight(36);
        applyLook();
    }

protected:
    // The look is taken again on show, because the constructor may have run before the frame was
    // placed in its final window.
    bool event(QEvent* event) override {
        if (event->type() == ThemeChangeEvent::type() || event->type() == QEvent::Show)
            applyLook();
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(QPen(m_field->hasFocus() ? colors.borderStrong : colors.border, 1));
        p.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its path, so the half-pixel inset keeps the stroke on whole
        // pixels: in a frame 100 wide the path runs from 0.5 to 99.5 and the line covers exactly
        // the first and last pixel.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    void applyLook() {
        const AppColors& colors = AppColors::of(this);
        // Starting from the field's own palette keeps the roles not set here. The transparent base
        // lets the frame's background show through the field.
        QPalette palette = m_field->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, colors.textPrimary);
        palette.setColor(QPalette::PlaceholderText, colors.textFaint);
        m_field->setPalette(palette);
    }

    QLineEdit* m_field;
};

} // namespace

AliasesEditor::AliasesEditor(ProviderContainer& container, EntityKey item, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_item(std::move(item)) {
    setObjectName(QStringLiteral("aliasesEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ConnectionsLabel(QStringLiteral("Also known as"), TextStyle::make(14, 600),
                                           &AppColors::textPrimary, 1, this));
    column->addSpacing(2);
    column->addWidget(new ConnectionsLabel(
        QStringLiteral("Nicknames and alternate names used to automatically link this in your notes and tasks."),
        TextStyle::make(12, 400), &AppColors::textSecondary, 0, this));
    column->addSpacing(8);

    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("aliasesList"));
    m_listColumn = new QVBoxLayout(m_list);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    m_listColumn->setSpacing(0);
    column->addWidget(m_list);

    auto* inputRow = new QWidget(this);
    auto* line = new QHBoxLayout(inputRow);
    line->setContentsMargins(0, 8, 0, 0);
    line->setSpacing(8);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("aliasesField"));
    m_field->setPlaceholderText(QStringLiteral("Add a nickname or alias"));
    m_field->setAccessibleName(QStringLiteral("Add a nickname or alias"));
    m_field->setMaxLength(kMaxAliasLength);
    QObject::connect(m_field, &QLineEdit::returnPressed, this, [this] { addAlias(); });
    line->addWidget(new AliasInputFrame(m_field, inputRow), 1);
    m_add = new IconButton(
        kAliasAddGlyph, 20, QSize(36, 36), QStringLiteral("Add alias"), [this] { addAlias(); }, inputRow);
    m_add->setObjectName(QStringLiteral("aliasesAdd"));
    m_add->setToolTip(QStringLiteral("Add alias"));
    line->addWidget(m_add);
    column->addWidget(inputRow);

    // Subscribed after the widgets exist, because the callback goes straight to m_list and
    // m_listColumn.
    m_aliases = watch(m_container, entityAliasesProvider(m_item), this,
                      [this](const AsyncValue<QList<EntityAlias>>& value) { showAliases(value); });
}

AliasesEditor::~AliasesEditor() = default;

// Reads the provider at the moment of the call instead of keeping a copy. An error is tested
// first, so a list held beside an error is not used to find duplicates.
std::optional<QList<EntityAlias>> AliasesEditor::loadedAliases() const {
    const AsyncValue<QList<EntityAlias>> value = m_container.read(entityAliasesProvider(m_item));
    if (value.hasError() || !value.hasValue())
        return std::nullopt; // nothing to compare with
    return value.value();
}

void AliasesEditor::addAlias() {
    const QString text = m_field->text().trimmed();
    switch (checkAliasToAdd(text, m_adding, loadedAliases())) {
    case AliasAddCheck::empty:
    case AliasAddCheck::busy:
        return;
    case AliasAddCheck::duplicate:
        showMessage(aliasAlreadyListedMessage(text));
        m_field->clear();
        return;
    case AliasAddCheck::send:
        break;
    }
    // Raised before the write starts. Only the button is disabled by it; the Return key still
    // reaches addAlias, where the flag makes the check answer busy.
    setAdding(true);
    // The shared pointer travels into the coroutine and keeps the mutations object alive until the
    // write has ended, even if the editor is destroyed first.
    auto mutations = m_container.read(aliasMutationsProvider.notifier()).shared_from_this();
    detach(runAdd(QPointer(this), std::static_pointer_cast<AliasMutations>(mutations), m_item, text),
           QStringLiteral("[AliasesEditor]"));
}

// The parameters are taken by value so that the coroutine holds its own copies across the await;
// references into the editor could dangle by then.
QCoro::Task<> AliasesEditor::runAdd(QPointer<AliasesEditor> self, std::shared_ptr<AliasMutations> mutations,
                                    EntityKey item, QString text) {
    bool done = false;
    try {
        // Queued offline counts as done too.
        co_await mutations->addAlias(item.first, item.second, text);
        done = true;
    } catch (const CancelledError&) {
        // Cancellation is passed on to the detached task and is neither logged nor shown here as a
        // failed add.
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[AliasesEditor] add failed: ") + errorText(error));
    }
    // The editor may have been destroyed during the await; the QPointer is then null and there is
    // no field or button left to update.
    if (!self)
        co_return;
    if (done)
        self->m_field->clear();
    else
        self->showMessage(QStringLiteral("Could not add alias"));
    self->setAdding(false);
}

// Takes the same route as addAlias but needs no check and no flag, as there is no typed text to
// keep or clear.
void AliasesEditor::removeAlias(const QString& aliasId) {
    auto mutations = m_container.read(aliasMutationsProvider.notifier()).shared_from_this();
    detach(runRemove(QPointer(this), std::static_pointer_cast<AliasMutations>(mutations), m_item, aliasId),
           QStringLiteral("[AliasesEditor]"));
}

QCoro::Task<> AliasesEditor::runRemove(QPointer<AliasesEditor> self, std::shared_ptr<AliasMutations> mutations,
                                       EntityKey item, QString aliasId) {
    bool failed = false;
    try {
        co_await mutations->removeAlias(item.first, item.second, aliasId);
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        logLine(QStringLiteral("[AliasesEditor] remove failed: ") + errorText(error));
        failed = true;
    }
    // Success needs no step here: the chip goes when the provider delivers a list without it.
    if (self && failed)
        self->showMessage(QStringLiteral("Could not remove alias"));
}

void AliasesEditor::showMessage(const QString& text) {
    showToast(m_container, text, ToastTone::info);
}

void AliasesEditor::setAdding(bool adding) {
    m_adding = adding;
    m_add->setEnabled(!adding);
}

// Empties the list area before a rebuild. Hiding and unparenting act at once, so chips() and
// showsSpinner() no longer find the old widgets, while deletion waits for the event loop because a
// chip's own remove callback may still be running.
void AliasesEditor::clearList() {
    for (QWidget* child : m_list->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        child->deleteLater();
    }
    // takeAt hands over ownership of the item, so it is deleted here. Spacings, such as those
    // around the spinner, have no widget and would otherwise pile up with each rebuild.
    while (QLayoutItem* item = m_listColumn->takeAt(0))
        delete item;
}

void AliasesEditor::showAliases(const AsyncValue<QList<EntityAlias>>& value) {
    clearList();
    // An error counts only once loading has ended. During a retry the code falls through: a list
    // still held stays visible as chips, and without one the spinner shows.
    if (value.hasError() && !value.isLoading()) {
        m_listColumn->addWidget(new ConnectionsLabel(QStringLiteral("Could not load aliases"), TextStyle::make(12, 400),
                                                     &AppColors::danger, 0, m_list));
        return;
    }
    if (!value.hasValue()) {
        auto* spinner = new LoadingSpinner(16, 2, std::nullopt, m_list);
        m_listColumn->addSpacing(8);
        m_listColumn->addWidget(spinner, 0, Qt::AlignLeft);
        m_listColumn->addSpacing(8);
        return;
    }
    const QList<EntityAlias> ordered = aliasesInChipOrder(value.value());
    if (ordered.isEmpty())
        return; // no chips and no placeholder
    auto* chips = new QWidget(m_list);
    auto* wrap = new WrapLayout(chips, 8);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const EntityAlias& alias : ordered) {
        const bool derived = isDerivedAlias(alias);
        std::function<void()> remove;
        // A derived alias keeps an empty callback, so its chip has nothing to call. The id is
        // copied into the lambda because the ordered list is gone when the chip is pressed.
        if (!derived)
            remove = [this, id = alias.id()] { removeAlias(id); };
        wrap->addWidget(new AliasChip(alias.alias(), derived, std::move(remove), chips));
    }
    m_listColumn->addWidget(chips);
}

QList<AliasChip*> AliasesEditor::chips() const {
    // The search is recursive, which it must be: the chips sit in a wrapper widget inside m_list
    // and are not its direct children.
    return m_list->findChildren<AliasChip*>();
}

bool AliasesEditor::showsSpinner() const {
    return m_list->findChild<LoadingSpinner*>() != nullptr;
}

bool AliasesEditor::showsLoadError() const {
    const auto labels = m_list->findChildren<ConnectionsLabel*>();
    return std::any_of(labels.begin(), labels.end(), [](const ConnectionsLabel* label) {
        // The error label is recognised by its text alone, so this string must stay equal to the
        // one in showAliases.
        return label->text() == QStringLiteral("Could not load aliases");
    });
}

} // namespace korvella
