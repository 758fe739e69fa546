#pragma once

#include "core/state/provider.h"
#include "core/state/subscription.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class AppRouter;
class FocusNode;
class ProviderContainer;
class SearchField;
class SearchResult;
class TextController;

// Opens the command palette as a modal dialog over the 54 % black barrier of `context`'s window; a click
// on the barrier or Escape closes it. Every entry point (Ctrl+K, the search buttons) goes through here.
void openCommandPalette(QWidget* context);

// One quick action or command: what it shows and the id its run switches on.
struct PaletteItem {
    QString label;
    char32_t icon = 0;
    QString id;
    friend bool operator==(const PaletteItem&, const PaletteItem&) = default;
};

enum class PaletteMode { idle, command, search };

namespace palette {
// Command mode for a text beginning with ">", idle for an empty text, search otherwise (blanks included).
PaletteMode modeOf(const QString& text);
const QList<PaletteItem>& quickActions();
const QList<PaletteItem>& commands();
// The commands whose label holds the text after ">" (trimmed, ignoring case); all of them for an empty filter.
QList<PaletteItem> matchingCommands(const QString& text);
} // namespace palette

// What the palette starts in features that come later; an empty member logs once and does nothing.
struct CommandPaletteHooks {
    // The quick-add modal, preset from the location the palette was opened on.
    std::function<void(ProviderContainer&, QWidget* window, const QString& location)> createTask;
    // A note titled "Untitled", opened on its page once it exists.
    std::function<void(ProviderContainer&, QWidget* window, const QString& location)> createNote;
    friend bool operator==(const CommandPaletteHooks&, const CommandPaletteHooks&) { return true; }
};
// Create Task: the quick-add modal with the presets of the location (a project, an area, a day list's date).
void createTaskFromPalette(ProviderContainer& container, QWidget* window, const QString& location);
// Create Note: makes a note titled "Untitled" (not pinned, in no place) and pushes its page; a failure is logged.
void createNoteFromPalette(ProviderContainer& container, QWidget* window, const QString& location);

extern const Provider<CommandPaletteHooks> commandPaletteHooksProvider;

// The palette's panel: one field whose text picks the mode, the list of that mode, and the key hints. The
// field keeps the focus; arrows move the highlight (wrapping), Enter runs it, Escape closes.
class QuickFindModal : public QWidget {
    Q_OBJECT
public:
    QuickFindModal(ProviderContainer& container, std::function<void()> close, QWidget* parent = nullptr);
    ~QuickFindModal() override;

    PaletteMode mode() const;
    int selectedIndex() const { return m_selected; }
    // The number of items the arrows and Enter work over in the current mode.
    int itemCount() const;
    // The labels of the listed rows and the centred message, when one shows.
    QStringList rowLabels() const;
    QString message() const;
    // Search mode: the names of the listed results in list order, the group headers, the chips' labels.
    QStringList resultNames() const;
    QStringList groupHeaders() const;
    QStringList chipLabels() const;
    SearchField* field() const { return m_field; }
    void setText(const QString& text);

    // Runs the item after closing the palette; the container and router outlive it.
    static void runItem(ProviderContainer& container, const QString& id, const QString& location, QWidget* window);
    // Opens a result after closing the palette: records the query among the recent searches, then pushes the
    // result's page.
    static void openResult(ProviderContainer& container, const SearchResult& result, const QString& query);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void edited(const QString& text);
    void rebuildBody();
    void buildIdleBody();
    void buildSearchBody(const QString& query);
    void buildChips();
    void fitBody();
    void showMessage(const QString& text, int vertical = 40);
    void setSelected(int index);
    void activate(int index);
    void openAt(int index);
    void useRecentQuery(const QString& query);
    QList<PaletteItem> listedItems() const;
    // The results the body shows, or nothing while it shows a spinner or a failure.
    std::optional<QList<SearchResult>> shownResults() const;

    ProviderContainer& m_container;
    std::function<void()> m_close;
    TextController* m_text;
    FocusNode* m_focus;
    SearchField* m_field;
    QWidget* m_chips;
    QVBoxLayout* m_chipsLayout;
    QScrollArea* m_scroll;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_resultRows;
    QStringList m_headers;
    QString m_message;
    int m_selected = 0;
    std::vector<Subscription> m_subscriptions; // last: ends before the children go
};

} // namespace korvella
