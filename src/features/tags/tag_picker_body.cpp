/*
 * Shows a searchable list of tags, keeps the set of chosen ones and hosts the form for creating
 * another. A new query, a tap or a change in the tags provider ends in rebuild(), which drops the
 * rows and makes them afresh from the provider, the query, the selection and m_showForm. The
 * create form alone survives a rebuild, since it holds what the user has typed. A create runs
 * detached from the view and reports to createFinished, which selects the new tag and closes the
 * form. m_labels records, in order, what the last rebuild put on show.
 */
#include "features/tags/tag_picker_body.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "features/tags/tag_create_form.h"
#include "features/tags/tag_mutations.h"
#include "features/tags/tag_providers.h"
#include "features/tags/tag_view_parts.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/error_state_view.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/search/search_field.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_controller.h"

#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

// The panel paints the surface; the scroll area and its viewport show it through.
void tagPickerBodyMakeTransparent(QScrollArea* scroll) {
    QPalette palette = scroll->palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    scroll->setPalette(palette);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setAutoFillBackground(false);
}

constexpr char32_t kCheckedGlyph = 0xE159;
constexpr char32_t kUncheckedGlyph = 0xEF53;
constexpr char32_t kTagPickerBodyAddGlyph = 0xE047;
const QColor kErrorText{0xB0, 0x43, 0x2A};

// One tag with its tick. The sheet shows a tinted square and the theme's primary colour for the tick; the
// popover a dot, and a chosen row takes the tag's own colour (the accent when it has none).
class TagPickerRow : public PressableControl {
public:
    TagPickerRow(const Tag& tag, bool selected, bool popover, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_name(tag.name())
        , m_color(popover ? tagRowColor(tag) : tagSwatchColor(tag))
        , m_selected(selected)
        , m_popover(popover) {
        // tapTag finds a row by this name, so it has to be the full tag name, not the shortened
        // one that is painted.
        setAccessibleName(m_name);
        setFixedHeight(popover ? 36 : 48);
        setCursor(Qt::PointingHandCursor);
    }
    // Runs the same action as a press, for tapTag.
    void tap() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (m_popover)
            paintPopover(p, colors);
        else
            paintSheet(p, colors);
    }

private:
    void paintSheet(QPainter& p, const AppColors& colors) {
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.04));
            p.drawRoundedRect(QRectF(rect()).adjusted(0, 2, 0, -2), 10, 10);
        }
        const QRectF square(8, height() / 2.0 - 12, 24, 24);
        if (m_color) {
            // Scaled by the colour's own alpha, so a translucent tag colour stays fainter than a
            // solid one: alpha 0.5 gives a fill of 0.1.
            p.setBrush(withOpacity(*m_color, m_color->alphaF() * 0.2));
            p.setPen(QPen(*m_color, 2));
            // The inset makes room for half of the 2 px pen, so the outlined square is as large as
            // the plain one below.
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 4, 4);
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colors.surfaceSunken);
            p.drawRoundedRect(square, 4, 4);
        }
        const QFont font = TextStyle::make(14, 500).font();
        p.setFont(font);
        p.setPen(colors.textPrimary);
        // Leaves 44 px on the left for the square and 44 on the right for the tick: in a row 300
        // px wide the name gets 212 and is cut with an ellipsis beyond that.
        const QRectF text(44, 0, width() - 44 - 44, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(m_name, Qt::ElideRight, int(text.width())));
        IconPainter::paint(p, QRectF(width() - 36, 0, 24, height()), m_selected ? kCheckedGlyph : kUncheckedGlyph, 22,
                           m_selected ? accentColor : colors.textSecondary);
    }

    void paintPopover(QPainter& p, const AppColors& colors) {
        // The accent stands in for the row tint, name and tick only. The dot below tests m_color
        // itself, so a tag without a colour keeps a hollow one.
        const QColor own = m_color.value_or(accentColor);
        const QRectF box = QRectF(rect()).adjusted(6, 1, -6, -1);
        p.setPen(Qt::NoPen);
        if (m_selected) {
            p.setBrush(withOpacity(own, 0.08));
            p.drawRoundedRect(box, 8, 8);
        } else if (hovered() || keyboardFocus()) {
            // A chosen row keeps its own tint under the pointer; the hover tint is for the others.
            p.setBrush(withOpacity(colors.textPrimary, 0.04));
            p.drawRoundedRect(box, 8, 8);
        }
        const QRectF dot(16, height() / 2.0 - 5, 10, 10);
        if (m_color) {
            p.setBrush(withOpacity(*m_color, m_color->alphaF() * 0.8));
            p.drawEllipse(dot);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colors.border, 1));
            p.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const QFont font = TextStyle::make(13, m_selected ? 500 : 400).font();
        p.setFont(font);
        p.setPen(m_selected ? own : colors.textPrimary);
        // In a row 280 px wide the name gets 204 px, between the dot and the tick.
        const QRectF text(36, 0, width() - 36 - 40, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(m_name, Qt::ElideRight, int(text.width())));
        IconPainter::paint(p, QRectF(width() - 34, 0, 20, height()), m_selected ? kCheckedGlyph : kUncheckedGlyph, 18,
                           m_selected ? own : colors.textTertiary);
    }

    QString m_name;
    std::optional<QColor> m_color;
    bool m_selected;
    bool m_popover;
};

// The plus sign and "Create new tag".
class CreateTagRow : public PressableControl {
public:
    CreateTagRow(bool popover, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_popover(popover) {
        setAccessibleName(QStringLiteral("Create new tag"));
        setFixedHeight(popover ? 36 : 48);
        setCursor(Qt::PointingHandCursor);
    }
    void tap() { activate(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        if (hovered() || keyboardFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, 0.04));
            p.drawRoundedRect(QRectF(rect()).adjusted(m_popover ? 6 : 0, 2, m_popover ? -6 : 0, -2), 8, 8);
        }
        const QColor color = m_popover ? colors.textSecondary : colors.textPrimary;
        const double left = m_popover ? 12 : 8;
        IconPainter::paint(p, QRectF(left, 0, m_popover ? 18 : 24, height()), kTagPickerBodyAddGlyph,
                           m_popover ? 18 : 22, color);
        p.setFont(TextStyle::make(m_popover ? 13 : 14, 500).font());
        p.setPen(color);
        // The label starts at 12 + 24 = 36 in the popover and 8 + 36 = 44 in the sheet, in line
        // with the tag names in TagPickerRow. A change to one offset needs the other.
        p.drawText(QRectF(left + (m_popover ? 24 : 36), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Create new tag"));
    }

private:
    bool m_popover;
};

// The create, awaited apart from the view: the body hears of the result only while it is still there.
QCoro::Task<> createAndChoose(QPointer<TagPickerBody> body, std::shared_ptr<TagMutationsNotifier> mutations,
                              CreateTagRequest request, std::shared_ptr<CreateAttempt> attempt) {
    // Both outcomes are kept until after the try block, so success and failure reach the body
    // through the same call. An empty `created` means the create failed.
    std::optional<Tag> created;
    std::exception_ptr failure;
    try {
        auto creating = mutations->createTag(std::move(request), std::move(attempt));
        created = co_await creating;
    } catch (const CancelledError&) {
        // Passed straight on: a cancelled create is neither logged as a failure nor reported to
        // the body.
        throw;
    } catch (...) {
        failure = std::current_exception();
        logError(QStringLiteral("[TagPicker]"), QStringLiteral("Create tag failed"), failure);
    }
    // The pointer turns null if the widget was destroyed during the await.
    if (body)
        body->createFinished(created);
    // Thrown only now, so the form can be used again before the error reaches runWithErrorToast.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

TagPickerBody::TagPickerBody(ProviderContainer& container, TagPickerVariant variant, const QStringList& selected,
                             QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_variant(variant)
    , m_selection(selected) {
    setObjectName(QStringLiteral("tagPickerBody"));
    const bool popover = variant == TagPickerVariant::popover;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(popover ? 0 : 12);

    m_searchText = new TextController(QString(), this);
    SearchField::Options options;
    options.hintText = popover ? QStringLiteral("Search…") : QStringLiteral("Search tags…");
    m_search = new SearchField(
        m_searchText, nullptr, [this](const QString& text) { setQuery(text); }, options, this);
    if (popover) {
        auto* searchBox = new QWidget(this);
        auto* searchRow = new QVBoxLayout(searchBox);
        searchRow->setContentsMargins(12, 8, 12, 8);
        searchRow->addWidget(m_search);
        column->addWidget(searchBox);
        column->addWidget(new TagDivider(this));
    } else {
        column->addWidget(m_search);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("tagPickerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagPickerBodyMakeTransparent(scroll);
    m_list = new QWidget(scroll);
    m_list->setAutoFillBackground(false);
    // rebuild() fetches this layout back from m_list and casts it to QVBoxLayout, so its type must
    // not change here alone.
    auto* rows = new QVBoxLayout(m_list);
    rows->setContentsMargins(0, popover ? 4 : 0, 0, popover ? 6 : 0);
    rows->setSpacing(0);
    // QScrollArea wants the widget's layout in place before this call.
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);

    TagCreateFormOptions formOptions;
    formOptions.look = popover ? TagFormLook::popover : TagFormLook::sheet;
    // Only the note variant limits the name; 0 leaves the field unlimited for the others.
    formOptions.maxNameLength = variant == TagPickerVariant::note ? 100 : 0;
    // Lives as a hidden child of the list and enters the layout only when rebuild() finds
    // m_showForm set.
    m_form = new TagCreateForm(
        formOptions, [this] { submitCreate(); }, [this] { closeForm(); }, m_list);
    m_form->hide();

    // Comes last because its callback runs rebuild(), which needs m_list and m_form.
    m_tags = watch(m_container, tagsProvider, this, [this](const AsyncValue<QList<Tag>>&) { rebuild(); });
}

TagPickerBody::~TagPickerBody() = default;

void TagPickerBody::setQuery(const QString& query) {
    // An unchanged text would only replace the rows with equal ones.
    if (query == m_query)
        return;
    m_query = query;
    rebuild();
}

// Finds only rows now on show, so a tag filtered out by the query gives false; of two tags with
// one name the first is tapped. The return right after tap() matters: the tap runs rebuild(),
// which clears the list this loop is walking.
bool TagPickerBody::tapTag(const QString& name) {
    for (QWidget* row : m_rows) {
        if (auto* tagRow = dynamic_cast<TagPickerRow*>(row); tagRow && tagRow->accessibleName() == name) {
            tagRow->tap();
            return true;
        }
    }
    return false;
}

// Gives false while the form is open or the tags are not there to list, as rebuild() adds no
// create row then. It returns right after the tap for the same reason as tapTag.
bool TagPickerBody::tapCreateRow() {
    for (QWidget* row : m_rows) {
        if (auto* create = dynamic_cast<CreateTagRow*>(row)) {
            create->tap();
            return true;
        }
    }
    return false;
}

void TagPickerBody::submitCreate() {
    // A name of nothing but spaces becomes empty here and is not sent.
    const QString name = m_form->name().trimmed();
    // One create at a time: a second press while the first is on its way would make a second tag.
    if (name.isEmpty() || m_creating)
        return;
    m_creating = true;
    // Only quick add shows the create as running. In the other variants m_creating alone turns a
    // second press away.
    if (m_variant == TagPickerVariant::quickAdd)
        m_form->setBusy(true);
    // A shared pointer, so the notifier lives until the detached create has finished, even when
    // the body is gone by then.
    auto mutations = std::static_pointer_cast<TagMutationsNotifier>(
        m_container.read(tagMutationsProvider.notifier()).shared_from_this());
    CreateTagRequest request({.name = name, .color = m_form->color()});
    QPointer<TagPickerBody> self = this;
    detach(runWithErrorToast(this,
                             [self, mutations, request, attempt = m_createAttempt] {
                                 return createAndChoose(self, mutations, request, attempt);
                             }),
           QStringLiteral("[TagPicker]"));
}

// Ends the busy state whichever way the create went. After a failure the form stays open with its
// name and colour, ready for another press.
void TagPickerBody::createFinished(const std::optional<Tag>& created) {
    m_creating = false;
    m_form->setBusy(false);
    if (!created)
        return;
    // Takes the id from the result rather than the one sent, as the server may answer with a tag
    // it already had.
    m_selection.add(created->id());
    m_form->reset();
    closeForm();
}

// Serves Cancel as well as a finished create. The form is emptied so that it opens blank the next
// time.
void TagPickerBody::closeForm() {
    m_form->reset();
    m_showForm = false;
    rebuild();
}

// Clears the layout, then shows one of three states: an error, a spinner, or the tags followed by
// the form or the create row. Rows fix their tick and colours when they are built, so a change in
// the selection needs a rebuild to be seen.
void TagPickerBody::rebuild() {
    auto* column = static_cast<QVBoxLayout*>(m_list->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        QWidget* w = item->widget();
        // Spacers and stretches have no widget, and the form is kept for reuse. takeAt gives up
        // the layout item only, so the item and its widget are deleted separately.
        if (w && w != m_form) {
            // Out of sight at once: the row may be the one whose tap led here, so it goes after this event.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // The old rows still exist until the event loop deletes them, so their pointers must not stay
    // where tapTag would find them.
    m_rows.clear();
    m_labels.clear();
    const bool popover = m_variant == TagPickerVariant::popover;
    const AsyncValue<QList<Tag>>& state = m_container.read(tagsProvider);
    // The error shows only when there is nothing better: a failed refresh that still has a value
    // goes on listing the tags, and a retry under way without one shows the spinner.
    if (state.hasError() && !state.isLoading() && !state.hasValue()) {
        // The form has just been taken out of the layout, so left visible it would stay on top at
        // its old place.
        m_form->hide();
        if (popover) {
            auto* text = new TagText(QStringLiteral("Error loading tags"), TextStyle::make(13, 400),
                                     &AppColors::textSecondary, m_list);
            text->setFixedColor(kErrorText);
            text->setContentsMargins(16, 12, 16, 12);
            column->addWidget(text);
            m_labels << text->text();
        } else {
            column->addWidget(new ErrorStateView(state.error(), {}, true, m_list), 0, Qt::AlignHCenter);
            m_labels << QStringLiteral("error");
        }
        column->addStretch(1);
        return;
    }
    if (!state.hasValue()) {
        m_form->hide();
        auto* spinner = popover ? new LoadingSpinner(20, 2, std::nullopt, m_list) : new LoadingSpinner(32, 2.5);
        // The larger spinner is made without a parent, so it gets one here; for the popover's this
        // changes nothing.
        spinner->setParent(m_list);
        column->addSpacing(16);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addStretch(1);
        m_labels << QStringLiteral("loading");
        return;
    }
    const QList<Tag> shown = tagsMatching(*state.valuePtr(), m_query);
    for (const Tag& tag : shown) {
        // Copied because the press lambda outlives this loop and the local list that `tag` refers
        // to.
        const QString id = tag.id();
        auto* row = new TagPickerRow(
            tag, m_selection.contains(id), popover,
            [this, id, popover] {
                if (popover)
                    selectionFeedback();
                // Has to come before rebuild(), which reads the selection to decide each tick.
                m_selection.toggle(id);
                rebuild();
            },
            m_list);
        m_rows << row;
        m_labels << tag.name();
        column->addWidget(row);
    }
    // Needs a query that is more than spaces, so a user with no tags at all is not told that a
    // search failed.
    if (popover && shown.isEmpty() && !m_query.trimmed().isEmpty()) {
        auto* none = new TagText(QStringLiteral("No matches found"), TextStyle::make(13, 400),
                                 &AppColors::textSecondary, m_list, Qt::AlignCenter);
        none->setContentsMargins(12, 10, 12, 10);
        column->addWidget(none);
        m_labels << none->text();
    }
    if (m_showForm) {
        // Adding the form again at the end puts it below the tags, with the name and colour it
        // held before the rebuild.
        column->addWidget(m_form);
        m_form->show();
        m_labels << QStringLiteral("form");
    } else {
        m_form->hide();
        auto* create = new CreateTagRow(
            popover,
            [this] {
                m_showForm = true;
                // Shows the form, so it must run before the focus is set. It also retires the row
                // whose lambda this is; the row is deleted only later, which keeps the captured
                // pointer usable on the next line.
                rebuild();
                m_form->focusName();
            },
            m_list);
        m_rows << create;
        m_labels << QStringLiteral("Create new tag");
        column->addWidget(create);
    }
    // Takes up the spare height, so a short list stays at the top rather than spreading over the
    // scroll area.
    column->addStretch(1);
}

} // namespace korvella
