/*
 * Builds the popup menu of one task and reports which entry was picked. The options decide the
 * list of entries, and the menu widget turns each into a button, with a separator before those
 * that ask for one. A press goes through `choose` to the menu's callback, which closes the overlay
 * with the result text; the overlay's finished signal then delivers that text, or nothing on
 * dismissal, to the caller. The caller is thus told in one place, however the menu ends.
 */
#include "features/tasks/task_item_menu.h"

#include "shared/components/icon/icon_painter.h"
#include "shared/components/menus/menu_separator.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/pressable_control.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/motion_settings.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr int kMenuWidth = 200;
constexpr int kEntryHeight = 40;

const QColor kAmber{0xD9, 0x9C, 0x3B};
const QColor kRed{0xB0, 0x43, 0x2A};

// These lie in Unicode's private use area, so they mean something just in a font that assigns
// icons to them.
constexpr char32_t kMoveGlyph = 0xE2C7;        // folder
constexpr char32_t kDuplicateGlyph = 0xF66C;   // content_copy
constexpr char32_t kAttachmentsGlyph = 0xE342; // insert_drive_file
constexpr char32_t kHistoryGlyph = 0xE518;     // history
constexpr char32_t kSkipGlyph = 0xF734;        // skip_next
constexpr char32_t kDeleteGlyph = 0xE1BB;      // delete_outline

class MenuEntryButton : public PressableControl {
public:
    MenuEntryButton(TaskItemMenuEntry entry, std::function<void()> onPressed, QWidget* parent)
        : PressableControl(std::move(onPressed), parent)
        , m_entry(std::move(entry)) {
        setAccessibleName(m_entry.label);
        // The result text doubles as the object name, so a button can be looked up by, for
        // example, "delete".
        setObjectName(m_entry.result);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(kEntryHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // An entry's own colour tints both label and icon; without one the label takes the primary
        // text colour and the icon the secondary.
        const QColor color = m_entry.color.value_or(colors.textPrimary);
        // Painted first so that the highlight lies behind icon and label; a press is slightly
        // stronger than hover or keyboard focus.
        if (hovered() || keyboardFocus() || pressed()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withOpacity(colors.textPrimary, pressed() ? 0.08 : 0.05));
            p.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 8, 8);
        }
        // Centred vertically: at a height of 40 the 18 px icon starts at y = 11.
        IconPainter::paint(p, QRectF(14, (height() - 18) / 2.0, 18, 18), m_entry.glyph, 18,
                           m_entry.color.value_or(colors.textSecondary));
        p.setPen(color);
        p.setFont(TextStyle::make(14, 500).font());
        // Text starts 12 px after the icon (14 + 18 + 12 = 44) and ends 12 px before the right
        // edge, so 144 px remain in a 200 px menu.
        p.drawText(QRect(44, 0, width() - 56, height()), Qt::AlignLeft | Qt::AlignVCenter, m_entry.label);
    }

private:
    TaskItemMenuEntry m_entry;
};

} // namespace

// With default options this gives three entries, with all options six. The trailing `true` on skip
// and delete asks for a divider, so a recurring task's menu has two.
QList<TaskItemMenuEntry> taskItemMenuEntries(const TaskItemMenuOptions& options) {
    QList<TaskItemMenuEntry> entries{
        {QStringLiteral("Move to location"), QStringLiteral("move"), kMoveGlyph},
        {QStringLiteral("Duplicate"), QStringLiteral("duplicate"), kDuplicateGlyph},
    };
    if (options.showAttachments)
        entries.append({QStringLiteral("Attachments"), QStringLiteral("attachments"), kAttachmentsGlyph});
    if (options.showVersionHistory)
        entries.append({QStringLiteral("Version history"), QStringLiteral("version_history"), kHistoryGlyph});
    if (options.isRecurring)
        entries.append({QStringLiteral("Skip this occurrence"), QStringLiteral("skip"), kSkipGlyph, kAmber, true});
    entries.append({QStringLiteral("Delete task"), QStringLiteral("delete"), kDeleteGlyph, kRed, true});
    return entries;
}

TaskItemMenu::TaskItemMenu(const TaskItemMenuOptions& options, std::function<void(QString)> onChosen, QWidget* parent)
    : QWidget(parent)
    , m_entries(taskItemMenuEntries(options))
    , m_onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("taskItemMenu"));
    setFixedWidth(kMenuWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(0);
    for (const TaskItemMenuEntry& entry : m_entries) {
        if (entry.dividerBefore)
            layout->addWidget(new MenuSeparator(this));
        // Capturing `this` holds because the button is a child of the menu and is destroyed with
        // it; the result text is copied.
        layout->addWidget(new MenuEntryButton(
            entry, [this, result = entry.result] { choose(result); }, this));
    }
}

QStringList TaskItemMenu::labels() const {
    QStringList out;
    for (const TaskItemMenuEntry& entry : m_entries)
        out << entry.label;
    return out;
}

// The text is passed on as given, without a check that such an entry exists.
void TaskItemMenu::choose(const QString& result) {
    selectionFeedback();
    if (m_onChosen)
        m_onChosen(result);
}

// The height follows the entries: three of them take 3 x 40 plus margins of 6 + 6, so 132 px plus
// the separator.
QSize TaskItemMenu::sizeHint() const {
    return {kMenuWidth, layout()->sizeHint().height()};
}

void showTaskItemMenu(QWidget* context, QPoint windowPoint, const TaskItemMenuOptions& options,
                      std::function<void(std::optional<QString>)> onResult) {
    if (!context)
        return;
    // The menu's callback needs the overlay, but the overlay is made from the menu. This shared
    // holder is empty at first and filled once the popup exists; its QPointer turns null if the
    // overlay is destroyed.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* menu = new TaskItemMenu(options, [overlay](const QString& result) {
        // Once the overlay has closed, a further choice has no effect.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(result);
    });
    // Gives the menu its final size before the popup is placed.
    menu->adjustSize();
    *overlay = OverlayHost::of(context)->showPopup(menu, windowPoint);
    // With `context` as receiver, Qt drops the connection when that widget is destroyed, so the
    // callback cannot run after it.
    QObject::connect(*overlay, &Overlay::finished, context,
                     [onResult = std::move(onResult)](const QVariant& result, bool dismissed) {
                         if (!onResult)
                             return;
                         // An empty result text counts as a dismissal too, so an entry must have a
                         // non-empty result to be reported.
                         if (dismissed || result.toString().isEmpty())
                             onResult(std::nullopt);
                         else
                             onResult(result.toString());
                     });
}

} // namespace korvella
