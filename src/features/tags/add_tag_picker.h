#pragma once

#include "core/state/subscription.h"
#include "data/models/tag.h"
#include "shared/components/menus/popup_key_controller.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace korvella {

class ProviderContainer;

// The tags the "Add tag" list shows for a query: the first eight of the list, or of those whose name
// holds the query; the create row comes after them while the query is not empty.
QList<Tag> addTagVisibleTags(const QList<Tag>& tags, const QString& query);
// Visible tags, plus one for the create row while the query is not empty.
int addTagItemCount(int visibleTags, const QString& query);

// The "Add tag" list a text field shows while the user types a tag after "#": at most eight tags and a
// "Create "#query"" row, driven by the field's keys. A choice reports an existing tag to `onSelected`, or the
// query as the name of a tag to make to `onCreate` (the host makes the draft and closes the list).
class AddTagPicker : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxTags = 8;

    AddTagPicker(ProviderContainer& container, QString query, std::function<void(const Tag&)> onSelected,
                 std::function<void(const QString&)> onCreate, std::shared_ptr<PopupKeyController> keys,
                 QWidget* parent = nullptr);
    ~AddTagPicker() override;

    // Another query puts the highlight back on the first row.
    void setQuery(const QString& query);
    const QString& query() const { return m_query; }
    void setKeyController(std::shared_ptr<PopupKeyController> keys);

    void previous();
    void next();
    void choose();

    int highlighted() const { return m_highlighted; }
    int itemCount() const;
    QList<Tag> visibleTags() const;
    // What the list shows, top to bottom: tag names, the create row's label, or the one state text.
    QStringList rowLabels() const;
    // Taps the row at `index` as the pointer would; false when there is none.
    bool tapRow(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void refreshHighlight();
    void select(const Tag& tag);

    ProviderContainer& m_container;
    QString m_query;
    std::function<void(const Tag&)> m_onSelected;
    std::function<void(const QString&)> m_onCreate;
    std::shared_ptr<PopupKeyController> m_keys;
    int m_highlighted = 0;
    QWidget* m_content = nullptr;
    QList<QWidget*> m_rows;
    QStringList m_labels;
    Subscription m_tags; // last: ends before the children go
};

} // namespace korvella
