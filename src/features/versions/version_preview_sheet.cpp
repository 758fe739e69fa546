/*
 * Shows one saved version of a note or task under a header and above a restore button. The sheet
 * listens to versionPreviewProvider, and each state it reports makes showState swap the middle of
 * the layout for a spinner, an error with Retry, or a page from buildContent. That page shows a
 * diff when the data has one, otherwise a read-only editor over m_controller, which therefore has
 * to be created before the page is built. A restore goes from the button through confirmRestore
 * and performRestore to the coroutine restoreRun, which may outlive the sheet and so holds it only
 * through a QPointer.
 */
#include "features/versions/version_preview_sheet.h"

#include "core/async/cancelled_error.h"
#include "core/async/detached.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/editor/engine/unified_editor_controller.h"
#include "features/editor/view/unified_editor.h"
#include "features/notes/note_mutations.h"
#include "features/tasks/priority_views.h"
#include "features/tasks/task_mutations.h"
#include "features/versions/version_diff_view.h"
#include "features/versions/version_sheets.h"
#include "features/versions/version_time.h"
#include "shared/components/accessibility/accessible_role.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/dialog_text_button.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/page_states/hairline_divider.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/date_labels.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvella {

namespace {

constexpr char32_t kBackGlyph = 0xE092;
constexpr char32_t kLoadFailedGlyph = 0xE238;
constexpr char32_t kRestoreGlyph = 0xE534;

// Painted text that takes the height it needs at its width, optionally marked as changed (a 2 px accent line on
// its left over the accent's light fill).
class VersionText : public QWidget {
public:
    // The colour is kept as a pointer to a member of AppColors and looked up at each paint, so the
    // text follows the palette in force at that moment. The text doubles as the accessible name,
    // since painted text is otherwise invisible to a screen reader.
    VersionText(TextStyle style, QString text, QColor AppColors::*color, bool marked = false, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_block{std::move(style), std::move(text)}
        , m_color(color)
        , m_marked(marked) {
        setAccessibleName(m_block.text);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The layout takes the height from heightForWidth, so wrapped text gets more lines when
        // the sheet narrows.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    const QString& text() const { return m_block.text; }
    bool marked() const { return m_marked; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Measures the width left after the inset, floored at 1 so that a very narrow widget never
        // asks for a zero or negative width. Marked text at width 100 is measured at 92.
        return int(std::ceil(m_block.measure(std::max(1, width - inset())).height()));
    }
    QSize sizeHint() const override {
        // 10000 stands for "no wrapping", which gives the natural width of the text.
        const QSizeF natural = m_block.measure(10000);
        // The extra 1 makes up for the truncation by int(), so the height is not measured at less
        // than the natural width. A marked text 57.4 wide hints 58 + 8 = 66, and its height is
        // asked for at 57 + 8 + 1 = 66.
        return {int(std::ceil(natural.width())) + inset(), heightForWidth(int(natural.width()) + inset() + 1)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AppColors& colors = AppColors::of(this);
        if (m_marked) {
            p.fillRect(rect(), colors.accentSoft);
            p.fillRect(QRect(0, 0, 2, height()), accentColor);
        }
        m_block.paint(p, QRectF(inset(), 0, width() - inset(), height()), colors.*m_color);
    }

private:
    // Room for the 2 px line and a gap. Measuring, hinting and painting all use this value and
    // must agree, or the text would wrap differently from the height reserved for it.
    int inset() const { return m_marked ? 8 : 0; }

    TextBlock m_block;
    QColor AppColors::*m_color;
    bool m_marked;
};

TextStyle versionTitleStyle() {
    return TextStyle::make(16, 500, 0.15, 1.5);
}
TextStyle bodyStyle() {
    return TextStyle::make(14, 400, 0.25, 1.43);
}

// Back, "Version N" and when it was made.
class PreviewHeader : public QWidget {
public:
    PreviewHeader(const EntityVersion& version, QString timeText, std::function<void()> onBack,
                  QWidget* parent = nullptr)
        : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 8, 16, 8);
        row->setSpacing(8);
        auto* back = new IconButton(kBackGlyph, 20, QSize(48, 48), QStringLiteral("Back"), std::move(onBack));
        back->setObjectName(QStringLiteral("versionPreviewBack"));
        back->setColor(AppColors::of(this).textPrimary);
        back->setMirroredInRightToLeft(true);
        row->addWidget(back);
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        // This stretch and the one after the two texts centre them against the taller back button.
        column->addStretch();
        column->addWidget(new VersionText(TextStyle::make(14, 500, 0.1, 1.43),
                                          QStringLiteral("Version ") + QString::number(version.version()),
                                          &AppColors::textPrimary));
        column->addWidget(
            new VersionText(TextStyle::make(12, 400, 0, 1.33), std::move(timeText), &AppColors::textTertiary));
        column->addStretch();
        row->addLayout(column, 1);
    }
};

// The filled restore button: icon and label, or the white ring and "Restoring…".
class RestoreButton : public PressableControl {
public:
    // The ring has to exist before setRestoring(false), which sets the first name, enabled state
    // and ring position through it.
    explicit RestoreButton(std::function<void()> onPressed, QWidget* parent = nullptr)
        : PressableControl(std::move(onPressed), parent) {
        setObjectName(QStringLiteral("versionRestoreButton"));
        setAccessibleRole(this, QAccessible::Button);
        // Padding, a 20 px line and padding make 44; contentBox relies on the same 12 and 20.
        setFixedHeight(12 + 20 + 12);
        setCursor(Qt::PointingHandCursor);
        m_ring = new LoadingSpinner(18, 2, QColor(Qt::white), this);
        m_ring->hide();
        setRestoring(false);
    }
    void setRestoring(bool restoring) {
        // Set before placeRing, because the ring's position depends on the width of the label, and
        // the label depends on this flag.
        m_restoring = restoring;
        setAccessibleName(restoring ? QStringLiteral("Restoring version") : QStringLiteral("Restore this version"));
        setEnabled(!restoring);
        m_ring->setVisible(restoring);
        placeRing();
        update();
    }

protected:
    bool takesPresses() const override { return !m_restoring; }
    // The content is centred, so the ring, a child widget, has to move whenever the width changes.
    // The painted icon and label are recomputed at each paint anyway.
    void resizeEvent(QResizeEvent*) override { placeRing(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = accentColor;
        // Restoring is tested first, so a pointer still resting on the button does not change the
        // faded fill.
        if (m_restoring)
            fill.setAlphaF(0.6);
        else if (pressed())
            fill = fill.darker(110);
        else if (hovered() || keyboardFocus())
            fill = fill.lighter(106);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        const QRectF content = contentBox();
        // While restoring, the ring occupies the icon's place, so only the label is painted.
        if (!m_restoring)
            IconPainter::paint(p, QRectF(content.left(), content.top(), 18, content.height()), kRestoreGlyph, 18,
                               Qt::white);
        paintOneLine(p, content.adjusted(18 + 8, 0, 0, 0), TextStyle::make(14, 600, 0.1), label(), Qt::white);
    }

private:
    QString label() const {
        return m_restoring ? QStringLiteral("Restoring…") : QStringLiteral("Restore this version");
    }
    // The centred box for an 18 px icon or ring, a gap of 8 and the label, never wider than the
    // button less 24. With a width of 300 and a label measured at 138, the total is 18 + 8 + 140 =
    // 166 and the left edge (300 - 166) / 2 = 67.
    QRectF contentBox() const {
        const double textWidth = TextBlock{TextStyle::make(14, 600, 0.1), label()}.measure(width()).width() + 2;
        const double total = std::min<double>(18 + 8 + textWidth, width() - 24);
        return QRectF((width() - total) / 2, 12, total, 20);
    }
    void placeRing() {
        const QRectF box = contentBox();
        // The ring is 18 high in a box of 20, so 1 px down centres it.
        m_ring->setGeometry(QRect(int(box.left()), int(box.top() + 1), 18, 18));
    }

    LoadingSpinner* m_ring;
    bool m_restoring = false;
};

// A field of the task body: the label in a box of at least 80 and the value beside it.
QWidget* fieldRow(const QString& label, QWidget* value) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("versionFieldRow"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(0);
    auto* caption = new VersionText(TextStyle::make(12, 400, 0, 1.33), label, &AppColors::textTertiary);
    caption->setMinimumWidth(80);
    line->addWidget(caption, 0, Qt::AlignVCenter);
    line->addWidget(value, 1, Qt::AlignVCenter);
    return row;
}

QWidget* fieldValue(const QString& text) {
    return new VersionText(bodyStyle(), text, &AppColors::textPrimary);
}

// Shared by the note and task pages, which differ only in the mode. The editor sits in a page that
// the scroll area from buildContent scrolls.
UnifiedEditorSettings readOnlySettings(EditorMode mode) {
    UnifiedEditorSettings settings;
    settings.mode = mode;
    settings.readOnly = true;
    settings.shrinkWrap = true;
    return settings;
}

} // namespace

VersionRestoreBar::VersionRestoreBar(std::function<void()> onPressed, QWidget* parent)
    : QWidget(parent)
    , m_button(new RestoreButton(std::move(onPressed))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(m_button);
}

void VersionRestoreBar::setRestoring(bool restoring) {
    m_restoring = restoring;
    // The cast holds because the constructor is the only place that sets m_button, and it makes a
    // RestoreButton. The member is a plain QWidget since that class is local to this file.
    static_cast<RestoreButton*>(m_button)->setRestoring(restoring);
}

// The key reads version.id() before m_version moves the version away. That depends on m_key being
// declared before m_version in the class, because members are initialised in declaration order.
VersionPreviewSheet::VersionPreviewSheet(ProviderContainer& container, VersionEntityType entityType, QString entityId,
                                         EntityVersion version, std::function<void()> onRestored, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_key{entityType, std::move(entityId), version.id()}
    , m_version(std::move(version))
    , m_onRestored(std::move(onRestored))
    , m_column(new QVBoxLayout(this))
    , m_restoreBar(new VersionRestoreBar([this] { confirmRestore(); })) {
    setObjectName(QStringLiteral("versionPreviewSheet"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Computed once, when the sheet is built; the header text does not advance while the sheet
    // stays open.
    const QString timeText = formatVersionTime(m_version.createdAt(), m_container.read(versionClockProvider)->nowUtc(),
                                               *m_container.read(timezoneServiceProvider));
    QPointer<VersionPreviewSheet> self(this);
    m_column->addWidget(new PreviewHeader(m_version, timeText, [self] {
        if (Overlay* overlay = self ? Overlay::containing(self) : nullptr)
            overlay->close();
    }));
    m_column->addWidget(new HairlineDivider);
    // The bar is third for now, at index 2. showState inserts the body at that index and so pushes
    // the bar to the foot.
    m_column->addWidget(m_restoreBar);
    m_watches.push_back(m_container.listen(versionPreviewProvider(m_key), [this](const auto&) { showState(); }));
    // Called directly so that the sheet has a body from the start, whatever state the provider is
    // in.
    showState();
}

// The body is deleted by hand because child widgets would otherwise go only in the QWidget
// destructor, after the members, m_controller among them, are already destroyed. Deleting a null
// m_body does nothing.
VersionPreviewSheet::~VersionPreviewSheet() {
    // The editor view goes before the document it shows.
    delete m_body;
    if (m_controller)
        m_controller->dispose();
}

// Rebuilds the body from the provider's present state. It is used for the first display and for
// every change, so it must cope with there being no old body.
void VersionPreviewSheet::showState() {
    const AsyncValue<VersionPreviewData>& state = m_container.read(versionPreviewProvider(m_key));
    QPointer<QWidget> old = m_body;
    // Taken out before the new body is built, because buildContent may assign m_controller. This
    // also leaves the member null for a spinner, an error or a diff, so the page builders cannot
    // pick up an old document.
    std::unique_ptr<UnifiedEditorController> oldController = std::move(m_controller);
    QWidget* body = nullptr;
    // The spinner appears only when there is no value yet. A reload that still carries a value
    // keeps showing that value.
    if (!state.hasValue() && state.isLoading()) {
        body = centredLoadingSpinner();
    } else if (!state.hasValue() || state.value().content.error) {
        const QString title =
            state.hasValue() ? *state.value().content.error : QStringLiteral("Failed to load version");
        // Invalidating the provider leads back here through the listener. The button belongs to
        // the body that is then replaced, which is one reason the old body is not deleted on the
        // spot.
        auto* retry = new DialogTextButton(QStringLiteral("Retry"), accentColor,
                                           [this] { m_container.invalidate(versionPreviewProvider(m_key)); });
        body = new EmptyState(EmptyState::Content{.icon = kLoadFailedGlyph,
                                                  .title = title,
                                                  .subtitle = QStringLiteral("Tap below to try again.")},
                              retry);
        body->setObjectName(QStringLiteral("versionPreviewError"));
    } else {
        body = buildContent(state.value());
    }
    if (old) {
        m_column->removeWidget(old);
        old->hide();
        // The old view may still be on its way out (a press inside it); its document goes after it.
        if (oldController) {
            // Ownership leaves the unique_ptr here; otherwise the document would be freed when
            // this method returns, while the old view is still waiting for its deferred deletion.
            UnifiedEditorController* raw = oldController.release();
            QObject::connect(old, &QObject::destroyed, [raw] {
                raw->dispose();
                delete raw;
            });
        }
        old->deleteLater();
    }
    m_body = body;
    // Index 2 lies between the divider and the restore bar. The stretch of 1 gives the body all
    // the height that the header and the bar leave.
    m_column->insertWidget(2, body, 1);
}

QWidget* VersionPreviewSheet::buildContent(const VersionPreviewData& data) {
    const ParsedVersionContent& content = data.content;
    // A diff is drawn by VersionDiffView and needs no editor, so controller() stays null then. It
    // also stays null when the version has neither a document nor legacy operations, and the page
    // builders treat that as no content.
    if (!data.diff && (content.document || content.legacyOperations)) {
        UnifiedEditorController::Sources sources;
        sources.document = content.document;
        sources.legacyOperations = content.legacyOperations;
        m_controller = UnifiedEditorController::create(std::move(sources));
    }
    // The presence of noteDetail decides the kind. Without it taskBody dereferences taskDetail, so
    // one of the two must be set.
    QWidget* inner = data.noteDetail ? noteBody(data) : taskBody(data);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("versionPreviewBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page follows the viewport's width, so long text wraps instead of being cut off where the
    // horizontal bar is disabled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

QWidget* VersionPreviewSheet::noteBody(const VersionPreviewData& data) {
    const NoteVersionDetail& detail = *data.noteDetail;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // An untitled note gets no title line at all, unlike a task, which shows "Untitled".
    if (!detail.title().isEmpty()) {
        auto* title = new VersionText(versionTitleStyle(), detail.title(), &AppColors::textPrimary,
                                      data.diff && data.diff->titleChanged);
        title->setObjectName(QStringLiteral("versionTitle"));
        column->addWidget(title);
        column->addSpacing(12);
    }
    // The order matters: a diff wins, then the editor, and the placeholder is left for a version
    // with neither.
    if (data.diff) {
        column->addWidget(new VersionDiffView(*data.diff));
    } else if (m_controller) {
        column->addWidget(new UnifiedEditor(*m_controller, readOnlySettings(EditorMode::full)));
    } else {
        auto* none =
            new VersionText(bodyStyle(), QStringLiteral("No content in this version"), &AppColors::textTertiary);
        none->setObjectName(QStringLiteral("versionNoContent"));
        column->addWidget(none);
    }
    // Takes up the spare height, so a short version stays at the top of the page.
    column->addStretch();
    return page;
}

QWidget* VersionPreviewSheet::taskBody(const VersionPreviewData& data) {
    const TaskVersionDetail& detail = *data.taskDetail;
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* title =
        new VersionText(versionTitleStyle(), detail.title().isEmpty() ? QStringLiteral("Untitled") : detail.title(),
                        &AppColors::textPrimary, data.diff && data.diff->titleChanged);
    title->setObjectName(QStringLiteral("versionTitle"));
    column->addWidget(title);
    column->addSpacing(12);

    // A missing priority gives nullopt, and the row is left out for that as well as for
    // TaskPriority::none.
    const std::optional<TaskPriority> priority =
        detail.priority() ? fromWire<TaskPriority>(detail.priority()->toStdString()) : std::nullopt;
    if (priority && *priority != TaskPriority::none) {
        auto* value = new QWidget;
        auto* line = new QHBoxLayout(value);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(4);
        line->addWidget(new PriorityChip(*priority), 0, Qt::AlignVCenter);
        line->addWidget(fieldValue(priorityName(*priority)), 1);
        column->addWidget(fieldRow(QStringLiteral("Priority"), value));
    }
    const TimezoneService& zone = *m_container.read(timezoneServiceProvider);
    // The due date passes false and the deadline true to dueDayOf, so the two calls are not
    // interchangeable even though the rows look alike.
    if (detail.dueDate())
        column->addWidget(fieldRow(QStringLiteral("Due date"),
                                   fieldValue(formatVersionDate(dueDayOf(*detail.dueDate(), false, zone)))));
    if (detail.deadline())
        column->addWidget(fieldRow(QStringLiteral("Deadline"),
                                   fieldValue(formatVersionDate(dueDayOf(*detail.deadline(), true, zone)))));

    // Makes a new caption at each call. Only one of the branches below runs, so a page has at most
    // one.
    auto caption = [] {
        auto* text =
            new VersionText(TextStyle::make(11, 500, 0, 1.45), QStringLiteral("Description"), &AppColors::textTertiary);
        text->setObjectName(QStringLiteral("versionDescriptionCaption"));
        return text;
    };
    if (data.diff) {
        column->addSpacing(16);
        // A diff may concern the title alone. The caption is then left out, so that it does not
        // stand over an empty description.
        if (!data.diff->blocks.isEmpty()) {
            column->addWidget(caption());
            column->addSpacing(8);
        }
        column->addWidget(new VersionDiffView(*data.diff));
    } else if (m_controller) {
        column->addSpacing(16);
        column->addWidget(caption());
        column->addSpacing(8);
        column->addWidget(new UnifiedEditor(*m_controller, readOnlySettings(EditorMode::compact)));
    }
    column->addStretch();
    return page;
}

void VersionPreviewSheet::confirmRestore() {
    // The answer arrives later, when the sheet may already be gone.
    QPointer<VersionPreviewSheet> self(this);
    QList<DialogChoice> choices{
        {QStringLiteral("Cancel"), QStringLiteral("cancel"), AppColors::of(this).textSecondary, false},
        {QStringLiteral("Restore"), QStringLiteral("restore"), std::nullopt, true},
    };
    askChoice(
        this, QStringLiteral("Restore version?"),
        QStringLiteral("This will revert to this version. Your current content will be saved as a snapshot first."),
        choices, [self](std::optional<QString> answer) {
            // The comparison is with the choice's value, not its label. An empty optional equals
            // no string, so a dialog closed without a choice acts like Cancel.
            if (self && answer == QStringLiteral("restore"))
                self->performRestore();
        });
}

void VersionPreviewSheet::performRestore() {
    // Stops a second restore while one is running. A QCoro task starts at once, so restoreRun has
    // set the flag before this method returns.
    if (m_restoring)
        return;
    detach(restoreRun(QPointer<VersionPreviewSheet>(this)), QStringLiteral("[VersionPreviewSheet]"));
}

// Changes the sheet's flag and the bar's together, so isRestoring() and the button agree.
void VersionPreviewSheet::setRestoring(bool restoring) {
    m_restoring = restoring;
    m_restoreBar->setRestoring(restoring);
}

// Static, with the sheet passed as a QPointer, because the sheet can be closed during the await
// and a member coroutine would go on with a dangling this. The first lines use self unchecked:
// they run before any suspension, while the caller's sheet still exists.
QCoro::Task<> VersionPreviewSheet::restoreRun(QPointer<VersionPreviewSheet> self) {
    self->setRestoring(true);
    // Copied into the coroutine frame, so the ids outlive the sheet.
    const VersionPreviewKey key = self->m_key;
    std::exception_ptr failure;
    try {
        if (key.entityType == VersionEntityType::note) {
            auto restoring =
                self->m_container.read(noteMutationsProvider.notifier()).restoreVersion(key.entityId, key.versionId);
            co_await restoring;
        } else {
            auto restoring =
                self->m_container.read(taskMutationsProvider.notifier()).restoreVersion(key.entityId, key.versionId);
            co_await restoring;
        }
    } catch (const CancelledError&) {
        // A cancellation is not a failed restore, so it passes on to detach and no error toast is
        // shown.
        throw;
    } catch (...) {
        // Kept for later, so that success and failure both go through the check for a closed sheet
        // first.
        failure = std::current_exception();
    }
    // The sheet was closed during the await: no toast appears and onRestored is not called, even
    // if the restore succeeded.
    if (!self)
        co_return;
    if (failure) {
        // Must come before the toast, since its Retry calls performRestore, which returns at once
        // while the flag is set.
        self->setRestoring(false);
        QPointer<VersionPreviewSheet> retrying = self;
        showMutationErrorToast(self, failure, [retrying] {
            if (retrying)
                retrying->performRestore();
        });
        co_return;
    }
    showToast(self->m_container, QStringLiteral("Version restored"));
    // Copied before the overlay closes, because closing may destroy the sheet and the member with
    // it. The flag stays set on success, so another press during the closing starts nothing.
    auto onRestored = self->m_onRestored;
    if (Overlay* overlay = Overlay::containing(self))
        overlay->close();
    // Runs after the preview has been closed, so the opener can then close what lay beneath it.
    if (onRestored)
        onRestored();
}

} // namespace korvella
