/*
 * Lists the archived people and lets each be restored or deleted. Both the full list of people and
 * the archived one trigger rebuild(), which shows rows once the full list has loaded and takes
 * them from the archived one. For every person it prepares a text key and, in a builder function,
 * a row with a mark, texts and two actions. Those actions start small coroutines on the shared
 * PersonMutations; the screen itself changes when the providers do.
 */
#include "features/people/archived_people_screen.h"

#include "core/state/provider_container.h"
#include "features/people/people_providers.h"
#include "features/people/person_avatar.h"
#include "features/people/person_mutations.h"
#include "shared/components/archive/archived_items_view.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"

#include <QPainter>

namespace korvella {

namespace {

// A circle of radius 16 in a neutral colour with the person's initials.
class ArchivedPersonMark : public QWidget {
public:
    // The initials are worked out once, so a changed name needs a new mark, which a rebuilt row
    // brings.
    explicit ArchivedPersonMark(const QString& name)
        : m_initials(personInitials(name)) {
        setObjectName(QStringLiteral("archivedPersonMark"));
        // The fixed size is what makes the ellipse over the whole rect a circle of radius 16.
        setFixedSize(32, 32);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The initials are painted by hand, so assistive tools would find no text here without
        // this.
        setAccessibleName(m_initials);
    }
    const QString& initials() const { return m_initials; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppColors& colors = AppColors::of(this);
        p.setPen(Qt::NoPen);
        // A neutral tint that stands out from the page in both themes.
        p.setBrush(withOpacity(colors.textPrimary, 0.08));
        p.drawEllipse(QRectF(rect()));
        p.setFont(TextStyle::make(11, 500).font());
        p.setPen(colors.textSecondary);
        p.drawText(rect(), Qt::AlignCenter, m_initials);
    }

private:
    QString m_initials;
};

// The cast from the base type that shared_from_this() returns holds because
// personMutationsProvider supplies the notifier. The caller becomes a co-owner.
std::shared_ptr<PersonMutations> archivedPeopleMutations(ProviderContainer& container) {
    return std::static_pointer_cast<PersonMutations>(
        container.read(personMutationsProvider.notifier()).shared_from_this());
}

// The row's actions resolve the mutations when pressed, so a row never holds the container across a wait.
QCoro::Task<> restoreArchivedPerson(std::shared_ptr<PersonMutations> mutations, QString personId) {
    // Both parameters are held by value in the coroutine's frame, so the mutations and the id last
    // through the wait whatever happens to the row.
    auto restoring = mutations->unarchive(personId);
    co_await restoring;
}

QCoro::Task<> deleteArchivedPerson(std::shared_ptr<PersonMutations> mutations, QString personId) {
    auto deleting = mutations->deletePerson(personId);
    co_await deleting;
}

} // namespace

ArchivedPeopleScreen::ArchivedPeopleScreen(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent)
    : PeopleArchiveScreenBase(container, navigator,
                              {.objectName = QStringLiteral("archivedPeopleScreen"),
                               .title = QStringLiteral("Archived People"),
                               .emptyText = QStringLiteral("No archived people")},
                              parent) {
    rebuildOn(peopleProvider);
    rebuildOn(archivedPeopleProvider);
    // The first fill, made once the subscriptions are in place and the object is far enough built
    // for its own rebuild() to be called.
    rebuild();
}

// Loading and failure are judged by peopleProvider alone; its invalidation is handed to showLoaded
// as the way to load again.
void ArchivedPeopleScreen::rebuild() {
    // Until the list first loads there is nothing to say about archived people; a failed first load says so.
    if (!showLoaded(m_container.read(peopleProvider), [this] { m_container.invalidate(peopleProvider); }))
        return;
    const QList<PersonWithOrg> archived = m_container.read(archivedPeopleProvider);
    // One string per row from id, name and organization name, separated by newlines. A missing
    // organization and an empty one give the same string, which fits the row, as neither shows a
    // second line.
    QStringList shown;
    for (const PersonWithOrg& person : archived)
        shown << person.id() + QLatin1Char('\n') + person.name() + QLatin1Char('\n') +
                     person.organizationName().value_or(QString());
    // The reference to archived is valid only until rebuild() returns, so the builder must not be
    // kept for later.
    showRows(shown, [this, &archived] {
        QList<QWidget*> rows;
        for (const PersonWithOrg& person : archived) {
            ArchivedItemRow::Spec spec;
            spec.leading = new ArchivedPersonMark(person.name());
            spec.name = person.name();
            const std::optional<QString> organization = person.organizationName();
            if (organization && !organization->isEmpty())
                spec.secondLine = organization;
            spec.confirmTitle = QStringLiteral("Delete Person?");
            spec.confirmMessage = QStringLiteral("This will permanently delete this person.");
            // The actions outlive the loop and the list, so they carry their own copy of the id.
            const QString id = person.id();
            std::function<QCoro::Task<>()> restore = [this, id] {
                return restoreArchivedPerson(archivedPeopleMutations(m_container), id);
            };
            std::function<QCoro::Task<>()> remove = [this, id] {
                return deleteArchivedPerson(archivedPeopleMutations(m_container), id);
            };
            rows.append(new ArchivedItemRow(spec, std::move(restore), std::move(remove)));
        }
        return rows;
    });
}

} // namespace korvella
