/*
 * Lets the user search for a place by name and save it as the weather location, or clear the saved
 * one. Typed text passes a length check and a debounce timer before a coroutine asks the search
 * service; the answer goes into the field's results, error and loading state, from which
 * showState() updates the widgets. A sequence number, raised by a new search, a too short text or
 * a choice, makes late answers fall away. The picker puts the field into a dialog body, and the
 * opening function ties its done callback to closing the overlay.
 */
#include "features/weather/weather_location_picker.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/log/log.h"
#include "core/state/provider_container.h"
#include "features/settings/settings_blocks.h"
#include "features/weather/weather_providers.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/focus_node.h"
#include "shared/utils/motion_settings.h"
#include "shared/utils/text_controller.h"
#include "shared/utils/text_painting.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace korvella {
namespace {

// Names the source both for the detached task and in the log line of a failed search.
const QString kPlaceSearchSource = QStringLiteral("LocationSearchField");

constexpr double kPlaceRowIconSize = 18;
constexpr double kPlaceRowGap = 10;
constexpr QMargins kPlaceRowPadding{12, 9, 12, 9};
constexpr int kPickerWidth = 380;

// Measuring and painting both build their text here, so the height a row asks for fits what it
// draws. Names take at most two lines.
TextBlock placeNameBlock(const QString& name) {
    TextBlock block;
    block.style = TextStyle::make(14, 500, 0, 1.35);
    block.text = name;
    block.maxLines = 2;
    return block;
}

// What the paddings, icon and gap leave for the name: a row 300 wide gives 300 - 24 - 18 - 10 =
// 248. Rows narrower than 52 give 0 rather than a negative width.
double placeTextWidth(int rowWidth) {
    return std::max(0.0,
                    rowWidth - kPlaceRowPadding.left() - kPlaceRowPadding.right() - kPlaceRowIconSize - kPlaceRowGap);
}

// The rounded border around the search box: the border colour, the accent while the box has the focus.
class WeatherSearchFrame : public QWidget {
public:
    explicit WeatherSearchFrame(QWidget* parent)
        : QWidget(parent) {}
    void setFocused(bool focused) {
        if (m_focused == focused)
            return;
        m_focused = focused;
        update();
    }
    bool focused() const { return m_focused; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_focused ? accentColor : AppColors::of(this).border, m_focused ? 1.5 : 1));
        // The inset is half of the thicker, focused pen, so its stroke stays inside the widget;
        // using it for both pens keeps the outline from shifting when the focus changes.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 11, 11);
    }

private:
    bool m_focused = false;
};

// The box the results sit in, bordered like the search box.
class WeatherResultsBox : public QWidget {
public:
    explicit WeatherResultsBox(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setBrush(colors.surface);
        p.setPen(QPen(colors.border, 1));
        // Half the pen's width, so the whole stroke falls inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

// Shared by measuring and painting, so a wrapped message gets the height it needs.
TextBlock searchErrorBlock(const QString& text) {
    TextBlock block;
    block.style = TextStyle::make(13, 500);
    block.text = text;
    return block;
}

// The failure text, always in the same red whatever the theme.
class WeatherSearchErrorText : public QWidget {
public:
    explicit WeatherSearchErrorText(QWidget* parent)
        : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Without this flag a layout would not ask for heightForWidth(), and a message that wraps
        // could be cut off.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    void setText(const QString& text) {
        m_text = text;
        setAccessibleName(text);
        // A new text may wrap to another number of lines, so the layout has to ask for the height
        // again.
        updateGeometry();
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The width is kept at 1 or more so that the text is not measured against an empty or
        // negative width.
        return int(std::ceil(searchErrorBlock(m_text).measure(std::max(1, width)).height()));
    }
    // Before the first layout there may be no width yet, so 200 stands in for it.
    QSize sizeHint() const override { return {200, heightForWidth(width() > 0 ? width() : 200)}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        TextBlock block = searchErrorBlock(m_text);
        if (isRightToLeft())
            block.alignment = Qt::AlignRight;
        block.paint(p, QRectF(rect()), warningRed);
    }

private:
    QString m_text;
};

QString errorMessageOf(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

WeatherPlaceRow::WeatherPlaceRow(WeatherLocation place, std::function<void()> onChosen, QWidget* parent)
    : PressableControl(std::move(onChosen), parent)
    , m_place(std::move(place)) {
    setObjectName(QStringLiteral("weatherPlaceRow"));
    setAccessibleName(m_place.displayName());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height follows from the width, because a long name may wrap in a narrow row.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The taller of text and icon, plus 9 above and 9 below. A text 37.8 high gives 38 + 18 = 56; one
// lower than the icon still gives 18 + 18 = 36.
int WeatherPlaceRow::heightForWidth(int width) const {
    const double text = placeNameBlock(m_place.displayName()).measure(placeTextWidth(width)).height();
    return int(std::ceil(std::max(text, kPlaceRowIconSize))) + kPlaceRowPadding.top() + kPlaceRowPadding.bottom();
}

QSize WeatherPlaceRow::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

QSize WeatherPlaceRow::minimumSizeHint() const {
    return {120, heightForWidth(120)};
}

void WeatherPlaceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const AppColors& colors = AppColors::of(this);
    if (hovered() || pressed() || keyboardFocus()) {
        p.setPen(Qt::NoPen);
        QColor fill = colors.textPrimary;
        // Pressing wins over hover and keyboard focus, which share the fainter fill.
        fill.setAlphaF(pressed() ? 0.08 : 0.04);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }
    const TextBlock block = placeNameBlock(m_place.displayName());
    const double textWidth = placeTextWidth(width());
    const double textHeight = block.measure(textWidth).height();
    const double firstLine = block.style.lineHeight();
    const double iconTop = kPlaceRowPadding.top() + (std::min(firstLine, textHeight) - kPlaceRowIconSize) / 2;
    const bool rtl = isRightToLeft();
    const double iconLeft = rtl ? width() - kPlaceRowPadding.right() - kPlaceRowIconSize : kPlaceRowPadding.left();
    IconPainter::paint(p, QRectF(iconLeft, iconTop, kPlaceRowIconSize, kPlaceRowIconSize), 0xF2AC, kPlaceRowIconSize,
                       colors.textTertiary);
    // Right to left, icon and text swap sides. The text width is the same either way, so
    // heightForWidth() needs no case for it.
    const double textLeft = rtl ? kPlaceRowPadding.left() : iconLeft + kPlaceRowIconSize + kPlaceRowGap;
    block.paint(p, QRectF(textLeft, kPlaceRowPadding.top(), textWidth, textHeight), colors.textPrimary);
}

WeatherSearchProgress::WeatherSearchProgress(QWidget* parent)
    : QWidget(parent)
    , m_run(std::make_unique<AnimationController>(this, std::chrono::milliseconds(1200))) {
    setObjectName(QStringLiteral("weatherSearchProgress"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Searching"));
    // Each step of the animation asks for a repaint; paintEvent() reads the position from the
    // animation's value.
    connect(m_run.get(), &AnimationController::valueChanged, this, [this] { update(); });
}

WeatherSearchProgress::~WeatherSearchProgress() = default;

void WeatherSearchProgress::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The animation runs only while the bar is shown, and not at all under reduced motion, where
    // paintEvent() draws a still bar. hideEvent() stops it, so a hidden bar causes no repaints.
    if (!reduceMotionOf(this))
        m_run->repeat();
}

void WeatherSearchProgress::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_run->stop();
}

void WeatherSearchProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor track = accentColor;
    track.setAlphaF(0.18);
    p.setBrush(track);
    const QRectF bar(rect());
    p.drawRoundedRect(bar, bar.height() / 2, bar.height() / 2);
    // A third of the width sweeping across; still (from the start) when motion is reduced.
    const double span = bar.width() / 3;
    // The run starts wholly left of the bar and ends wholly right of it. In a bar 300 wide the
    // span is 100: value 0 puts the left edge at -100, value 0.5 at 100 and value 1 at 300.
    const double left = -span + m_run->value() * (bar.width() + span);
    // Cut to the bar at both ends. At values 0 and 1 nothing is left of it, hence the width test
    // before drawing.
    QRectF run(std::max(0.0, left), 0, std::min(left + span, bar.width()) - std::max(0.0, left), bar.height());
    if (reduceMotionOf(this))
        run = QRectF(0, 0, span, bar.height());
    p.setBrush(accentColor);
    if (run.width() > 0)
        p.drawRoundedRect(run, bar.height() / 2, bar.height() / 2);
}

WeatherLocationSearchField::WeatherLocationSearchField(ProviderContainer& container,
                                                       std::function<void(const WeatherLocation&)> onChosen,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onChosen(std::move(onChosen))
    , m_text(new TextController(QString(), this))
    , m_focus(new FocusNode(this)) {
    setObjectName(QStringLiteral("weatherLocationSearchField"));
    // The search service lives while the field does.
    m_searchUse = container.listen(weatherLocationSearchProvider, [](const auto&) {});
    // The callback reads the pending query when the timer fires, so it searches for the text
    // stored last. The timer has to exist before any text arrives, as textChanged() uses it at
    // once.
    m_debounce = container.read(weatherSearchTimersProvider)->createTimer([this] { startSearch(m_pendingQuery); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* frame = new WeatherSearchFrame(this);
    m_frame = frame;
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    SearchField::Options options;
    options.hintText = QStringLiteral("Search city");
    options.showClear = true;
    // The settings page opens with the focus on the page, so its single keys keep working.
    m_box = new SearchField(
        m_text, m_focus, [this](const QString& text) { textChanged(text); }, options, frame);
    m_box->setObjectName(QStringLiteral("weatherSearchBox"));
    // The filter lets this field see the input's focus changes, for the frame's colour, and its
    // Enter and Down keys.
    m_box->input()->installEventFilter(this);
    frameLayout->addWidget(m_box);
    column->addWidget(frame);

    m_progress = new WeatherSearchProgress(this);
    column->addWidget(m_progress);

    m_errorLabel = new WeatherSearchErrorText(this);
    m_errorLabel->setObjectName(QStringLiteral("weatherSearchError"));
    column->addWidget(m_errorLabel);

    m_resultsBox = new WeatherResultsBox(this);
    m_resultsBox->setObjectName(QStringLiteral("weatherSearchResults"));
    auto* rows = new QVBoxLayout(m_resultsBox);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(0);
    column->addWidget(m_resultsBox);

    // Nothing has been searched yet, so this hides the progress bar, the error and the results box
    // before the field is first seen.
    showState();
}

WeatherLocationSearchField::~WeatherLocationSearchField() {
    // The pending search goes with the field; a search on its way finds the field gone and stops.
    m_debounce.reset();
}

// Rows are held by guarded pointers; one that has been destroyed meanwhile reads as null and is
// left out.
QList<WeatherPlaceRow*> WeatherLocationSearchField::resultRows() const {
    QList<WeatherPlaceRow*> rows;
    for (const QPointer<WeatherPlaceRow>& row : m_rows)
        if (row)
            rows << row.data();
    return rows;
}

// Puts the text into the box and then takes the same path as typing, so length check and debounce
// apply here too.
void WeatherLocationSearchField::typeText(const QString& text) {
    m_text->setText(text);
    textChanged(text);
}

bool WeatherLocationSearchField::eventFilter(QObject* watched, QEvent* event) {
    // Focus events only recolour the frame. They are not consumed, so the input still handles them
    // itself.
    if (watched == m_box->input() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<WeatherSearchFrame*>(m_frame)->setFocused(event->type() == QEvent::FocusIn);
    // Enter takes the first place found; Down moves into the list.
    if (watched == m_box->input() && event->type() == QEvent::KeyPress && !m_results.isEmpty()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(m_results.first());
            return true;
        }
        // Returning true keeps the key from the input. With no live row to move to, Down goes on
        // to the input as usual.
        if (key == Qt::Key_Down && !m_rows.isEmpty() && m_rows.first()) {
            m_rows.first()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WeatherLocationSearchField::textChanged(const QString& text) {
    // Stopped before anything else, so a search waiting for an earlier text cannot start after the
    // text has changed.
    m_debounce->stop();
    const QString query = text.trimmed();
    // Counted after trimming: "a" with spaces around it is one character and starts no search.
    if (query.size() < 2) {
        // Too short to search: whatever was shown or on its way no longer applies.
        ++m_sequence;
        m_results.clear();
        m_loading = false;
        m_error.reset();
        showState();
        return;
    }
    m_pendingQuery = query;
    // Further typing stops and restarts the timer, so a search starts only once the typing has
    // paused for the whole delay.
    m_debounce->start(kWeatherSearchDebounce);
}

// Takes a new sequence number, which outdates any search still running. The old results stay in
// place until the new search answers, while the progress bar shows above them.
void WeatherLocationSearchField::startSearch(QString query) {
    const quint64 sequence = ++m_sequence;
    m_loading = true;
    m_error.reset();
    showState();
    detach(search(std::move(query), sequence), kPlaceSearchSource);
}

QCoro::Task<> WeatherLocationSearchField::search(QString query, quint64 sequence) {
    // The field may be destroyed while the search is awaited. After that point its members are
    // reached only through this guarded pointer, once it has been checked.
    QPointer self = this;
    // This shared pointer keeps the service alive until the coroutine ends, even if the field is
    // gone by then.
    const std::shared_ptr<WeatherLocationSearch> service = m_container.read(weatherLocationSearchProvider);
    QList<WeatherLocation> found;
    std::optional<QString> failure;
    try {
        auto searching = service->search(std::move(query));
        found = co_await searching;
    } catch (const CancelledError&) {
        // Passed on before any state is touched, so a cancelled search is neither logged here nor
        // shown as a failure.
        throw;
    } catch (const std::exception& error) {
        failure = errorMessageOf(error);
    }
    // Logged before the check below, so a failure leaves a trace even when its answer is no longer
    // wanted. The user sees a fixed text, not this message.
    if (failure)
        logLine(kPlaceSearchSource + QStringLiteral(": weather search failed: ") + *failure);
    // Either the field is gone or a later search, a cleared text or a choice has raised the
    // number. If search 4 answers after search 5 has begun, 4 no longer equals 5 and its places
    // are dropped.
    if (!self || sequence != self->m_sequence)
        co_return;
    self->m_loading = false;
    if (failure) {
        // Places from an earlier search must not stay listed under the error.
        self->m_results.clear();
        self->m_error = QString::fromLatin1(kWeatherSearchFailedText);
    } else {
        self->m_results = std::move(found);
    }
    self->showState();
}

void WeatherLocationSearchField::choose(const WeatherLocation& place) {
    saveWeatherLocation(m_container, place);
    // Stopping the timer and raising the number shut out both a search still waiting and one
    // already running; either could otherwise refill the list after the choice.
    m_debounce->stop();
    ++m_sequence;
    m_text->clear();
    m_results.clear();
    m_loading = false;
    m_error.reset();
    m_box->input()->clearFocus();
    showState();
    if (m_onChosen)
        m_onChosen(place);
}

// Brings the widgets in line with the loading flag, the error and the results. Callers set all
// three first and then call this, since nothing else updates the progress bar, error text or rows.
void WeatherLocationSearchField::showState() {
    m_progress->setVisible(m_loading);
    static_cast<WeatherSearchErrorText*>(m_errorLabel)->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
    rebuildRows();
    m_resultsBox->setVisible(!m_results.isEmpty());
    updateGeometry();
}

void WeatherLocationSearchField::rebuildRows() {
    for (const QPointer<WeatherPlaceRow>& row : m_rows)
        if (row)
            row->deleteLater();
    m_rows.clear();
    for (const WeatherLocation& place : m_results) {
        // The callback holds its own copy of the place, because the results are cleared while it
        // is being handled.
        auto* row = new WeatherPlaceRow(
            place, [this, place] { choose(place); }, m_resultsBox);
        m_resultsBox->layout()->addWidget(row);
        m_rows << QPointer<WeatherPlaceRow>(row);
    }
}

WeatherLocationPicker::WeatherLocationPicker(ProviderContainer& container, std::function<void()> onDone,
                                             QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_onDone(std::move(onDone)) {
    setObjectName(QStringLiteral("weatherLocationPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(12);

    auto* title = new SettingsText(QStringLiteral("Weather location"), SettingsText::Role::cardTitle,
                                   SettingsText::Tone::primary, this);
    title->setObjectName(QStringLiteral("weatherPickerTitle"));
    title->setFont(TextStyle::make(17, 700).font());
    column->addWidget(title);

    // The saved place, when there is one; while the place is not known yet nothing claims there is none.
    const std::optional<WeatherLocation> saved = container.read(weatherLocationProvider);
    if (saved) {
        auto* current = new SettingsText(QStringLiteral("Current: ") + saved->displayName(),
                                         SettingsText::Role::subtitle, SettingsText::Tone::secondary, this);
        current->setObjectName(QStringLiteral("weatherPickerCurrent"));
        column->addWidget(current);
    }

    // The done callback is looked up when a place is chosen, not now, since it may be set after
    // construction.
    m_field = new WeatherLocationSearchField(
        container,
        [this](const WeatherLocation&) {
            if (m_onDone)
                m_onDone();
        },
        this);
    column->addWidget(m_field);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    if (saved) {
        auto* clear = new DialogTextButton(
            QStringLiteral("Clear location"), warningRed, [this] { clearLocation(); }, this);
        clear->setObjectName(QStringLiteral("weatherPickerClear"));
        buttons->addWidget(clear);
    }
    // Pushes Cancel to the far end whether or not there is a clear button before it.
    buttons->addStretch(1);
    auto* cancel = new DialogTextButton(
        QStringLiteral("Cancel"), std::nullopt,
        [this] {
            if (m_onDone)
                m_onDone();
        },
        this);
    cancel->setObjectName(QStringLiteral("weatherPickerCancel"));
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

void WeatherLocationPicker::clearLocation() {
    // Read again because the place may have been cleared since the dialog was built. In that case
    // nothing is saved and the dialog stays open.
    if (!m_container.read(weatherLocationProvider))
        return;
    saveWeatherLocation(m_container, std::nullopt);
    if (m_onDone)
        m_onDone();
}

QSize WeatherLocationPicker::sizeHint() const {
    const QSize natural = QWidget::sizeHint();
    // The width is fixed whatever the contents ask for; the height follows them but does not go
    // below 200.
    return {kPickerWidth, std::max(natural.height(), 200)};
}

// Returns null when the context has no overlay host, and then no picker is created.
Overlay* openWeatherLocationPicker(ProviderContainer& container, QWidget* context) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    // Built without a done callback, because that callback needs the overlay, which exists only
    // after showDialog().
    auto* picker = new WeatherLocationPicker(container, {});
    Overlay* overlay = host->showDialog(picker);
    // The overlay may be closed in another way first; the guard then reads as null and the
    // callback does nothing.
    QPointer<Overlay> guard(overlay);
    picker->setOnDone([guard] {
        if (guard)
            guard->close();
    });
    return overlay;
}

} // namespace korvella

namespace korvella {

// A const at namespace scope is private to its source file by default; extern makes it visible to
// others. The provider hands out a pointer to the system timers and gives no ownership with it.
extern const Provider<TimerFactory*> weatherSearchTimersProvider =
    Provider<TimerFactory*>([](Ref&) { return &systemTimers(); });

} // namespace korvella
