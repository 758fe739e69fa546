#pragma once

#include "core/state/future_provider.h"
#include "core/state/subscription.h"
#include "data/models/tag.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace korvella {

class BodyStateStack;
class ProviderContainer;
class RouteNavigator;

// Everything that carries one tag, as the server gathers it; one load per opened page (disposed with it).
extern const ProviderFamily<FutureProvider<TagContents>, QString> tagContentsProvider;

// A tag's colour as its chip shows it: "#" and six digits opaque, eight with their own alpha; no colour, or a text
// that is not such a number (another length would give an invisible chip), gives none.
std::optional<QColor> tagContentsChipColor(const std::optional<QString>& color);

// One group of the tag page, in the fixed order tasks, notes, people, organizations.
struct TagContentGroup {
    QString title;
    QString kind; // the kind word of its rows' routes: "task", "note", "person", "organization"
    char32_t icon = 0;
    QColor color;
    QList<TagContentItem> items;
};

// The groups that hold items, in display order.
QList<TagContentGroup> tagContentGroups(const TagContents& contents);
// The page's title: "#" and the tag's name when it is known, else the loaded contents' name, else "Tag".
QString tagContentsTitle(const std::optional<Tag>& tag, const std::optional<TagContents>& contents);
// Where a row goes: its kind's route, or "/" when the kind has none.
QString tagContentRoute(const QString& kind, const QString& id);

// One tag's name on a label tinted with its colour (15 %), or on the surface colour in the text colour when it has
// none. Compact: 6 and 2 of padding, radius 4, the small label size; else 8 and 4, radius 6. No tap.
class TagChip : public QWidget {
    Q_OBJECT
public:
    TagChip(Tag tag, bool compact, QWidget* parent = nullptr);
    const Tag& tag() const { return m_tag; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tag m_tag;
    bool m_compact;
};

// A group's header: its icon in the group colour, the title and the number of items.
class TagContentGroupHeader : public QWidget {
    Q_OBJECT
public:
    TagContentGroupHeader(TagContentGroup group, QWidget* parent = nullptr);
    const QString& title() const { return m_group.title; }
    qsizetype count() const { return m_group.items.size(); }
    QSize sizeHint() const override { return {320, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TagContentGroup m_group;
};

// One tagged item: the group's bar, the name, the subtitle when it has one, and the chevron; a tap opens it.
class TagContentRow : public QWidget {
    Q_OBJECT
public:
    TagContentRow(TagContentItem item, QString kind, QColor color, QWidget* parent = nullptr);
    const TagContentItem& item() const { return m_item; }
    const QString& kind() const { return m_kind; }
    std::function<void()> onTap;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TagContentItem m_item;
    QString m_kind;
    QColor m_color;
    bool m_hovered = false;
};

// The page of "/tags/:id": a header with the back button, the tag's chip and its title, and under it the loading
// spinner, the error with "Retry", the empty view or the groups. At most 720 wide and centred.
class TagContentsScreen : public QWidget {
    Q_OBJECT
public:
    enum class State { loading, error, empty, data };

    TagContentsScreen(ProviderContainer& container, RouteNavigator* navigator, QString tagId,
                      QWidget* parent = nullptr);
    ~TagContentsScreen() override;

    State state() const { return m_state; }
    QString title() const;
    // The header's chip, or none when the tag is not in the tag list.
    TagChip* headerChip() const { return m_chip; }
    QList<TagContentGroupHeader*> groupHeaders() const;
    QList<TagContentRow*> rows() const;
    // The error view's texts ("Could not load tag" and the error's own), empty outside the error state.
    QStringList errorTexts() const;
    // "Retry": loads the contents again.
    void retry();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTitle();
    void rebuildHeader();
    void rebuildBody();
    void open(const QString& kind, const QString& id);

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_tagId;
    State m_state = State::loading;
    QWidget* m_headerRow;
    QLabel* m_title;
    QString m_fullTitle;
    TagChip* m_chip = nullptr;
    QWidget* m_body;
    QVBoxLayout* m_bodyLayout;
    QStringList m_errorTexts;
    std::vector<Subscription> m_watches; // last: end before the children go
};

} // namespace korvella
