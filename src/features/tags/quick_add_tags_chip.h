#pragma once

#include "core/state/subscription.h"
#include "data/models/tag.h"
#include "shared/components/search/pressable_control.h"

#include <QList>
#include <QStringList>

#include <functional>

namespace korvella {

class ProviderContainer;

// The quick-add modal's tags chip: the label icon, then the first chosen tag's name (at most 80 px) and "+N"
// for the others, in that tag's colour; only the icon while no chosen id names a known tag. A tap runs
// `onTap` (the modal opens the tag sheet).
class QuickAddTagsChip : public PressableControl {
    Q_OBJECT
public:
    QuickAddTagsChip(ProviderContainer& container, QStringList tagIds, std::function<void()> onTap,
                     QWidget* parent = nullptr);

    void setTagIds(QStringList tagIds);
    const QStringList& tagIds() const { return m_ids; }
    // The known tags among the ids, in the tag list's order.
    const QList<Tag>& shownTags() const { return m_shown; }
    // "" while only the icon shows.
    QString nameText() const;
    // "+2", or "" for fewer than two known tags.
    QString countText() const;
    void tap() { activate(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProviderContainer& m_container;
    QStringList m_ids;
    QList<Tag> m_shown;
    Subscription m_tags; // last: ends before the children go
};

} // namespace korvella
