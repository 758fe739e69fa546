#pragma once

#include "core/state/async_value.h"
#include "core/state/subscription.h"
#include "features/people/detail_text_form.h"
#include "shared/components/page_states/empty_state.h"
#include "shared/components/sidebar/route_navigator.h"
#include "shared/utils/quit_saves.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace korvella {

class ProviderContainer;

// What the person and the organization screens share: the record's texts edited in place over a `DetailTextForm`,
// saved when the page is left by any way (its leave guard), on quit and before an archive; a failed save keeps the
// page and the edits. The archive and the delete of the record's menu, and leaving the page after them.
class PeopleDetailScreenBase : public QWidget {
    Q_OBJECT
public:
    const DetailTextForm& form() const { return m_form; }
    bool isDirty() const { return m_form.isDirty(); }
    // What leaving after an archive or a delete does; by default one page back, else the kind's list.
    void setLeaveHandler(std::function<void()> leave) { m_leave = std::move(leave); }

    // A menu value: "archive" or "delete".
    void runMenuChoice(const QString& value);
    void toggleArchive();
    // Asks first; only "Delete" goes on. The edits are not saved.
    void confirmDelete();

protected:
    // The texts of one kind of record.
    struct Kind {
        QString tag;          // the log tag of its failures
        QString fallback;     // where leaving goes when there is no page to go back to
        QString nameRequired; // the toast of a save with an empty name
        QString linkKind;     // the entity kind of its links
        QString deleteTitle;  // the delete question's title
    };

    PeopleDetailScreenBase(ProviderContainer& container, RouteNavigator* navigator, qsizetype fieldCount, Kind kind,
                           QWidget* parent);

    // The derived constructor's last step: every way out and the quit save send the edits from now on.
    void guardEdits();

    // Sends the edits when there are any: true when nothing needed saving or the save went through, false (an
    // error toast shown, the edits kept) when it failed or the name (field 0) is empty.
    static QCoro::Task<bool> saveEdits(QPointer<PeopleDetailScreenBase> self);

    void edited(int field, const QString& text) { m_form.setText(field, text); }
    // The listed copy to the form, unless a save is on its way.
    void offerListed();
    void leave();
    // Leaves the page unsaved once the record's delete started (its toast's Undo brings back the saved record).
    void deleteRecord();

    void paintEvent(QPaintEvent* event) override;

    // The record as the form sees it.
    virtual QString recordId() const = 0;
    virtual QString recordName() const = 0;
    virtual bool recordArchived() const = 0;
    virtual QStringList recordTexts() const = 0;
    virtual qint64 recordVersion() const = 0;
    // The form's texts into the fields.
    virtual void showFormTexts() = 0;
    // Starts the update of the trimmed texts; the answer's version, if any. Not a coroutine: the task it returns
    // holds what it needs.
    virtual QCoro::Task<std::optional<qint64>> startUpdate(const QStringList& trimmed, qint64 expectedVersion) = 0;
    // The listed copy's texts and version (after a 409, the server's).
    virtual std::optional<std::pair<QStringList, qint64>> listedCopy(const QString& id) const = 0;
    virtual QCoro::Task<> startArchive(const QString& id, bool archiving) = 0;
    // deleteWithUndo and its toast; false when nothing was deleted.
    virtual bool startDeleteShowingUndo() = 0;

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_location;
    DetailTextForm m_form;
    std::function<void()> m_leave;
    bool m_saving = false;
    // Set once the page is left without its edits (a delete): the leave guard lets it go unsaved.
    bool m_discarded = false;

private:
    static QCoro::Task<bool> leaveGuardRun(QPointer<PeopleDetailScreenBase> self, Leaving way);
    static QCoro::Task<> saveOnQuit(QPointer<PeopleDetailScreenBase> self);
    static QCoro::Task<> toggleArchiveRun(QPointer<PeopleDetailScreenBase> self);

    Kind m_kind;
    LeaveGuards::Registration m_leaveGuard;
    // Closing the window or quitting sends the edits too.
    QuitSaves::Registration m_quitSave;
};

// What the person and the organization pages share: loading, the error with its retry, the record's screen, a
// spinner while the record's delete waits (never "not found" for one being deleted) and "not found".
class PeopleDetailPageBase : public QWidget {
    Q_OBJECT
public:
    enum class Shows { loading, error, record, pendingDelete, notFound };

protected:
    struct Kind {
        QString objectName;
        QString stateBodyName;
        QString fallback;
        EmptyState::Content notFound;
    };

    PeopleDetailPageBase(ProviderContainer& container, RouteNavigator* navigator, QString recordId, Kind kind,
                         QWidget* parent);

    // The derived constructor's last step, once it watches its list: the page follows the pending deletes too and
    // shows what it has.
    void start();
    // A change of the list or of the pending deletes.
    void changed();
    virtual void rebuild() = 0;

    // The listed record's screen, else the state the list and the pending deletes say.
    template <class Record, class ShowScreen>
    void showFromList(const AsyncValue<QList<Record>>& value, ShowScreen&& showScreen) {
        if (const QList<Record>* records = value.valuePtr()) {
            for (const Record& record : *records)
                if (record.id() == m_recordId) {
                    const Record listed = record;
                    showScreen(listed);
                    return;
                }
            showMissing();
            return;
        }
        showState(value.hasError() ? Shows::error : Shows::loading);
    }
    // Drops what is shown and puts `screen` in its place.
    void placeScreen(QWidget* screen);
    void showState(Shows state);
    void dropBody();
    void leave();

    Shows shows() const { return m_state; }
    QWidget* shownScreen() const { return m_screen; }

    // The list's failure and its retry.
    virtual std::exception_ptr listError() const = 0;
    virtual void reloadList() = 0;

    void paintEvent(QPaintEvent* event) override;

    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QString m_recordId;
    QString m_location;

private:
    // Deleted from its own page, or its delete waiting out the Undo window: a spinner, never "not found".
    void showMissing();

    Kind m_kind;
    Shows m_state = Shows::loading;
    // Set once the record left through its own menu: a spinner in its place until the page closes (or Undo brings
    // it back while it is still shown).
    bool m_left = false;
    bool m_ready = false;
    QVBoxLayout* m_root;
    QPointer<QWidget> m_body;
    QPointer<QWidget> m_screen;
    Subscription m_pending;
};

} // namespace korvella
