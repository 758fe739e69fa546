#pragma once

#include "data/models/search_result.h"
#include "features/connections/link_providers.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace korvella {

class CancelToken;
class ConnectionsLabel;
class CreateLinkRequest;
class LinkMutations;
class MentionSearchService;
class Overlay;
class ProviderContainer;
class SearchField;
class TextController;
class Timer;

// Opens the "Add connection" sheet for `item` over `host`'s window: a search over every item, a relation choice
// and a tap that links the result to `item`. Nothing without a host or outside a provider scope.
void openAddConnectionSheet(QWidget* host, const EntityKey& item);

// The sheet's relation choices, in order: "Related" (none), "References", "Similar".
struct ConnectionRelationChoice {
    QString label;
    std::optional<QString> relation;
};
const QList<ConnectionRelationChoice>& connectionRelationChoices();

// One relation choice of the sheet; the chosen one reads bold with a stronger outline.
class ConnectionRelationChip : public PressableControl {
    Q_OBJECT
public:
    ConnectionRelationChip(ConnectionRelationChoice choice, std::function<void()> onPressed, QWidget* parent = nullptr);
    const ConnectionRelationChoice& choice() const { return m_choice; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ConnectionRelationChoice m_choice;
    bool m_selected = false;
};

// One search result of the sheet: the kind's icon in its colour, the name (two lines at most) over the kind's
// name, and an add-link mark. It takes no taps while the sheet is saving a pick.
class ConnectionResultRow : public PressableControl {
    Q_OBJECT
public:
    ConnectionResultRow(SearchResult result, std::function<void()> onPressed, QWidget* parent = nullptr);
    const SearchResult& result() const { return m_result; }
    void setTappable(bool tappable);
    bool isTappable() const { return m_tappable; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // While not tappable a press is still taken, so it never reaches the sheet's barrier.
    void activateAt(QPoint globalPos) override;
    void paintEvent(QPaintEvent* event) override;

private:
    double textWidth(int width) const;

    SearchResult m_result;
    bool m_tappable = true;
};

// Links the item being viewed to any other item: the user searches (250 ms after the last keystroke; the empty
// text at once on opening), picks a relation and taps a result. Only the newest search's answer shows, never the
// item itself; a pick is saved once at a time, closes the sheet with "Connected to <name>" or keeps it open with
// "Couldn't create the connection". Nothing shows once the sheet has closed.
class AddConnectionSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDebounce{250};

    AddConnectionSheet(ProviderContainer& container, EntityKey item, QWidget* parent = nullptr);
    ~AddConnectionSheet() override;

    // The overlay the sheet is shown in: a pick closes it, and once it finished nothing more is shown.
    void attachOverlay(Overlay* overlay);
    bool isShown() const { return !m_closed; }

    // Runs the mention search for `query` now; the previous search is cancelled and its answer dropped.
    void searchMentions(const QString& query);
    // Saves a link to `result` (ignored while a pick is being saved).
    void connect(const SearchResult& result);
    void setRelation(std::optional<QString> relation);

    const EntityKey& item() const { return m_item; }
    const QList<SearchResult>& results() const { return m_results; }
    bool searching() const { return m_searching; }
    bool connecting() const { return m_connecting; }
    const std::optional<QString>& relation() const { return m_relation; }
    TextController* text() const { return m_text; }
    SearchField* searchField() const { return m_search; }
    QList<ConnectionRelationChip*> relationChips() const { return m_chips; }
    QList<ConnectionResultRow*> resultRows() const;
    // "No matches — try a different search." while it shows.
    bool showsNoMatches() const;
    bool showsSpinner() const;

private:
    void typed(const QString& text);
    void showResults();
    void finishSearch(const std::shared_ptr<CancelToken>& token, std::optional<QList<SearchResult>> hits);
    void finishConnect(bool succeeded, const QString& title);
    void closeSheet();

    static QCoro::Task<> runSearch(QPointer<AddConnectionSheet> self, std::shared_ptr<MentionSearchService> service,
                                   QString query, std::shared_ptr<CancelToken> token);
    static QCoro::Task<> runConnect(QPointer<AddConnectionSheet> self, std::shared_ptr<LinkMutations> mutations,
                                    CreateLinkRequest request, QString title);

    ProviderContainer& m_container;
    EntityKey m_item;
    TextController* m_text;
    SearchField* m_search = nullptr;
    QList<ConnectionRelationChip*> m_chips;
    QWidget* m_resultsBox = nullptr;
    QVBoxLayout* m_resultsColumn = nullptr;
    std::unique_ptr<Timer> m_debounce;
    std::shared_ptr<CancelToken> m_token;
    QString m_lastText;
    QList<SearchResult> m_results;
    bool m_searching = false;
    bool m_connecting = false;
    bool m_closed = false;
    std::optional<QString> m_relation;
    QPointer<Overlay> m_overlay;
};

} // namespace korvella
