/*
 * Shows one person as a list row and turns clicks, long presses, keys and the "More options"
 * button into opening, archiving or deleting. bind() gives the row its person and may be called
 * again with another one, so work that outlasts a call copies the id or the record first. The body
 * paints the texts and the hover fill, while the row itself handles the pointer and drives two
 * animations, one fading the button and one for the entrance. Archiving goes on in a detached
 * coroutine tied to the surrounding list instead of the row.
 */
#include "features/people/person_row.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "features/people/people_detail_parts.h"
#include "features/people/person_avatar.h"
#include "features/people/person_mutations.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/animation/animation_timer.h"
#include "shared/components/animation/curves.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/painters/rounded_box_cache.h"
#include "shared/components/rows/child_frame.h"
#include "shared/components/rows/keyboard_row.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_painting.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace korvella {

namespace {

const QString kPersonRowTag = QStringLiteral("[PersonRow]");
// The avatar's 40 pixels and the button's margin of 4 are not among these constants. They stand as
// plain numbers in textRect() and place(), which have to agree or the text runs under its
// neighbours.
constexpr int kPersonRowInsetX = 8;
constexpr int kPersonRowInsetY = 2;
constexpr int kPersonRowPadX = 12;
constexpr int kPersonRowAvatarGap = 14;
constexpr int kPersonRowMore = 32;
constexpr int kPersonRowSubtitleGap = 2;
constexpr char32_t kPersonRowMoreGlyph = 0xE404;
constexpr char32_t kPersonSheetEditGlyph = 0xF00D;
constexpr char32_t kPersonSheetArchiveGlyph = 0xEE82;
constexpr char32_t kPersonSheetDeleteGlyph = 0xE1BB;

TextStyle personRowNameStyle() {
    return TextStyle::make(16, 500);
}
TextStyle personRowSubtitleStyle() {
    return TextStyle::make(12, 400);
}

// Treats none and "" alike, so neither adds an empty part to the label.
bool personRowTextPresent(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

// Returns a shared pointer so that a coroutine can keep the mutations alive across its wait.
std::shared_ptr<PersonMutations> personRowMutations(ProviderContainer& container) {
    return std::static_pointer_cast<PersonMutations>(
        container.read(personMutationsProvider.notifier()).shared_from_this());
}

// The archive of the sheet. The toast goes through the context's scope after the wait, never through a container
// held across it.
QCoro::Task<> runPersonRowArchive(QPointer<QWidget> context, std::shared_ptr<PersonMutations> mutations, QString id,
                                  QString name) {
    std::optional<PersonWithOrg> archived;
    std::exception_ptr failure;
    // The failure is stored and shown only after the try block, because the context has to be
    // checked first.
    try {
        auto archiving = mutations->archive(id);
        archived = co_await archiving;
    } catch (const CancelledError&) {
        // This handler has to stand before the general one. A cancelled archive leaves the
        // coroutine as an exception and shows no toast.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // The pointer becomes null when the widget is destroyed during the wait, and then there is no
    // place for a toast.
    if (!context)
        co_return;
    if (failure) {
        showMutationErrorToast(context, failure);
        co_return;
    }
    ProviderContainer* container = providerContainerOf(context);
    // An archive of a person the list no longer held answers none, so nothing is announced.
    if (archived && container)
        showToast(*container, QStringLiteral("Archived ") + name);
}

} // namespace

// A person Ann in the organization North reads as "Person: Ann, Organization: North"; without an
// organization the second part is left out.
QString personRowAccessibleLabel(const PersonWithOrg& person) {
    QString label = QStringLiteral("Person: ") + person.name();
    if (personRowTextPresent(person.organizationName()))
        label += QStringLiteral(", Organization: ") + *person.organizationName();
    return label;
}

QList<ContextMenuEntry> personRowSheetEntries() {
    // The third argument of each entry is the text that perform() compares, so the two have to be
    // changed together.
    return {contextMenuItem(kPersonSheetEditGlyph, QStringLiteral("Edit"), QStringLiteral("edit")),
            contextMenuItem(kPersonSheetArchiveGlyph, QStringLiteral("Archive"), QStringLiteral("archive")),
            contextMenuItem(kPersonSheetDeleteGlyph, QStringLiteral("Delete"), QStringLiteral("delete"), warningRed,
                            warningRed)};
}

// The row's content: the hover fill, the name and the subtitle painted; the avatar and "More options" placed as
// children. Presses go on to the row.
class PersonRowBody : public QWidget {
public:
    // The row creates this body before its avatar and its button, so the constructor must not call
    // place(), which uses both.
    explicit PersonRowBody(PersonRow* row)
        : QWidget(nullptr)
        , m_row(row) {
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // The space between the avatar and the button. At a width of 400 the left edge is 12 + 40 + 14
    // = 66 and the right edge 400 - 4 - 32 - 4 = 360, so the text gets 294. Mirrored, it starts at
    // 400 - 360 = 40 and ends at 334, again 14 short of the avatar at 348.
    QRectF textRect() const {
        const double left = kPersonRowPadX + 40 + kPersonRowAvatarGap;
        const double right = width() - 4 - kPersonRowMore - 4;
        return isRightToLeft() ? QRectF(width() - right, 0, right - left, height())
                               : QRectF(left, 0, right - left, height());
    }
    // The children sit outside any layout, so they are moved by hand, with the sides swapped for
    // right-to-left text.
    void place() {
        const bool rtl = isRightToLeft();
        const int avatarX = rtl ? width() - kPersonRowPadX - 40 : kPersonRowPadX;
        m_row->m_avatar->move(avatarX, (height() - 40) / 2);
        const int moreX = rtl ? 4 : width() - 4 - kPersonRowMore;
        m_row->m_more->move(moreX, (height() - kPersonRowMore) / 2);
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const QColor fill = m_row->backgroundColor();
        if (fill.alpha() > 0)
            RoundedBoxCache::paint(p, QRectF(rect()), RoundedBoxLook{.radius = 8, .fill = fill});
        const QRectF text = textRect();
        const TextStyle name = personRowNameStyle();
        const double nameHeight = std::ceil(name.lineHeight());
        // Without a subtitle the name gets the full height of the body instead of a line of its
        // own.
        if (!m_row->m_subtitle) {
            paintOneLine(p, text, name, m_row->m_person.name(), colors.textPrimary);
            return;
        }
        const TextStyle sub = personRowSubtitleStyle();
        const double subHeight = std::ceil(sub.lineHeight());
        // Centres both lines as one block. With a body 60 high, a name line of 24 and a subtitle
        // of 16, the top is (60 - 24 - 2 - 16) / 2 = 9; the subtitle starts at 35 and ends at 51,
        // leaving 9 below as well.
        const double top = text.top() + (text.height() - nameHeight - kPersonRowSubtitleGap - subHeight) / 2;
        paintOneLine(p, QRectF(text.left(), top, text.width(), nameHeight), name, m_row->m_person.name(),
                     colors.textPrimary);
        paintOneLine(p, QRectF(text.left(), top + nameHeight + kPersonRowSubtitleGap, text.width(), subHeight), sub,
                     *m_row->m_subtitle, colors.textSecondary);
    }

private:
    PersonRow* m_row;
};

// The widgets are nested: the body holds the avatar and the button, the keyboard row wraps the
// body, and the frame wraps the keyboard row. The frame is what the row sizes and what the
// entrance moves and fades.
PersonRow::PersonRow(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_navigator(navigator)
    , m_body(new PersonRowBody(this))
    , m_moreFade(new AnimationController(this, std::chrono::milliseconds(150)))
    , m_entrance(new AnimationController(this, kEntranceDuration, std::nullopt, 1.0))
    , m_entranceDelay(new AnimationTimer(this))
    , m_longPress(new QTimer(this)) {
    setObjectName(QStringLiteral("personRow"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_avatar = new PersonAvatar(container, m_body);
    // Presses on the avatar are meant for the row, so the avatar lets them through.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_more = new IconButton(
        kPersonRowMoreGlyph, 18, QSize(kPersonRowMore, kPersonRowMore), QStringLiteral("More options"),
        [this] { showMenu(); }, m_body);
    // The row's own menu key reaches the sheet from the keyboard; the button is for the pointer.
    m_more->setFocusPolicy(Qt::NoFocus);
    m_keys = new KeyboardRow(m_body, KeyboardRow::Callbacks{});
    m_keys->setFocusRadius(8);
    m_keys->setCallbacks(KeyboardRow::Callbacks{
        .onOpen = [this] { open(); },
        .onToggle = {},
        .onDelete = [this] { confirmDelete(); },
        .onContextMenu = [this](QPoint) { showMenu(); },
    });
    m_frame = new ChildFrame(m_keys, this);
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(int(kLongPress.count()));
    // The press may already have ended when the timer fires, so the flag is checked again.
    connect(m_longPress, &QTimer::timeout, this, [this] {
        if (!m_pressed)
            return;
        // Ends the press here, so that the release that follows the sheet's opening does not count
        // as a tap and open the person's page.
        m_pressed = false;
        showMenu();
    });
    connect(m_moreFade, &AnimationController::valueChanged, this, [this] { applyMoreColor(); });
    connect(m_entrance, &AnimationController::valueChanged, this, [this] { applyEntrance(); });
    // No animation value has been signalled yet, so the button's first colour and its mouse
    // handling are set directly.
    applyMoreColor();
}

PersonRow::~PersonRow() = default;

void PersonRow::bind(const PersonWithOrg& person, PersonRowOptions options) {
    // Before the first call m_person holds nothing meaningful, so the ids are compared only once
    // the row is bound.
    const bool samePerson = m_bound && m_person.id() == person.id();
    // An unchanged record ends the call before the options are stored, so new options take effect
    // only together with changed data.
    if (samePerson && m_person == person)
        return;
    m_person = person;
    m_options = std::move(options);
    m_bound = true;
    m_subtitle = personSubtitle(person);
    m_avatar->setPerson(person);
    const QString label = personRowAccessibleLabel(person);
    setAccessibleName(label);
    m_keys->setAccessibleName(label);
    // An edit of the same person updates the row in place; only a different person makes it enter
    // again.
    if (!samePerson)
        playEntrance();
    m_body->update();
}

// Does nothing on a row without a person or without a navigator.
void PersonRow::open() {
    if (m_bound && m_navigator)
        m_navigator->push(QStringLiteral("/people/") + m_person.id());
}

// Reached from the button, the menu key, a right click and a long press. The id is copied because
// the row can be bound to another person while the sheet is open.
void PersonRow::showMenu() {
    if (!m_bound)
        return;
    selectionFeedback();
    const QString id = m_person.id();
    showPeopleMenuSheet(this, personRowSheetEntries(), QStringLiteral("personRowSheet"),
                        QStringLiteral("Person actions"), kAppSheetMaxWidth, [this, id](const QString& choice) {
                            // A recycled row that shows someone else by now leaves the choice alone.
                            if (!m_bound || m_person.id() != id)
                                return;
                            perform(choice);
                        });
}

// A choice that matches none of the three texts is ignored.
void PersonRow::perform(const QString& choice) {
    if (choice == QLatin1String("edit"))
        open();
    else if (choice == QLatin1String("archive"))
        archive();
    else if (choice == QLatin1String("delete"))
        confirmDelete();
}

void PersonRow::archive() {
    if (!m_bound)
        return;
    // The coroutine gets the surrounding list as its context, because this row can be reused or
    // destroyed before the server answers. The id and the name are passed as values for the same
    // reason.
    detach(runPersonRowArchive(QPointer<QWidget>(actionContext()), personRowMutations(m_container), m_person.id(),
                               m_person.name()),
           kPersonRowTag);
}

void PersonRow::confirmDelete() {
    if (!m_bound)
        return;
    // A copy, so that the person asked about is the one deleted even if the row has been bound to
    // someone else while the dialog was open.
    const PersonWithOrg person = m_person;
    ProviderContainer* container = &m_container;
    // Dismissing the dialog answers none, which differs from "delete" just as "cancel" does, so
    // both leave the person alone.
    askChoice(this, QStringLiteral("Delete person"), QStringLiteral("Are you sure you want to delete this person?"),
              {DialogChoice{QStringLiteral("Cancel"), QStringLiteral("cancel")},
               DialogChoice{QStringLiteral("Delete"), QStringLiteral("delete"), warningRed, true}},
              [container, person](std::optional<QString> answer) {
                  // The answer reaches us only while the row lives, so the container is still there.
                  if (answer != QStringLiteral("delete"))
                      return;
                  selectionFeedback();
                  // The person leaves at once; the server hears of it once the Undo window has passed, and Undo
                  // puts the very same person back.
                  deletePersonShowingUndo(*container, person);
              });
}

QWidget* PersonRow::actionContext() {
    // Walks up from the parent and stops after it has tested the window itself. Without a list
    // above it, the parent serves as context, and a row without a parent uses itself.
    for (QWidget* w = parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<VirtualListView*>(w))
            return w;
    return parentWidget() ? parentWidget() : this;
}

QColor PersonRow::backgroundColor() const {
    // The transparent colour has an alpha of zero, which makes the body skip the fill.
    return m_hovered ? withOpacity(accentColor, 0.03) : QColor(Qt::transparent);
}

double PersonRow::moreOpacity() const {
    return m_moreFade->value();
}

double PersonRow::entranceProgress() const {
    return m_entrance->value();
}

void PersonRow::setHovered(bool hovered) {
    // Returning early on an unchanged state keeps a repeated enter from starting the fade again.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Only the button fades, and with reduced motion it jumps to its end value. The fill behind
    // the row changes at once in either case.
    if (reduceMotionOf(this))
        m_moreFade->setValue(hovered ? 1 : 0);
    else
        m_moreFade->animateTo(hovered ? 1 : 0);
    m_body->update();
}

// Runs at each step of the fade and after a theme change, because the colour mixes the theme's
// secondary text colour with the current opacity.
void PersonRow::applyMoreColor() {
    const double t = m_moreFade->value();
    m_more->setColor(withOpacity(AppColors::of(this).textSecondary, t));
    // Fully transparent, it takes no clicks either.
    m_more->setAttribute(Qt::WA_TransparentForMouseEvents, t <= 0);
}

void PersonRow::playEntrance() {
    // A start still waiting belongs to the person shown before and would otherwise set off the
    // animation for the new one.
    m_entranceDelay->cancel();
    bool play = m_options.animateEntrance && !reduceMotionOf(this);
    // When the options bring a shared record of entrances, its take() decides for this id.
    // Otherwise the row compares with the last id it handled itself.
    if (play)
        play = m_options.entrances ? m_options.entrances->take(m_person.id()) : m_lastEntranceId != m_person.id();
    m_lastEntranceId = m_person.id();
    if (!play) {
        m_entrance->setValue(1.0);
        return;
    }
    // Hides the row during the delay; without this it would be visible first and vanish when the
    // animation starts.
    m_entrance->setValue(0.0);
    m_entranceDelay->start(m_options.entryDelay, [this] { m_entrance->forward(); });
}

void PersonRow::applyEntrance() {
    // With a frame 60 high and an eased value of 0.25, the row sits 0.1 * 60 * 0.75 = 4.5 pixels
    // below its place at a quarter of its opacity. At 1 it has no offset and is fully opaque.
    const double t = Curves::easeOut()(m_entrance->value());
    // Rises from a tenth of its height while it fades in.
    m_frame->setChildOffset(QPointF(0, 0.1 * m_frame->height() * (1.0 - t)));
    m_frame->setChildOpacity(std::clamp(t, 0.0, 1.0));
}

bool PersonRow::event(QEvent* event) {
    // The button's colour was set from the old theme and is not worked out again on painting, so
    // it is refreshed here.
    if (event->type() == ThemeChangeEvent::type())
        applyMoreColor();
    return QWidget::event(event);
}

void PersonRow::resizeEvent(QResizeEvent*) {
    m_frame->setGeometry(rect().adjusted(kPersonRowInsetX, kPersonRowInsetY, -kPersonRowInsetX, -kPersonRowInsetY));
    // The offset is a share of the frame's height, so it has to be worked out again after the
    // frame has changed size.
    applyEntrance();
}

void PersonRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void PersonRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void PersonRow::mousePressEvent(QMouseEvent* event) {
    // The right button acts on the press itself and leaves the pressed state alone, so its release
    // opens nothing.
    if (event->button() == Qt::RightButton) {
        event->accept();
        showMenu();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    // Starts a press that can end in three ways: as a tap on release, as a long press when the
    // timer fires, or as neither once the pointer has moved too far.
    m_pressed = true;
    m_moved = false;
    m_pressPos = event->position().toPoint();
    m_longPress->start();
}

void PersonRow::mouseMoveEvent(QMouseEvent* event) {
    // Adds the horizontal and vertical distance, so with a drag distance of 10 a move of 6 and 5
    // counts as 11 and ends the chance of a tap. The flag stays set until the next press, so
    // moving back does not restore it.
    if (m_pressed && (event->position().toPoint() - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        m_moved = true;
        m_longPress->stop();
    }
    QWidget::mouseMoveEvent(event);
}

void PersonRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    m_longPress->stop();
    // The release opens the page only if the long press has not ended the press already, the
    // pointer stayed close, and it was let go inside the row.
    const bool tap = m_pressed && !m_moved && rect().contains(event->position().toPoint());
    // Cleared before open(), so no press is left over when navigation starts.
    m_pressed = false;
    if (tap)
        open();
}

void PersonRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A recycled row is hidden without a leave; it must not come back hovered for someone else.
    if (m_hovered) {
        m_hovered = false;
        // Set without an animation, so that no rest of a fade shows when the row appears again.
        m_moreFade->setValue(0);
    }
}

} // namespace korvella
