/*
 * Shows one note as a list row that can be bound again to another note. `bind` stores the note and
 * options, refreshes texts, swipe actions and watches, then measures the row; later tag, area and
 * project changes come in through the watches. The inner body both places child widgets and paints
 * the rest from the same height sums, so those must agree. Whatever can change the height ends in
 * `heightChanged`, which tells the list only about a real difference. Clicks and long presses are
 * read by an event filter on the swipe row, while `applyFrame` turns the entrance value into
 * offset and opacity.
 */
#include "features/notes/note_list_item.h"

#include "core/state/provider_container.h"
#include "core/state/watch.h"
#include "core/time/device_timezone.h"
#include "features/notes/note_display.h"
#include "features/notes/note_list_item_actions.h"
#include "features/notes/note_location.h"
#include "features/notes/note_mutations.h"
#include "features/notes/note_row_state.h"
#include "features/projects/project_providers.h"
#include "features/tags/tag_chip_list.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/virtual_list_model.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/rows/selection_checkbox.h"
#include "shared/components/rows/swipe_action_row.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/text/highlighted_text.h"
#include "shared/components/text/mention_rich_text.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/entity_kinds.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"
#include "shared/utils/text_utils.h"

#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace korvella {

using namespace std::chrono_literals;

namespace {

// The insets are the margin outside the painted background, the pads the room inside it. Together
// they put the content 8 + 12 = 20 px from the left edge and 2 + 10 = 12 px from the top.
constexpr int kNoteRowInsetX = 8;
constexpr int kNoteRowInsetY = 2;
constexpr int kNoteRowPadX = 12;
constexpr int kNoteRowPadY = 10;
constexpr int kNoteRowCheck = 28; // the selection check's drawing box; its 44 px target reaches 8 px beyond it
constexpr int kNoteRowLeadingGap = 10;
constexpr int kNoteRowPin = 16;
constexpr int kNoteRowPinGap = 6;
constexpr int kNoteRowMore = 28;
constexpr int kNoteRowMoreGap = 4;
constexpr int kNoteRowPreviewGap = 2;
constexpr int kNoteRowMetaGap = 4;
constexpr int kNoteRowTagsGap = 6;
constexpr int kNoteRowDot = 6;

constexpr char32_t kNoteRowPinGlyph = 0xE4F4;
constexpr char32_t kNoteRowMoreGlyph = 0xE404;
constexpr char32_t kNoteRowArchiveGlyph = 0xEE82;
const QColor kNoteRowArchiveAmber{0xD9, 0x9C, 0x3B};

TextStyle noteRowTitleStyle() {
    return TextStyle::make(15, 600, 0, 1.3);
}
TextStyle noteRowPreviewStyle() {
    return TextStyle::make(13, 400, 0, 1.4);
}
TextStyle noteRowMetaStyle() {
    return TextStyle::make(12, 400, 0, 1.4);
}

// Rounds up to whole pixels, because child geometry is in integers: a line height of 19.5 takes 20
// px, where cutting it to 19 could clip the text.
int noteRowLineHeight(const TextStyle& style) {
    return int(std::ceil(style.lineHeight()));
}

} // namespace

// With the title "Plan" and the day "Today" this gives "Note: Plan, Updated Today".
QString noteRowAccessibleLabel(const QString& displayTitle, const QString& updatedDay) {
    return QStringLiteral("Note: ") + displayTitle + QStringLiteral(", Updated ") + updatedDay;
}

// Staggers the first rows and caps the wait: position 3 waits 150 ms, positions 5 and above 250
// ms, and a negative position does not wait.
std::chrono::milliseconds noteRowEntryDelay(int position) {
    return 50ms * std::clamp(position, 0, 5);
}

// The row's content: background, pin marker and meta line painted; title, preview, tags, the selection check and
// "More options" placed as children.
class NoteListItemBody : public QWidget {
public:
    // Built from the row's own initializer list, when the row's other child widgets do not exist
    // yet. So it may only store the pointer here, not read through it.
    explicit NoteListItemBody(NoteListItem* row)
        : QWidget(nullptr)
        , m_row(row) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // The area inside insets and pads. For a row 360 px wide it runs from x = 20 to x = 339, since
    // `QRect::right()` is the last pixel inside and not the edge after it.
    QRect contentRect() const {
        return rect().adjusted(kNoteRowInsetX + kNoteRowPadX, kNoteRowInsetY + kNoteRowPadY,
                               -kNoteRowInsetX - kNoteRowPadX, -kNoteRowInsetY - kNoteRowPadY);
    }
    // Room kept before the pin and the text. Selection mode wins over the drag handle's space: the
    // check takes 28 + 10 = 38 px even when `reserveHandleSpace` is set.
    int leadingWidth() const {
        if (m_row->m_options.selectionMode)
            return kNoteRowCheck + kNoteRowLeadingGap;
        return m_row->m_options.reserveHandleSpace ? NoteListItem::kHandleSpace + 4 : 0;
    }
    int pinWidth() const { return m_row->m_note.isPinned() ? kNoteRowPin + kNoteRowPinGap : 0; }
    int columnLeft() const { return kNoteRowInsetX + kNoteRowPadX + leadingWidth() + pinWidth(); }
    // The "More options" button keeps its room whether or not it shows, so hovering never wraps the text again.
    int columnWidth(int width) const {
        // At a width of 360 the right limit is 360 - 8 - 12 - 28 - 4 = 308. A plain row's column
        // starts at 20 and is 288 px wide; a pinned one starts at 42 and has 266 px.
        const int right = width - kNoteRowInsetX - kNoteRowPadX - kNoteRowMore - kNoteRowMoreGap;
        // A very narrow row would give zero or a negative width; the text views are asked for
        // their height at 1 px at least.
        return std::max(1, right - columnLeft());
    }
    int titleHeight(int width) const {
        // One title line is the least height, so an empty title still keeps its place and the
        // lines below it do not move up.
        return std::max(noteRowLineHeight(noteRowTitleStyle()), m_row->titleView()->heightForWidth(columnWidth(width)));
    }
    // The gap above the preview belongs to its height, so a hidden preview adds nothing at all.
    // The tags follow the same rule.
    int previewHeight(int width) const {
        if (!m_row->showsPreview())
            return 0;
        return kNoteRowPreviewGap + m_row->m_preview->heightForWidth(columnWidth(width));
    }
    int metaHeight() const { return kNoteRowMetaGap + noteRowLineHeight(noteRowMetaStyle()); }
    int tagsHeight(int width) const {
        if (m_row->m_tags.isEmpty())
            return 0;
        return kNoteRowTagsGap + m_row->m_tagChips->heightForWidth(columnWidth(width));
    }
    // The single source of the row's height, top to bottom: title, preview, meta line, tags, plus
    // 2 * (2 + 10) = 24 px of margins. A new part must be added here and in `place`, and in
    // `metaRect` too if it stands above the meta line.
    int heightFor(int width) const {
        return 2 * (kNoteRowInsetY + kNoteRowPadY) + titleHeight(width) + previewHeight(width) + metaHeight() +
               tagsHeight(width);
    }
    // The meta line is painted and not a child widget, so its position is worked out again from
    // the same heights that `place` uses.
    QRect metaRect() const {
        const int top = contentRect().top() + titleHeight(width()) + previewHeight(width()) + kNoteRowMetaGap;
        return QRect(columnLeft(), top, columnWidth(width()), noteRowLineHeight(noteRowMetaStyle()));
    }
    QRect handleRect() const {
        const QRect content = contentRect();
        const int line = noteRowLineHeight(noteRowTitleStyle());
        // Centres a 28 px high box on the first title line. It may begin above the content: with a
        // 20 px line it starts (20 - 28) / 2 = -4 px from the content's top.
        return QRect(content.left() - 2, content.top() + (line - 28) / 2, NoteListItem::kHandleSpace, 28);
    }

    // Gives every child its geometry from the present width and texts. It runs on a resize of the
    // body and also directly, because a new text can change the layout while the body keeps its
    // size.
    void place() {
        const QRect content = contentRect();
        const int w = width();
        const int line = noteRowLineHeight(noteRowTitleStyle());
        // The 44 px target starts 8 px left of the content so that the 28 px check drawn in its
        // middle lines up with the content's edge: (44 - 28) / 2 = 8.
        m_row->m_selection->setGeometry(content.left() - 8, content.top() + (line - 44) / 2, 44, 44);
        const int left = columnLeft();
        const int columnW = columnWidth(w);
        const int titleH = titleHeight(w);
        // Both title views get the same place, whichever of them shows. The highlighted one is
        // made only when first needed and may be null.
        for (QWidget* title :
             {static_cast<QWidget*>(m_row->m_mentionTitle), static_cast<QWidget*>(m_row->m_highlightTitle)})
            if (title)
                title->setGeometry(left, content.top(), columnW, titleH);
        int y = content.top() + titleH;
        if (m_row->showsPreview()) {
            const int h = m_row->m_preview->heightForWidth(columnW);
            m_row->m_preview->setGeometry(left, y + kNoteRowPreviewGap, columnW, h);
            y += kNoteRowPreviewGap + h;
        }
        // Nothing is placed for the meta line, but its height must be passed over or the tags
        // would lie on top of it.
        y += metaHeight();
        if (!m_row->m_tags.isEmpty())
            m_row->m_tagChips->setGeometry(left, y + kNoteRowTagsGap, columnW,
                                           m_row->m_tagChips->heightForWidth(columnW));
        // The + 1 makes up for `right()` being the last pixel inside: at a width of 360 the button
        // starts at 339 + 1 - 28 = 312, which is 4 px after the text column's end at 308.
        m_row->m_more->move(content.right() + 1 - kNoteRowMore, content.top() + (line - kNoteRowMore) / 2);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = m_row->backgroundColor();
        // Outside hover the colour is fully transparent, and the drawing is skipped.
        if (fill.alpha() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()).adjusted(kNoteRowInsetX, kNoteRowInsetY, -kNoteRowInsetX, -kNoteRowInsetY),
                              8, 8);
        }
        const AppColors& colors = AppColors::of(this);
        const QRect content = contentRect();
        if (m_row->m_note.isPinned()) {
            const int line = noteRowLineHeight(noteRowTitleStyle());
            const QRectF pin(content.left() + leadingWidth(), content.top() + (line - kNoteRowPin) / 2.0, kNoteRowPin,
                             kNoteRowPin);
            IconPainter::paint(p, pin, kNoteRowPinGlyph, kNoteRowPin, accentColor);
        }
        const QRectF meta = metaRect();
        double x = meta.left();
        const TextStyle style = noteRowMetaStyle();
        if (!m_row->m_locationLabel.isEmpty()) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_row->m_locationColor);
            p.drawEllipse(QRectF(x, meta.center().y() - kNoteRowDot / 2.0, kNoteRowDot, kNoteRowDot));
            x += kNoteRowDot + 6;
            // The place gives way first: "Updated …" always shows whole.
            const QFontMetricsF metrics(style.font());
            const QString tail = QStringLiteral(" · ") + m_row->m_updatedText;
            const double tailWidth = metrics.horizontalAdvance(tail) + 1;
            // The place gets its own width or what the tail leaves, whichever is less. Of 288 px
            // the dot and its gap take 12; with a tail of 120 px at most 156 px stay for the
            // label.
            const double labelWidth =
                std::min(metrics.horizontalAdvance(m_row->m_locationLabel) + 1, meta.right() - x - tailWidth);
            // With no room left the label is dropped, and the tail follows the dot directly.
            if (labelWidth > 0) {
                paintOneLine(p, QRectF(x, meta.top(), labelWidth, meta.height()), style, m_row->m_locationLabel,
                             colors.textSecondary);
                x += labelWidth;
            }
            paintOneLine(p, QRectF(x, meta.top(), std::max(0.0, meta.right() - x), meta.height()), style, tail,
                         colors.textSecondary);
            return;
        }
        paintOneLine(p, meta, style, m_row->m_updatedText, colors.textSecondary);
    }

private:
    NoteListItem* m_row;
};

NoteListItem::NoteListItem(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_body(new NoteListItemBody(this))
    , m_entrance(new AnimationController(this, kEntranceDuration, std::nullopt, 1.0))
    , m_entranceDelay(new AnimationTimer(this))
    , m_longPressTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("noteListItem"));
    // The widgets are nested: the body in the keyboard row, that in the swipe row, and that in
    // this widget. Moving or fading the swipe row therefore moves or fades the whole content.
    m_keys = new KeyboardRow(m_body, KeyboardRow::Callbacks{});
    m_keys->setFocusRadius(10);
    m_swipe = new SwipeActionRow(m_keys, std::nullopt, std::nullopt, this);
    m_swipe->installEventFilter(this);

    m_selection = new SelectionCheckbox(false, {}, m_body);
    m_selection->hide();
    m_mentionTitle = new MentionRichText(m_body);
    m_mentionTitle->setMaxLines(1);
    m_mentionTitle->setTextStyle(noteRowTitleStyle());
    m_preview = new MentionRichText(m_body);
    m_preview->setMaxLines(2);
    m_preview->hide();
    const auto openMention = [this](const MentionToken& token) {
        // A linked item without a page of its own opens the start page.
        if (m_options.navigator)
            m_options.navigator->push(entityRoutePath(token.type, token.id).value_or(QStringLiteral("/")));
    };
    m_mentionTitle->setOnTap(openMention);
    m_preview->setOnTap(openMention);
    m_tagChips = new TagChipList({}, m_body);
    m_tagChips->hide();
    m_more = new IconButton(
        kNoteRowMoreGlyph, 18, QSize(kNoteRowMore, kNoteRowMore), QStringLiteral("More options"),
        [this] { showMenu(); }, m_body);
    m_more->hide();

    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(int(kLongPress.count()));
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        // Set before `longPress` runs, so that letting the button go afterwards does not open the
        // note as well.
        m_longPressed = true;
        m_pressed = false;
        longPress();
    });
    connect(m_entrance, &AnimationController::valueChanged, this, [this] { applyFrame(); });
    // The tag chips and the texts ask for a new layout as they change size; the body hears it.
    m_body->installEventFilter(this);
}

NoteListItem::~NoteListItem() = default;

// May be called again at any time, for the same note or another. The options must be stored before
// the calls below, since those read them, and the measuring comes last, once texts, tags and place
// are set.
void NoteListItem::bind(const Note& note, NoteListItemOptions options) {
    // Compared before `m_note` is overwritten. The same note keeps its tag watch and does not play
    // its entrance again.
    const bool sameNote = m_bound && m_note.id() == note.id();
    m_note = note;
    m_options = std::move(options);
    m_bound = true;
    if (m_options.selectionMode)
        setHovered(false);

    m_selection->setVisible(m_options.selectionMode);
    m_selection->bind(
        m_options.selected, m_options.onTap ? m_options.onTap : [this] { open(); });
    m_keys->setCallbacks(KeyboardRow::Callbacks{
        .onOpen = [this] { open(); },
        .onToggle = {},
        .onDelete = [this] { deleteNote(); },
        .onContextMenu = {},
    });
    m_keys->setRowEnabled(true);
    applySwipe();
    applyTexts();
    if (!sameNote) {
        const QString id = note.id();
        m_tagsWatch = watch(m_container, noteTagsFromCacheProvider(id), this, [this](const QList<Tag>& tags) {
            m_tags = tags;
            m_tagChips->setTags(tags);
            m_tagChips->setVisible(!tags.isEmpty());
            heightChanged();
        });
        playEntrance();
    }
    // Only a note that has a place reads the area tree (and keeps following it while it loads).
    if (m_note.areaId() || m_note.projectId()) {
        // The watch is not tied to one note, so it stays open from one placed note to the next and
        // is closed for a note without a place. Its callback ignores the value it gets, as
        // `applyLocation` reads the providers itself.
        if (!m_areasWatch.active())
            m_areasWatch = watch(m_container, areasWithProjectsProvider, this,
                                 [this](const AsyncValue<QList<AreaWithProjects>>&) { applyLocation(); });
        // Standalone projects matter only to a note with a project; one with just an area closes
        // this watch below.
        if (m_note.projectId() && !m_standaloneWatch.active())
            m_standaloneWatch = watch(m_container, standaloneProjectsProvider, this,
                                      [this](const QList<Project>&) { applyLocation(); });
    } else {
        m_areasWatch.close();
    }
    if (!m_note.projectId())
        m_standaloneWatch.close();
    applyLocation();
    applyFrame();
    m_body->place();
    m_body->update();
    heightChanged();
}

void NoteListItem::applyTexts() {
    m_displayTitle = noteDisplayTitle(m_note);
    // A note without a title takes its title from the preview, which then does not show again below it.
    const QString preview = m_note.title().isEmpty() ? QString() : notePreviewText(m_note);
    applyThemeColors();
    m_preview->setText(preview);
    m_preview->setVisible(!preview.isEmpty());
    const DayLabelContext context{m_container.read(noteClockProvider), m_container.read(timezoneServiceProvider)};
    const QString day = formatRelativeDay(m_note.updatedAt(), false, false, context);
    m_updatedText = QStringLiteral("Updated ") + day;
    const QString label = noteRowAccessibleLabel(m_displayTitle, day);
    setAccessibleName(label);
    m_keys->setAccessibleName(label);
    applyTitle();
}

// Returns whether the secondary colour changed since the last call, taking the preview's own
// colour as the memory of it. `event` relies on this to redo the place's colour only when needed.
bool NoteListItem::applyThemeColors() {
    const QColor secondary = AppColors::of(this).textSecondary;
    if (m_preview->textStyle().color == secondary)
        return false;
    m_preview->setTextStyle(noteRowPreviewStyle().withColor(secondary));
    return true;
}

void NoteListItem::applyTitle() {
    const TextStyle style = noteRowTitleStyle();
    const QString query = m_options.searchQuery.trimmed();
    // The query is trimmed first, so one made of spaces counts as none. A query that does not
    // match the title leaves the normal title view showing.
    if (!query.isEmpty() && matchesQuery(m_displayTitle, query)) {
        if (!m_highlightTitle) {
            m_highlightTitle = new HighlightedText(m_body);
            m_highlightTitle->setMaxLines(1);
            // Lets presses through to the row below; without it a click on a highlighted title
            // would land on the text view first.
            m_highlightTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_highlightTitle->setTextStyle(style);
        m_highlightTitle->setHighlightStyle(style.withWeight(700).withColor(accentColor));
        m_highlightTitle->setText(m_displayTitle);
        m_highlightTitle->setQuery(query);
        m_highlightTitle->show();
        m_mentionTitle->hide();
        return;
    }
    m_mentionTitle->setTextStyle(style);
    m_mentionTitle->setText(m_displayTitle);
    m_mentionTitle->show();
    if (m_highlightTitle)
        m_highlightTitle->hide();
}

void NoteListItem::applyLocation() {
    const bool placed = m_note.areaId() || m_note.projectId();
    if (!placed) {
        m_locationLabel.clear();
        m_locationColor = QColor();
        m_body->update();
        return;
    }
    const QColor fallback = AppColors::of(this).textSecondary;
    const QList<AreaWithProjects>* areas = m_container.read(areasWithProjectsProvider).valuePtr();
    // Areas without a value count as an empty tree. The watch set in `bind` runs this again when
    // they arrive.
    const QList<AreaWithProjects> tree = areas ? *areas : QList<AreaWithProjects>();
    const QList<Project> standalone =
        m_note.projectId() ? m_container.read(standaloneProjectsProvider) : QList<Project>();
    m_locationLabel = noteLocationLabel(m_note.areaId(), tree, m_note.projectId(), standalone);
    m_locationColor = noteLocationColor(m_note.areaId(), tree, fallback, m_note.projectId(), standalone);
    // A place that reads as the Inbox (both ids empty texts) shows none.
    if (m_locationLabel == QLatin1String("Inbox"))
        m_locationLabel.clear();
    m_body->update();
}

// Makes the two swipe actions anew at each bind, since they carry the note's id and the pin
// action's wording follows the pinned state. Selection mode takes both away.
void NoteListItem::applySwipe() {
    const QString id = m_note.id();
    QPointer<NoteListItem> self(this);
    const auto guarded = [self, id](QCoro::Task<> (NoteMutations::*write)(QString)) {
        // An action may outlive its binding: nothing is written once the row is gone or shows
        // another note, so a late swipe on note A cannot archive note B.
        if (!self || self->m_note.id() != id)
            return;
        selectionFeedback();
        // The task's function holds a shared owner of the notifier, and not a bare reference,
        // which could end before the write does.
        auto mutations = std::static_pointer_cast<NoteMutations>(
            self->m_container.read(noteMutationsProvider.notifier()).shared_from_this());
        self->runGuarded([mutations, id, write] { return ((*mutations).*write)(id); });
    };
    SwipeAction archive{kNoteRowArchiveGlyph, kNoteRowArchiveAmber, [guarded] { guarded(&NoteMutations::archiveNote); },
                        QStringLiteral("Archive")};
    SwipeAction pin{kNoteRowPinGlyph, accentColor, [guarded] { guarded(&NoteMutations::togglePin); },
                    m_note.isPinned() ? QStringLiteral("Unpin") : QStringLiteral("Pin")};
    if (m_options.selectionMode)
        m_swipe->setActions(std::nullopt, std::nullopt);
    else
        m_swipe->setActions(std::move(archive), std::move(pin));
}

// `isHidden` asks whether the view itself was hidden. `isVisible` would also be false while a
// parent is not shown yet, and the row would then be measured with the wrong title. `showsPreview`
// asks the same way for the same reason.
PaintedRichText* NoteListItem::titleView() const {
    if (m_highlightTitle && !m_highlightTitle->isHidden())
        return m_highlightTitle;
    return m_mentionTitle;
}

QString NoteListItem::previewText() const {
    return showsPreview() ? m_preview->text() : QString();
}

bool NoteListItem::showsPreview() const {
    return !m_preview->isHidden();
}

QString NoteListItem::metaText() const {
    if (m_locationLabel.isEmpty())
        return m_updatedText;
    return m_locationLabel + QStringLiteral(" · ") + m_updatedText;
}

QStringList NoteListItem::tagChipTexts() const {
    return m_tags.isEmpty() ? QStringList() : m_tagChips->chipTexts();
}

// The body's rectangle in the row's own coordinates, so it includes any shift of the swipe row
// during the entrance.
QRect NoteListItem::handleRect() const {
    return QRect(m_body->mapTo(this, m_body->handleRect().topLeft()), m_body->handleRect().size());
}

void NoteListItem::playEntrance() {
    // A delay still pending from the note bound before must not start the animation of this one.
    m_entranceDelay->cancel();
    bool play = m_options.animateEntrance;
    // With a shared `entrances` object, that decides whether this id still plays. Without one the
    // row only remembers its last note, so binding A, B and then A again plays three times.
    if (play)
        play = m_options.entrances ? m_options.entrances->take(m_note.id()) : m_lastEntranceId != m_note.id();
    m_lastEntranceId = m_note.id();
    if (!play) {
        m_entrance->setValue(1.0);
        return;
    }
    // Starts at 0 before the delay, so the row stays invisible while it waits instead of showing
    // and then vanishing.
    m_entrance->setValue(0.0);
    m_entranceDelay->start(m_options.entryDelay, [this] { m_entrance->forward(); });
}

double NoteListItem::entranceProgress() const {
    return m_entrance->value();
}

void NoteListItem::applyFrame() {
    const double t = Curves::easeOut()(m_entrance->value());
    const int full = m_body->heightFor(width());
    // Rises from a tenth of its height while it fades in.
    m_swipe->setGeometry(0, int(std::lround(0.1 * full * (1.0 - t))), width(), full);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(m_swipe->graphicsEffect());
    if (t >= 1.0) {
        // The effect draws the row through an extra pixmap, so it is removed once the row is
        // opaque. Setting null also deletes it, and the next entrance makes a new one.
        if (effect)
            m_swipe->setGraphicsEffect(nullptr);
        return;
    }
    if (!effect) {
        effect = new QGraphicsOpacityEffect(m_swipe);
        m_swipe->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(t, 0.0, 1.0));
}

QColor NoteListItem::backgroundColor() const {
    if (m_hovered && !m_options.selectionMode)
        return withOpacity(AppColors::of(this).textPrimary, 0.03);
    return Qt::transparent;
}

// Places the children again even when the height stays, since their widths or texts may differ.
// The new height is stored before the list hears of it, so a call that comes back in here with the
// same height ends at the comparison.
void NoteListItem::heightChanged() {
    m_body->place();
    const int full = m_body->heightFor(width());
    if (full == m_measuredHeight)
        return;
    m_measuredHeight = full;
    applyFrame();
    updateGeometry();
    VirtualListView::rowSizeChanged(this);
}

// A given `onTap` replaces the navigation and does not add to it.
void NoteListItem::open() {
    if (!m_bound)
        return;
    if (m_options.onTap) {
        m_options.onTap();
        return;
    }
    if (m_options.navigator)
        m_options.navigator->push(QStringLiteral("/notes/") + m_note.id());
}

// Reached from the held left button and from a right click. A given `onLongPress` takes the place
// of the menu.
void NoteListItem::longPress() {
    if (!m_bound)
        return;
    if (m_options.onLongPress) {
        m_options.onLongPress();
        return;
    }
    showMenu();
}

void NoteListItem::showMenu() {
    if (m_bound)
        NoteRowActions::showMenu(this, m_container, m_note);
}

void NoteListItem::deleteNote() {
    if (m_bound)
        NoteRowActions::deleteNote(this, m_container, m_note);
}

void NoteListItem::showMoveMenu() {
    if (m_bound)
        NoteRowActions::showMoveMenu(this, m_container, m_note);
}

void NoteListItem::runGuarded(std::function<QCoro::Task<>()> action) {
    NoteRowActions::runGuarded(this, std::move(action));
}

void NoteListItem::setHovered(bool hovered) {
    // Selection mode and an unbound row count as not hovered, whatever the pointer does. The
    // comparison after it makes `onHoverChanged` run on real changes only.
    hovered = hovered && m_bound && !m_options.selectionMode;
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (!hovered)
        m_pressed = false;
    m_more->setVisible(hovered);
    m_body->update();
    if (m_options.onHoverChanged)
        m_options.onHoverChanged(hovered);
}

QSize NoteListItem::sizeHint() const {
    // The height depends on the width because texts wrap, so a row not laid out yet is measured at
    // 360 px.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

int NoteListItem::heightForWidth(int width) const {
    return m_body->heightFor(width);
}

bool NoteListItem::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        // The theme is the one above the row's place now (a wrapper may have been moved since the bind).
        if (m_bound && applyThemeColors())
            applyLocation();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void NoteListItem::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Another width can wrap the preview and tags differently, so the content's height is measured
    // again along with its width.
    applyFrame();
}

void NoteListItem::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void NoteListItem::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

bool NoteListItem::eventFilter(QObject* watched, QEvent* event) {
    // The body still gets the event; the filter only uses it as the sign that a child wants
    // another size.
    if (watched == m_body && event->type() == QEvent::LayoutRequest) {
        heightChanged();
        return false;
    }
    if (watched != m_swipe || !m_bound)
        return false;
    // The row's own gestures, seen on their way to the swipe row, which still gets them for its swipes.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_pressPos = e->position().toPoint();
        m_moved = false;
        m_longPressed = false;
        if (e->button() == Qt::LeftButton) {
            m_pressed = true;
            m_longPressTimer->start();
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Counts both directions together: with a drag distance of 10, 6 px across and 5 px down
        // make 11 and end the click. Moving back does not restore it; only the next press clears
        // `m_moved`.
        if ((e->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            m_moved = true;
            m_longPressTimer->stop();
            m_pressed = false;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* e = static_cast<QMouseEvent*>(event);
        m_longPressTimer->stop();
        m_pressed = false;
        const bool inside = m_swipe->rect().contains(e->position().toPoint());
        // The filter runs before the swipe row handles the release, so a swipe in progress still
        // reads as dragging here and does not also open the note.
        if (m_moved || m_longPressed || !inside || m_swipe->gesture().dragging())
            break;
        // A secondary click is the pointer's long press.
        if (e->button() == Qt::RightButton)
            longPress();
        else if (e->button() == Qt::LeftButton)
            open();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace korvella
