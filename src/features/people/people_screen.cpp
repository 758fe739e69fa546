/*
 * Turns the people providers into the rows of one virtual list: header, optional search field,
 * "Add person", then people, a no-match block or an empty page. A change in the watched providers,
 * a keystroke or the search switch leads to rebuild(), which makes the complete row list anew and
 * hands it to the model; the delegates then bind widgets to rows. Searching runs on a
 * PeopleSearchIndex that is kept while the active list and the sort order stay the same, and
 * person rows point into that shared index instead of copying people. The widget classes at the
 * top draw or lay out single rows and take their content through setters, so they can be bound
 * again.
 */
#include "features/people/people_screen.h"

#include "core/async/detached.h"
#include "core/async/timer.h"
#include "core/state/provider_container.h"
#include "data/sync/sync_providers.h"
#include "features/people/people_dialogs.h"
#include "features/people/people_sort_options.h"
#include "features/people/person_mutations.h"
#include "features/people/person_row.h"
#include "shared/components/frames/page_header.h"
#include "shared/components/frames/page_scroll_registry.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/list/pull_to_refresh.h"
#include "shared/components/list/virtual_list_view.h"
#include "shared/components/menus/sort_menu_button.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/loading_placeholder.h"
#include "shared/components/rows/add_entity_row.h"
#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/search/search_field.h"
#include "shared/components/search/search_toggle_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

namespace korvella {

using namespace std::chrono_literals;

namespace {

const QString kPeopleScreenTag = QStringLiteral("[PeopleScreen]");
constexpr int kPeopleGroupHeaderHeight = 36;
// Adds up to 156: space above, icon, gap, text line, space below. PeopleNoMatchBlock::paintEvent
// places its parts by the same numbers, so the two change together.
constexpr int kPeopleNoMatchHeight = 32 + 48 + 12 + 22 + 32;
constexpr char32_t kPeopleGroupPersonGlyph = 0xE491;
constexpr char32_t kPeopleGroupOrganizationGlyph = 0xEF0B;
constexpr char32_t kPeopleNoMatchGlyph = 0xE568;

// The page header as a list row: "People", the count and, on the list, the search switch and the sort button.
// The header is made again when the count changes; the two buttons stay, so the keyboard focus on one of them
// survives the change it makes.
class PeopleHeaderRow : public QWidget {
public:
    // What the header shows. setState compares it whole to skip needless work, and just `count`
    // and `controls` to decide on a new PageHeader.
    struct State {
        qsizetype count = 0;
        bool controls = true;
        bool searchShown = false;
        PeopleSortOption sort = PeopleSortOption::byOrganization;
        friend bool operator==(const State&, const State&) = default;
    };

    PeopleHeaderRow(std::function<void()> onToggleSearch, std::function<void(PeopleSortOption)> onSort, QWidget* parent)
        : QWidget(parent)
        , m_onToggleSearch(std::move(onToggleSearch))
        , m_onSort(std::move(onSort)) {
        setObjectName(QStringLiteral("peopleHeaderRow"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    void setState(const State& state) {
        // The null check lets the first call through even when the state equals the default one;
        // without it no header would be made.
        if (m_header && state == m_state)
            return;
        const bool remake = !m_header || state.count != m_state.count || state.controls != m_state.controls;
        // Stored before makeActions can run, because makeActions reads the search switch and the
        // sort order from m_state.
        m_state = state;
        // Buttons that exist are updated in place, whether or not the header is made again; new
        // ones get the same values in makeActions.
        if (m_actions) {
            m_toggle->setSearchShown(state.searchShown);
            m_sort->setCurrent(peopleSortMenuIndex(state.sort));
            m_sort->setHighlighted(state.sort != PeopleSortOption::byOrganization);
        }
        if (!remake)
            return;
        PageHeader::Fields f;
        f.title = QStringLiteral("People");
        f.subtitle = state.controls ? peopleCountSubtitle(state.count) : QStringLiteral("No one yet");
        if (state.controls) {
            if (!m_actions)
                makeActions();
            f.action = m_actions;
        } else if (m_actions) {
            // On an empty page the buttons go. deleteLater lets a press still running in one of
            // them finish, and the null pointer makes the next state with controls build new ones.
            // m_toggle and m_sort keep old addresses, so they may be used only while m_actions is
            // set.
            m_actions->hide();
            m_actions->deleteLater();
            m_actions = nullptr;
        }
        f.insets = QMargins(20, 12, 20, 6);
        // Made before the old header is let go, so the kept buttons have a new home by the time
        // the old one is deleted.
        auto* fresh = new PageHeader(std::move(f), this);
        // The press that changed the state may still run in the old header.
        if (m_header) {
            m_header->hide();
            m_header->deleteLater();
        }
        m_header = fresh;
        // The row may have no width yet, so the height is asked for at least 1 px. The geometry is
        // set by hand because no layout manages the header.
        m_header->setGeometry(0, 0, width(), m_header->heightForWidth(std::max(width(), 1)));
        m_header->show();
        // Qt hides a widget when its parent changes, so buttons moved into the fresh header need
        // showing again.
        if (m_actions)
            m_actions->show();
        // Another count or the loss of the buttons can change the height, and this tells whoever
        // lays out the row to ask again.
        updateGeometry();
    }

    // The 200 by 80 stands in until the first setState has made a header.
    QSize sizeHint() const override { return m_header ? m_header->sizeHint() : QSize(200, 80); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return m_header ? m_header->heightForWidth(width) : 80; }

protected:
    void resizeEvent(QResizeEvent*) override {
        if (m_header)
            m_header->setGeometry(0, 0, width(), height());
    }

private:
    void makeActions() {
        // Made without a parent; it is handed to the PageHeader through Fields::action right
        // after.
        m_actions = new QWidget;
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        m_toggle = new SearchToggleButton(QStringLiteral("Search people"), m_onToggleSearch);
        m_toggle->setSearchShown(m_state.searchShown);
        row->addWidget(m_toggle);
        // The lambda captures a copy of the callback and not `this`, so a menu choice does not
        // depend on the row's members.
        auto onSort = m_onSort;
        m_sort = new SortMenuButton(peopleSortMenuOptions(), peopleSortMenuIndex(m_state.sort),
                                    QStringLiteral("Sort people"), m_state.sort != PeopleSortOption::byOrganization,
                                    [onSort](int index) {
                                        // The index is a place in peopleSortMenuOrder(), so one
                                        // outside it, such as -1, is dropped instead of read.
                                        if (onSort && index >= 0 && index < peopleSortMenuOrder().size())
                                            onSort(peopleSortMenuOrder()[index]);
                                    });
        row->addWidget(m_sort);
    }

    std::function<void()> m_onToggleSearch;
    std::function<void(PeopleSortOption)> m_onSort;
    State m_state;
    PageHeader* m_header = nullptr;
    QPointer<QWidget> m_actions;
    SearchToggleButton* m_toggle = nullptr;
    SortMenuButton* m_sort = nullptr;
};

// The heading of one organization's people: its icon and its name in small, spaced semibold letters.
class PeopleGroupHeader : public QWidget {
public:
    explicit PeopleGroupHeader(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("peopleGroupHeader"));
        setFixedHeight(kPeopleGroupHeaderHeight);
        // The heading reacts to nothing, so mouse events pass to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setGroup(const QString& title, bool noOrganization) {
        m_title = title;
        m_noOrganization = noOrganization;
        // The title is painted and not a label's text, so assistive technology learns it from the
        // accessible name.
        setAccessibleName(title);
        update();
    }
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        const bool rtl = isRightToLeft();
        // The content sits low in the row: with a height of 36 the line runs from 14 to 32,
        // leaving 4 px before the first person.
        const QRectF line(0, 14, width(), height() - 18);
        const QRectF icon(rtl ? width() - 20 - 16 : 20, line.top(), 16, line.height());
        IconPainter::paint(p, icon, m_noOrganization ? kPeopleGroupPersonGlyph : kPeopleGroupOrganizationGlyph, 16,
                           colors.textSecondary);
        // The 64 px taken off are two margins of 20, the 16 px icon and a gap of 8. At a width of
        // 300 the text spans 44 to 280 left to right, and 20 to 256 mirrored, where the icon
        // starts at 264.
        const QRectF text(rtl ? 20 : 20 + 16 + 8, line.top(), width() - 40 - 24, line.height());
        paintOneLine(p, text, TextStyle::make(12, 600, 0.6), m_title, colors.textSecondary);
    }

private:
    QString m_title;
    bool m_noOrganization = false;
};

// "No people matching "<query>"" under the search-off icon.
class PeopleNoMatchBlock : public QWidget {
public:
    explicit PeopleNoMatchBlock(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("peopleNoMatch"));
        setFixedHeight(kPeopleNoMatchHeight);
    }
    void setQuery(const QString& query) {
        m_text = peopleNoMatchText(query);
        setAccessibleName(m_text);
        update();
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        IconPainter::paint(p, QRectF(width() / 2.0 - 24, 32, 48, 48), kPeopleNoMatchGlyph, 48,
                           withOpacity(colors.textSecondary, 0.5));
        const TextStyle style = TextStyle::make(14, 400);
        p.setFont(style.font());
        p.setPen(colors.textSecondary);
        const QRectF box(32, 32 + 48 + 12, width() - 64, 22);
        // Cutting in the middle keeps the opening words and the closing quote of a long query
        // visible; the accessible name holds the uncut text.
        const QString shown = p.fontMetrics().elidedText(m_text, Qt::ElideMiddle, int(box.width()));
        p.drawText(box, Qt::AlignHCenter | Qt::AlignVCenter, shown);
    }

private:
    QString m_text;
};

// The search field between the header and "Add person".
class PeopleSearchSlot : public QWidget {
public:
    explicit PeopleSearchSlot(SearchField* field) {
        setObjectName(QStringLiteral("peopleSearchSlot"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(20, 4, 20, 8);
        // Adding the field to the layout makes the slot its parent, so the field is deleted
        // together with the slot.
        column->addWidget(field);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
};

// The "Add person" row inset like the list's rows.
class PeopleAddSlot : public QWidget {
public:
    explicit PeopleAddSlot(std::function<void()> onClicked) {
        setObjectName(QStringLiteral("peopleAddSlot"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(8, 0, 8, 0);
        column->addWidget(new AddEntityRow(QStringLiteral("Add person"), std::move(onClicked)));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
};

// A person row's placeholder while the people load: a 40 px circle beside bars of 150 × 14 and 100 × 12.
QWidget* makePeopleRowSkeleton(int) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("personRowSkeleton"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 10, 20, 10);
    line->setSpacing(14);
    line->addWidget(new SkeletonBar({.width = 40, .height = 40, .radius = 20, .circle = true, .phase = 0}));
    auto* bars = new QVBoxLayout;
    bars->setSpacing(6);
    // This stretch and its twin below the bars centre them against the taller circle: 14 + 6 + 12
    // makes 32 of its 40 px.
    bars->addStretch(1);
    bars->addWidget(new SkeletonBar({.width = 150, .height = 14, .radius = 4, .phase = 0.2}), 0, Qt::AlignLeading);
    bars->addWidget(new SkeletonBar({.width = 100, .height = 12, .radius = 4, .phase = 0.4}), 0, Qt::AlignLeading);
    bars->addStretch(1);
    line->addLayout(bars, 1);
    return row;
}

const PeopleScreenRowLook& emptyPeopleLook() {
    // One shared empty look, so PeopleScreenRow::looks() can return a reference even for rows
    // without a look.
    static const PeopleScreenRowLook look;
    return look;
}

} // namespace

// The active people in display order (one group per organization name in the grouped order, else one group in the
// sorted order) and the texts the search reads, lower-cased once: each person's name, organization name and
// e-mail, each ended by a NUL, one after another in `texts`, so a keystroke searches one buffer.
struct PeopleSearchIndex {
    struct Group {
        std::optional<QString> organizationName;
        qsizetype end = 0; // one past the group's last person
        // Shared by the rows of successive rebuilds, so an unchanged heading is recognized by its
        // pointer. Null in the sorted orders, which have no headings.
        std::shared_ptr<const PeopleScreenRowLook> header;
    };
    // Kept for more than its content: holding the list keeps its buffer alive, so the address that
    // indexFor compares cannot be reused by another list.
    QList<PersonWithOrg> source;
    PeopleSortOption sort = PeopleSortOption::byOrganization;
    QVector<PersonWithOrg> people;
    // The people's ids as the rows' keys, copied together so a keystroke's diff reads them from one place.
    QVector<QString> keys;
    // Person i owns the range from starts[i] up to starts[i + 1]. The closing entry gives the last
    // person an end as well, and matches() reads past its array without it.
    QVector<qsizetype> starts; // where each person's texts begin in `texts`; one more at the end
    QString texts;
    QVector<Group> groups;

    // Call it in display order. After the last person the caller has to append the closing entry
    // to `starts`, and a group's `end` is taken once its people are in.
    void add(const PersonWithOrg& person) {
        starts.append(texts.size());
        people.append(person);
        // Building from pointer and length forces a buffer of its own; a plain copy would share
        // the record's.
        keys.append(QString(person.id().constData(), person.id().size()));
        for (const QString& text :
             {person.name(), person.organizationName().value_or(QString()), person.email().value_or(QString())}) {
            texts += text.toLower();
            texts += QChar(0);
        }
    }
    // The places of the people whose name, organization name or e-mail holds `lowered`, in order; filterPeople's
    // rule on the lowered texts.
    QVector<qsizetype> matches(const QString& lowered) const {
        QVector<qsizetype> found;
        if (lowered.isEmpty()) {
            found.resize(people.size());
            std::iota(found.begin(), found.end(), qsizetype(0));
            return found;
        }
        if (lowered.contains(QChar(0))) {
            // A query holding the separator could reach across two texts: ask each text alone.
            for (qsizetype i = 0; i < people.size(); ++i)
                if (!filterPeople({people[i]}, lowered).isEmpty())
                    found.append(i);
            return found;
        }
        // The hits come in order, so the person a hit falls in is found by walking on from the last one.
        qsizetype person = 0;
        // With starts 0, 11, 20 and a hit at 12, the walk moves to person 1, since 11 <= 12 < 20,
        // and the search goes on from 20. Jumping to the next person's start lists a person once,
        // however many of their texts match. After the last person it starts at the end of `texts`
        // and finds nothing.
        for (qsizetype at = texts.indexOf(lowered); at >= 0;) {
            while (starts[person + 1] <= at)
                ++person;
            found.append(person);
            at = texts.indexOf(lowered, starts[person + 1]);
        }
        return found;
    }
};

QString peopleCountSubtitle(qsizetype count) {
    return count == 1 ? QStringLiteral("1 person") : QString::number(count) + QStringLiteral(" people");
}

// In the grouped order `index` restarts with each group and has no cap; in the sorted orders the
// wait stops growing at place 10. Index 14 waits 700 ms grouped but 500 ms sorted, and a negative
// index waits 0.
std::chrono::milliseconds peopleRowEntryDelay(bool grouped, int index) {
    const int place = std::max(index, 0);
    return 50ms * (grouped ? place : std::min(place, 10));
}

QString peopleNoMatchText(const QString& query) {
    return QStringLiteral("No people matching \"") + query + QLatin1Char('"');
}

// The reference points into the shared index, so it holds as long as the row keeps its `people`.
// Rows that show no person give one blank record.
const PersonWithOrg& PeopleScreenRow::person() const {
    static const PersonWithOrg none;
    return people && personAt >= 0 ? people->people[personAt] : none;
}

const PeopleScreenRowLook& PeopleScreenRow::looks() const {
    return look ? *look : emptyPeopleLook();
}

// Kinds whose height is known without a widget. The PersonRow and the fixed-height blocks use the
// same constants, so a height changed in one place must change in the other.
std::optional<int> PeopleScreenRow::fixedHeight() const {
    switch (kind) {
    case PeopleScreenRowKind::spacer:
        return height;
    case PeopleScreenRowKind::person:
        return PersonRow::kHeight;
    case PeopleScreenRowKind::groupHeader:
        return kPeopleGroupHeaderHeight;
    case PeopleScreenRowKind::noMatch:
        return kPeopleNoMatchHeight;
    default:
        return std::nullopt;
    }
}

// Decides whether a row at the same key still shows the same thing. `entryDelay` is left out, so a
// person who merely moved to another place counts as unchanged.
bool PeopleScreenRow::sameContent(const PeopleScreenRow& other) const {
    if (kind != other.kind || key != other.key || height != other.height)
        return false;
    if (kind == PeopleScreenRowKind::person)
        return person() == other.person();
    // Equal pointers settle it without comparing fields, which is the usual case for headings
    // taken from the same index.
    return look == other.look || looks().sameContent(other.looks());
}

// ---- PeopleScreen ----------------------------------------------------------------------------------------

PeopleScreen::PeopleScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PeopleListScreenBase(container, navigator, parent)
    , m_model(new PeopleScreenModel(this))
    , m_entrances(std::make_shared<PersonRowEntrances>()) {
    setObjectName(QStringLiteral("peopleScreen"));
    m_model->setView(m_list);
    // The delegates are installed before the list gets the model, so the row kinds are known when
    // the view first asks for rows.
    installDelegates();
    m_list->setModel(m_model);
    finishList(QStringLiteral("People"), kPeopleScreenTag);
    m_list->viewport()->installEventFilter(this);

    // These are the providers rebuild() reads; one read there but not watched here would leave the
    // list showing old data.
    rebuildOn(peopleProvider);
    rebuildOn(activePeopleProvider);
    rebuildOn(peopleSortProvider);
    rebuild();
}

PeopleScreen::~PeopleScreen() {
    // The timer and the watches end while the screen is still whole, so no callback of theirs runs
    // into members already destroyed.
    m_focusTimer.reset();
    m_watches.clear();
}

SearchField* PeopleScreen::searchField() const {
    // The field's widget can outlast its row for a while, so the flag decides and not the pointer
    // alone.
    return m_searchShown ? m_searchField.data() : nullptr;
}

// A filter sees the paint event before the rows are painted. The zero timer therefore closes the
// entrances after this event, and the base's answer lets the paint go on. Loading pages and empty
// models do not count as the first paint.
bool PeopleScreen::eventFilter(QObject* watched, QEvent* event) {
    // The first rows painted had their entrance; rows bound after them show at once.
    if (watched == m_list->viewport() && event->type() == QEvent::Paint && m_entrancesOpen &&
        m_stack->state() == BodyState::data && m_model->rowCount() > 0)
        QTimer::singleShot(0, this, [this] { m_entrancesOpen = false; });
    return QWidget::eventFilter(watched, event);
}

void PeopleScreen::toggleSearch() {
    m_searchShown = !m_searchShown;
    if (!m_searchShown) {
        // Hidden, the search is gone too: showing it again starts empty.
        m_focusTimer.reset();
        m_searchText->clear();
        m_query.clear();
        rebuild();
        return;
    }
    // The search row has to exist before the timer asks for focus, so the rebuild comes first.
    rebuild();
    QPointer<PeopleScreen> self(this);
    // Replaces a timer still pending from an earlier toggle. When it fires, the search may have
    // been closed again or the page left, so all of that is checked then and not now.
    m_focusTimer = m_container.read(peopleTimersProvider)->createTimer([self] {
        if (self && self->m_searchShown && self->isVisible())
            self->m_searchFocus->requestFocus(Qt::OtherFocusReason);
    });
    m_focusTimer->start(searchFocusDelay);
}

void PeopleScreen::setQuery(const QString& query) {
    // Every keystroke filters at once.
    if (takeQuery(query))
        rebuild();
}

void PeopleScreen::addPerson() {
    const std::shared_ptr<PeopleDialogs> dialogs = m_container.read(peopleDialogsProvider);
    // Without registered dialogs, or without an editor among them, the press does nothing.
    if (!dialogs || !dialogs->personEditor)
        return;
    // The editor says "Added <name>" and offers the person's page itself; the list shows the person anyway.
    dialogs->personEditor(this, m_container, std::nullopt, [](std::optional<PersonWithOrg>) {});
}

// Gives the model a way to make and to fill a widget for most row kinds. Widgets are bound again
// to other rows, so a bind has to set everything that can differ between two rows. Slot and fill
// rows get no delegate here; their looks carry a `make` that builds the widget.
void PeopleScreen::installDelegates() {
    QPointer<PeopleScreen> self(this);
    ProviderContainer& container = m_container;
    RouteNavigator* navigator = m_navigator;
    m_model->setDelegate(int(PeopleScreenRowKind::header),
                         {.create = [self, &container](QWidget* parent) -> QWidget* {
                              return new PeopleHeaderRow(
                                  [self] {
                                      if (self)
                                          self->toggleSearch();
                                  },
                                  [&container](PeopleSortOption option) { setPeopleSort(container, option); }, parent);
                          },
                          .bind =
                              [](QWidget* w, const PeopleScreenRow& item) {
                                  const PeopleScreenRowLook& look = item.looks();
                                  // The cast holds because `create` of the same delegate made the
                                  // widget; changing the type in one means changing it in the
                                  // other.
                                  static_cast<PeopleHeaderRow*>(w)->setState({.count = look.count,
                                                                              .controls = look.controls,
                                                                              .searchShown = look.searchShown,
                                                                              .sort = look.sort});
                              }});
    m_model->setDelegate(int(PeopleScreenRowKind::groupHeader),
                         {.create = [](QWidget* parent) -> QWidget* { return new PeopleGroupHeader(parent); },
                          .bind =
                              [](QWidget* w, const PeopleScreenRow& item) {
                                  static_cast<PeopleGroupHeader*>(w)->setGroup(item.looks().text,
                                                                               item.looks().noOrganization);
                              }});
    m_model->setDelegate(int(PeopleScreenRowKind::person),
                         {.create = [&container, navigator](QWidget* parent) -> QWidget* {
                              return new PersonRow(container, navigator, parent);
                          },
                          .bind =
                              [self](QWidget* w, const PeopleScreenRow& item) {
                                  PersonRowOptions options;
                                  // Rows bound after the first paint, by scrolling or filtering,
                                  // appear at once; the shared `entrances` also keeps a recycled
                                  // row from playing a person's entrance twice.
                                  options.animateEntrance = self && self->m_entrancesOpen;
                                  options.entryDelay = item.entryDelay;
                                  options.entrances = self ? self->m_entrances : nullptr;
                                  static_cast<PersonRow*>(w)->bind(item.person(), std::move(options));
                              }});
    m_model->setDelegate(int(PeopleScreenRowKind::noMatch),
                         {.create = [](QWidget* parent) -> QWidget* { return new PeopleNoMatchBlock(parent); },
                          .bind =
                              [](QWidget* w, const PeopleScreenRow& item) {
                                  static_cast<PeopleNoMatchBlock*>(w)->setQuery(item.looks().text);
                              }});
    // A spacer is nothing but its height, so there is nothing to bind.
    m_model->setDelegate(int(PeopleScreenRowKind::spacer), {.create = &makeSpacer, .bind = {}});
}

void PeopleScreen::showLoading() {
    m_stack->showLoading(
        [] { return new LoadingPlaceholder(QStringLiteral("People"), &makePeopleRowSkeleton, loadingRows); });
}

void PeopleScreen::showError(std::exception_ptr error) {
    ProviderContainer* container = &m_container;
    // Invalidating the provider makes it load again, and the watches set up in the constructor
    // bring the screen along.
    const auto retry = [container] { container->invalidate(peopleProvider); };
    m_stack->showError(error, retry, QStringLiteral("peopleErrorView"));
}

std::shared_ptr<const PeopleSearchIndex> PeopleScreen::indexFor(const QList<PersonWithOrg>& active,
                                                                PeopleSortOption sort) {
    // The same list value shares its data, so an unchanged list is known without comparing people.
    if (m_index && m_index->sort == sort && m_index->source.size() == active.size() &&
        m_index->source.constData() == active.constData())
        return m_index;
    auto index = std::make_shared<PeopleSearchIndex>();
    index->source = active;
    index->sort = sort;
    index->people.reserve(active.size());
    index->keys.reserve(active.size());
    // One more than the people, for the closing entry appended at the end.
    index->starts.reserve(active.size() + 1);
    if (sort == PeopleSortOption::byOrganization) {
        for (const PeopleGroup& group : groupPeopleByOrganization(active)) {
            for (const PersonWithOrg& person : group.people)
                index->add(person);
            auto look = std::make_shared<PeopleScreenRowLook>();
            look->noOrganization = !group.organizationName;
            look->text = group.organizationName.value_or(noOrganizationLabel());
            // The size is read after the group's people were added, which makes it the exclusive
            // end: groups of 3 and 2 people end at 3 and 5.
            index->groups.append({group.organizationName, index->people.size(), std::move(look)});
        }
    } else {
        for (const PersonWithOrg& person : sortPeople(active, sort))
            index->add(person);
        // A single group over everyone lets appendMatches walk both orders with the same loop.
        index->groups.append({std::nullopt, index->people.size(), nullptr});
    }
    index->starts.append(index->texts.size());
    // Rows still in the model hold the previous index through their own shared pointer, so
    // replacing it here leaves them valid.
    m_index = std::move(index);
    return m_index;
}

bool PeopleScreen::appendMatches(QVector<PeopleScreenRow>& rows, const std::shared_ptr<const PeopleSearchIndex>& index,
                                 bool grouped) {
    // Filtering keeps the order, so filtering the ordered (or grouped) list is ordering the filtered one.
    const QVector<qsizetype> found = index->matches(m_query.toLower());
    // Room for everything at once: a row per match, at most one heading per group, and a few rows
    // for what follows.
    rows.reserve(rows.size() + found.size() + (grouped ? index->groups.size() : 0) + 4);
    qsizetype group = -1;
    qsizetype groupEnd = 0;
    int place = 0;
    for (const qsizetype at : found) {
        // `found` ascends, so the groups are walked once, and the inner loop passes over those
        // without a match. With ends 3, 5, 9 and matches 1 and 7, the headings of the first and
        // third group appear and the second gets none.
        if (at >= groupEnd) {
            do
                ++group;
            while (at >= index->groups[group].end);
            groupEnd = index->groups[group].end;
            place = 0;
            if (grouped) {
                const std::optional<QString>& name = index->groups[group].organizationName;
                PeopleScreenRow& header = rows.emplaceBack();
                header.kind = PeopleScreenRowKind::groupHeader;
                // "No Organization" has a key of its own, so an organization of that name is a group apart.
                header.key = name ? QStringLiteral("group:") + *name : QStringLiteral("group-none:");
                header.look = index->groups[group].header;
            }
        }
        PeopleScreenRow& row = rows.emplaceBack();
        row.kind = PeopleScreenRowKind::person;
        row.key = index->keys[at]; // the other keys hold a ':'
        // The row refers to the person by index and place; the shared pointer keeps the index
        // alive for it.
        row.people = index;
        row.personAt = at;
        // `place` counts the matches within the group, so the delays start again at 0 under each
        // heading.
        row.entryDelay = peopleRowEntryDelay(grouped, place++);
    }
    return !found.isEmpty();
}

QList<PersonWithOrg> PeopleScreen::shownPeople() const {
    QList<PersonWithOrg> shown;
    for (const PeopleScreenRow& row : m_model->items())
        if (row.kind == PeopleScreenRowKind::person)
            shown.append(row.person());
    return shown;
}

void PeopleScreen::rebuild() {
    // When this says no, the rows in the model are left as they are.
    if (!readyForRows(m_container.read(peopleProvider)))
        return;
    const QList<PersonWithOrg> active = m_container.read(activePeopleProvider);
    const PeopleSortOption sort = m_container.read(peopleSortProvider);
    QPointer<PeopleScreen> self(this);
    if (active.isEmpty() && m_searchShown) {
        // The empty page has no search: one shown before starts again empty.
        m_searchShown = false;
        m_focusTimer.reset();
        m_query.clear();
        m_searchText->clear();
    }

    QVector<PeopleScreenRow> rows;
    rows.reserve(active.size() + 64);
    auto headerLook = std::make_shared<PeopleScreenRowLook>();
    // Counts all active people, not the matches, so typing leaves the number alone and the header
    // is not made again.
    headerLook->count = active.size();
    headerLook->controls = !active.isEmpty();
    headerLook->searchShown = m_searchShown;
    headerLook->sort = sort;
    PeopleScreenRow header;
    header.kind = PeopleScreenRowKind::header;
    // The same key in each rebuild lets the row be recognized as the one already there; the ':'
    // keeps it apart from the ids that key the people.
    header.key = QStringLiteral("page:header");
    header.look = std::move(headerLook);
    rows.append(std::move(header));

    if (m_searchShown) {
        auto look = std::make_shared<PeopleScreenRowLook>();
        // Runs later, when the list wants the widget, so the screen may be gone by then.
        look->make = [self]() -> QWidget* {
            if (!self)
                return nullptr;
            // The text and the focus belong to the screen and not to the field, so a field made
            // again shows what was typed before.
            auto* field = new SearchField(
                self->m_searchText, self->m_searchFocus,
                [self](const QString& text) {
                    if (self)
                        self->setQuery(text);
                },
                SearchField::Options{.hintText = QStringLiteral("Search people…"), .showClear = true});
            field->setObjectName(QStringLiteral("peopleSearchField"));
            self->m_searchField = field;
            return new PeopleSearchSlot(field);
        };
        PeopleScreenRow search;
        search.kind = PeopleScreenRowKind::slot;
        search.key = QStringLiteral("slot:search");
        search.look = std::move(look);
        rows.append(std::move(search));
    }

    // Present on the empty page too, where it is the way to add the first person.
    auto addLook = std::make_shared<PeopleScreenRowLook>();
    addLook->make = [self]() -> QWidget* {
        return new PeopleAddSlot([self] {
            if (self)
                self->addPerson();
        });
    };
    PeopleScreenRow add;
    add.kind = PeopleScreenRowKind::slot;
    add.key = QStringLiteral("slot:add");
    add.look = std::move(addLook);
    rows.append(std::move(add));

    if (active.isEmpty()) {
        auto look = std::make_shared<PeopleScreenRowLook>();
        look->make = []() -> QWidget* {
            auto* empty = new EmptyState({.title = QStringLiteral("No people yet"),
                                          .subtitle = QStringLiteral("Add contacts and collaborators")});
            empty->setObjectName(QStringLiteral("peopleEmptyState"));
            return empty;
        };
        PeopleScreenRow fill;
        fill.kind = PeopleScreenRowKind::fill;
        fill.key = QStringLiteral("page:empty");
        fill.height = 240;
        fill.look = std::move(look);
        rows.append(std::move(fill));
    } else {
        // With the search hidden m_query is empty, since closing it clears the query, and an empty
        // query matches everyone.
        const bool any = appendMatches(rows, indexFor(active, sort), sort == PeopleSortOption::byOrganization);
        if (!any && !m_query.isEmpty()) {
            auto look = std::make_shared<PeopleScreenRowLook>();
            // The query as typed; the lowered form serves the comparison alone.
            look->text = m_query;
            PeopleScreenRow none;
            none.kind = PeopleScreenRowKind::noMatch;
            none.key = QStringLiteral("page:no-match");
            none.look = std::move(look);
            rows.append(std::move(none));
        }
        PeopleScreenRow end;
        end.kind = PeopleScreenRowKind::spacer;
        end.key = QStringLiteral("page:end");
        end.height = bottomSpace;
        rows.append(std::move(end));
    }

    // The rows go in before showRows(), so the list does not come up with the previous content.
    m_model->setItems(std::move(rows));
    showRows();
}

} // namespace korvella
