#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "core/time/clock.h"
#include "data/models/knowledge.h"
#include "features/knowledge/knowledge_parts.h"
#include "shared/components/list/keyed_rows_model.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QStackedLayout;
class QStackedWidget;
class QHBoxLayout;

namespace korvella {

class EmptyState;
class FocusNode;
class IconButton;
class KnowledgeErrorPane;
class KnowledgeReviewTab;
class PageHeader;
class ProfileSummarySection;
class ProviderContainer;
class PullToRefresh;
class RouteNavigator;
class SearchField;
class TabController;
class TextController;
class VirtualListView;

// "now" of the knowledge screens' relative times.
extern const Provider<const Clock*> knowledgeClockProvider;

// The two tabs of the knowledge screen, with the count badge on "Review" (hidden at 0).
class KnowledgeTabBar : public QWidget {
    Q_OBJECT
public:
    KnowledgeTabBar(TabController* controller, QWidget* parent = nullptr);

    void setBadgeCount(qsizetype count);
    qsizetype badgeCount() const { return m_badge; }
    bool badgeShown() const { return m_badge > 0; }
    QRect tabRect(int index) const;
    void tapTab(int index);
    QSize sizeHint() const override { return {400, 48}; }
    // The ring shows only for focus the keyboard gave (Tab, or the arrows once here), never after a click.
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QPointer<TabController> m_controller;
    qsizetype m_badge = 0;
    bool m_keyboardFocus = false;
};

// One choice chip of the category row: "All" or a category, selected or not.
class KnowledgeCategoryChip : public PressableControl {
    Q_OBJECT
public:
    KnowledgeCategoryChip(std::optional<KnowledgeCategory> category, std::function<void()> onPressed,
                          QWidget* parent = nullptr);
    std::optional<KnowledgeCategory> category() const { return m_category; }
    const QString& label() const { return m_label; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<KnowledgeCategory> m_category;
    QString m_label;
    bool m_selected = false;
};

// One knowledge entry as a card: category badge, confidence dot, type, pin and delete; subject and content;
// the confidence chip, the mentions and when it was last updated. Recycled in the list.
class KnowledgeEntryCard : public QWidget {
    Q_OBJECT
public:
    explicit KnowledgeEntryCard(QWidget* parent = nullptr);

    void bind(const KnowledgeEntity& entity, const DateTime& now, std::function<void()> onPin,
              std::function<void()> onDelete);
    const std::optional<KnowledgeEntity>& entity() const { return m_entity; }

    IconButton* pinButton() const { return m_pin; }
    IconButton* deleteButton() const { return m_delete; }
    // "80% confidence", the dot's tooltip.
    QString dotTooltip() const;
    // "80% confident", "3 mentions", "Updated: 2d ago".
    QString confidenceText() const;
    QString mentionsText() const;
    QString updatedText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Geometry {
        QRectF card;
        QRectF header;
        QRectF subject;
        QRectF content;
        QRectF footer;
        QRectF dot;
        QStaticText subjectText; // laid out once per width and entry
        QStaticText contentText;
        int height = 0;
    };
    Geometry geometryFor(int width) const;
    // The geometry at the card's own width, measured once per width and entry.
    const Geometry& geometry() const;
    QRectF dotRect() const { return geometry().dot; }

    std::optional<KnowledgeEntity> m_entity;
    mutable std::optional<Geometry> m_geometry;
    QString m_updated;
    std::function<void()> m_onPin;
    std::function<void()> m_onDelete;
    IconButton* m_pin;
    IconButton* m_delete;
};

// A row of the entry list; the entry is shared with the tab's index of the list, so a keystroke copies none.
struct KnowledgeEntryRow {
    QString key;
    std::shared_ptr<const KnowledgeEntity> entity;
    int height = 160;

    int widgetKind() const { return 0; }
    bool persistent() const { return false; }
    bool fills() const { return false; }
    std::optional<int> fixedHeight() const { return std::nullopt; }
    QWidget* makeWidget() const { return nullptr; }
    bool sameContent(const KnowledgeEntryRow& other) const {
        return entity == other.entity || (entity && other.entity && *entity == *other.entity);
    }
};
using KnowledgeEntryModel = KeyedRowsModel<KnowledgeEntryRow>;

// "What I Know": the profile summary, the search field, the category chips and the entries the two pick out,
// or the list's loading, error and empty states.
class KnowledgeWhatIKnowTab : public QWidget {
    Q_OBJECT
public:
    using Body = KnowledgeTabBody;

    explicit KnowledgeWhatIKnowTab(ProviderContainer& container, QWidget* parent = nullptr);
    ~KnowledgeWhatIKnowTab() override;

    Body body() const { return m_body; }
    const QString& query() const { return m_query; }
    // As an edit of the field does.
    void setQuery(const QString& query);
    SearchField* searchField() const { return m_search; }
    QList<KnowledgeCategoryChip*> chips() const { return m_chips; }
    VirtualListView* list() const { return m_list; }
    KnowledgeEntryModel* model() const { return m_model; }
    EmptyState* emptyState() const { return m_empty; }
    KnowledgeErrorPane* errorPane() const { return m_error; }
    ProfileSummarySection* summary() const { return m_summary; }
    // The ids of the entries listed.
    QStringList shownIds() const;

    // The flows of a card's buttons.
    void togglePin(const KnowledgeEntity& entity);
    void deleteEntry(const KnowledgeEntity& entity);
    // Loads the entries again (pull down, the keyboard's Refresh).
    void refresh();

private:
    // Each entry with its texts lower-cased once per list, so a keystroke only compares.
    struct IndexedEntry {
        std::shared_ptr<const KnowledgeEntity> entity;
        QString subject;
        QString content;
    };
    void rebuild();
    void showBody(Body body);
    void indexEntries(const QList<KnowledgeEntity>& entries);

    ProviderContainer& m_container;
    const Clock* m_clock;
    QList<KnowledgeEntity> m_indexedList;
    QVector<IndexedEntry> m_index;
    Body m_body = Body::loading;
    QString m_query;
    std::unique_ptr<TextController> m_text;
    std::unique_ptr<FocusNode> m_focus;
    ProfileSummarySection* m_summary;
    SearchField* m_search;
    QList<KnowledgeCategoryChip*> m_chips;
    QStackedLayout* m_stack;
    QWidget* m_loading = nullptr;
    KnowledgeErrorPane* m_error = nullptr;
    EmptyState* m_empty;
    VirtualListView* m_list;
    KnowledgeEntryModel* m_model;
    PullToRefresh* m_pull;
    std::vector<Subscription> m_watches;
};

// "/settings/knowledge": "Knowledge base" with its menu (Clear All Memory) and the tabs "What I Know" and
// "Review".
class KnowledgeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxContentWidth = 720;

    KnowledgeScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    ~KnowledgeScreen() override;

    KnowledgeTabBar* tabBar() const { return m_tabBar; }
    TabController* tabs() const { return m_tabs.get(); }
    KnowledgeWhatIKnowTab* whatIKnow() const { return m_whatIKnow; }
    KnowledgeReviewTab* review() const { return m_review; }
    IconButton* menuButton() const { return m_menu; }
    int currentTab() const;

    void openMenu();
    // Asks, then clears everything the assistant learned.
    void clearAll();

private:
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    std::unique_ptr<TabController> m_tabs;
    PageHeader* m_header;
    IconButton* m_menu;
    KnowledgeTabBar* m_tabBar;
    QStackedWidget* m_pages;
    KnowledgeWhatIKnowTab* m_whatIKnow;
    KnowledgeReviewTab* m_review;
    int m_tabListener = 0;
    Subscription m_pending;
};

// The delete question: "Delete Knowledge", the subject quoted; `onAnswer(true)` only for "Delete".
void askKnowledgeDelete(QWidget* context, const QString& subject, std::function<void(bool)> onAnswer);
// The clear-all question; `onAnswer(true)` only for "Clear All", nothing for a dismissal.
void askClearKnowledge(QWidget* context, std::function<void(bool)> onAnswer);

} // namespace korvella
