#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "features/connections/link_providers.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLineEdit;
class QVBoxLayout;

namespace korvella {

class AliasChip;
class AliasMutations;
class ConnectionsLabel;
class EntityAlias;
class IconButton;
class ProviderContainer;
class WrapLayout;

// "Also known as" on a person's or an organization's page: the item's aliases as chips (its own first, each
// removable, then the derived ones, locked) and a field that adds one. An add is sent once at a time, trimmed,
// never when the list already holds the name in any letter case; a failed add keeps the text, a done (or queued)
// one clears it. Nothing changes locally before the server answers.
class AliasesEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxAliasLength = 60;

    AliasesEditor(ProviderContainer& container, EntityKey item, QWidget* parent = nullptr);
    ~AliasesEditor() override;

    // The field's text, trimmed, checked against the aliases shown, then sent.
    void addAlias();
    void removeAlias(const QString& aliasId);
    // A message bar for 4 seconds while the editor is shown.
    void showMessage(const QString& text);

    bool adding() const { return m_adding; }
    QLineEdit* field() const { return m_field; }
    IconButton* addButton() const { return m_add; }
    QList<AliasChip*> chips() const;
    bool showsSpinner() const;
    bool showsLoadError() const;
    const EntityKey& item() const { return m_item; }

private:
    void showAliases(const AsyncValue<QList<EntityAlias>>& value);
    void setAdding(bool adding);
    void clearList();
    std::optional<QList<EntityAlias>> loadedAliases() const;

    static QCoro::Task<> runAdd(QPointer<AliasesEditor> self, std::shared_ptr<AliasMutations> mutations, EntityKey item,
                                QString text);
    static QCoro::Task<> runRemove(QPointer<AliasesEditor> self, std::shared_ptr<AliasMutations> mutations,
                                   EntityKey item, QString aliasId);

    ProviderContainer& m_container;
    EntityKey m_item;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QLineEdit* m_field = nullptr;
    IconButton* m_add = nullptr;
    bool m_adding = false;
    Subscription m_aliases; // last: ends before the children go
};

} // namespace korvella
