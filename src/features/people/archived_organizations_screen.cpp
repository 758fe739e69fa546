/*
 * Lists the archived organizations and lets each be restored or deleted. The constructor
 * subscribes to the full list and to the archived one, and rebuild() runs for both: the full
 * list's loading state decides whether rows can be shown, the archived list supplies them. Each
 * row carries two actions that fetch the shared OrganizationMutations when pressed and hold it
 * until the write is done. The rows are not edited by the actions; they change through the
 * providers.
 */
#include "features/people/archived_organizations_screen.h"

#include "core/state/provider_container.h"
#include "features/people/organization_mutations.h"
#include "features/people/organization_providers.h"
#include "features/people/organization_visuals.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_painting.h"

#include <QPainter>

namespace korvella {

namespace {

// The archived row's mark: the initials in a 32 px circle of the surface colour.
class ArchivedOrganizationMark : public QWidget {
public:
    explicit ArchivedOrganizationMark(QString initials)
        : m_initials(std::move(initials)) {
        // Lets mouse events through to the widget beneath, so the mark does not swallow them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        // Keeps the circle at 32 px in the middle of whatever size the layout gives: in a 40 by 48
        // widget it starts at (4, 8).
        const QRectF circle(QRectF(rect()).center() - QPointF(16, 16), QSizeF(32, 32));
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        p.drawEllipse(circle);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(Qt::NoBrush);
        // Drawn after the fill and inset by half a pixel, so the 1 px border lies within the
        // circle's edge.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(TextStyle::make(11, 500).font());
        p.setPen(colors.textSecondary);
        p.drawText(circle, Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

// shared_from_this() gives a pointer to a base type, hence the cast, which holds because the
// notifier comes from organizationMutationsProvider. The result shares ownership with the
// provider's own object.
std::shared_ptr<OrganizationMutations> archivedOrganizationMutations(ProviderContainer& container) {
    return std::static_pointer_cast<OrganizationMutations>(
        container.read(organizationMutationsProvider.notifier()).shared_from_this());
}

// The row's actions resolve the mutations when pressed, so a row never holds the container across a wait.
QCoro::Task<> restoreArchivedOrganization(std::shared_ptr<OrganizationMutations> mutations, QString id) {
    // The mutations pointer is a by-value parameter, so the coroutine's frame keeps the object
    // alive until the write ends, even if the row has gone by then.
    auto restoring = mutations->unarchive(std::move(id));
    co_await restoring;
}

QCoro::Task<> deleteArchivedOrganization(std::shared_ptr<OrganizationMutations> mutations, QString id) {
    auto deleting = mutations->deleteOrganization(std::move(id));
    co_await deleting;
}

} // namespace

ArchivedOrganizationsScreen::ArchivedOrganizationsScreen(ProviderContainer& container, RouteNavigator* navigator,
                                                         QWidget* parent)
    : PeopleArchiveScreenBase(container, navigator,
                              {.objectName = QStringLiteral("archivedOrganizationsScreen"),
                               .title = QStringLiteral("Archived Organizations"),
                               .emptyText = QStringLiteral("No archived organizations")},
                              parent) {
    rebuildOn(organizationsProvider);
    rebuildOn(archivedOrganizationsProvider);
    // Fills the screen for the first time. It is called here and not left to the base constructor,
    // where this class's override could not yet be reached.
    rebuild();
}

// The callback given to showLoaded invalidates organizationsProvider, so that the list is loaded
// afresh.
void ArchivedOrganizationsScreen::rebuild() {
    // Until the list first loads there is nothing to say about archived ones; a failed first load says so.
    if (!showLoaded(m_container.read(organizationsProvider), [this] { m_container.invalidate(organizationsProvider); }))
        return;
    const QList<Organization> archived = m_container.read(archivedOrganizationsProvider);
    // One string per row, made of the data the row displays: id "7", name "Oak" and domain "oak"
    // give "7", "Oak" and "w:oak" on three lines. The "w:" tells an empty domain from an absent
    // one. A newly displayed field belongs in here too.
    QStringList shown;
    for (const Organization& organization : archived)
        shown << organization.id() + QLatin1Char('\n') + organization.name() + QLatin1Char('\n') +
                     (organization.domain() ? QStringLiteral("w:") + *organization.domain() : QString());
    // Captures archived by reference, so this builder may run only while rebuild() is still
    // running.
    showRows(shown, [this, &archived] {
        QList<QWidget*> rows;
        for (const Organization& organization : archived) {
            ArchivedItemRow::Spec spec;
            spec.leading = new ArchivedOrganizationMark(organizationInitials(organization.name()));
            spec.name = organization.name();
            // No website, no second line (an empty one shows none either).
            if (organization.domain() && !organization.domain()->isEmpty())
                spec.secondLine = organization.domain();
            spec.confirmTitle = QStringLiteral("Delete Organization?");
            spec.confirmMessage = QStringLiteral("This will permanently delete this organization.");
            // Copied for the two actions, which run long after the list and its elements are gone.
            const QString id = organization.id();
            std::function<QCoro::Task<>()> restore = [this, id] {
                return restoreArchivedOrganization(archivedOrganizationMutations(m_container), id);
            };
            std::function<QCoro::Task<>()> remove = [this, id] {
                return deleteArchivedOrganization(archivedOrganizationMutations(m_container), id);
            };
            rows.append(new ArchivedItemRow(spec, std::move(restore), std::move(remove)));
        }
        return rows;
    });
}

} // namespace korvella
