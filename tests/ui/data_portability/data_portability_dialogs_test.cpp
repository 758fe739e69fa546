/*
 * Checks the export and import dialogs with fake server calls and fake file dialogs put in through
 * provider overrides. A test starts an action, looks at the busy state while the answer is
 * pending, then resolves or fails it and settles, after which the error text, the toast and the
 * close callback tell how it ended. Success closes the dialog with a toast; a failure or a
 * cancelled save leaves it open and usable. The last test uses the real file dialog to check its
 * starting folder.
 */
#include "core/network/api_error.h"
#include "features/data_portability/data_portability_actions.h"
#include "features/data_portability/data_portability_dialogs.h"
#include "shared/components/overlay/toast_controller.h"
#include "support/pending_result.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace korvella {
namespace {

// Notes each call and then leaves it pending until the test ends it through `exported` or
// `answer`. The base gets null because both calls are overridden here and neither uses it.
class FakePortabilityActions : public DataPortabilityActions {
public:
    FakePortabilityActions()
        : DataPortabilityActions(nullptr) {}
    QCoro::Task<QByteArray> exportData() override {
        ++exports;
        return exported.wait();
    }
    QCoro::Task<std::optional<Json>> importData(Json file) override {
        // Stored before the wait, so a test can check what was sent while the dialog is still
        // busy.
        imported.push_back(std::move(file));
        return answer.wait();
    }
    int exports = 0;
    std::vector<Json> imported;
    test::PendingResult<QByteArray> exported;
    test::PendingResult<std::optional<Json>> answer;
};

class FakeDataFileDialogs : public DataFileDialogs {
public:
    // The arguments are noted before the outcome is decided, so a write that fails still counts as
    // one save.
    QCoro::Task<std::optional<QString>> saveFile(QWidget*, QString title, QString suggestedName,
                                                 QByteArray bytes) override {
        saveTitle = title;
        saveName = suggestedName;
        savedBytes = bytes;
        ++saves;
        // Thrown inside a coroutine, the exception is kept in the task and reaches the dialog
        // where it awaits the result, as a failed disk write would.
        if (saveFails)
            throw std::runtime_error("disk full");
        co_return savePath;
    }
    QCoro::Task<std::optional<QString>> pickJsonFile(QWidget*) override { co_return pickPath; }
    int saves = 0;
    bool saveFails = false;
    QString saveTitle, saveName;
    QByteArray savedBytes;
    // Without a value these paths stand for a user who cancelled the file dialog.
    std::optional<QString> savePath;
    std::optional<QString> pickPath;
};

// The two fakes are declared before the container because its overrides copy them while it is
// being built, and members are initialized in the order of their declaration.
class PortabilityDialogs : public ::testing::Test {
protected:
    std::shared_ptr<FakePortabilityActions> actions = std::make_shared<FakePortabilityActions>();
    std::shared_ptr<FakeDataFileDialogs> files = std::make_shared<FakeDataFileDialogs>();
    // The providers hold base class pointers, hence the conversions. The fixture keeps the same
    // objects under their fake types, so tests can reach the recorded calls.
    test::ShellContainer s{
        QStringLiteral("u1"),
        {dataPortabilityActionsProvider.overrideWithValue(std::shared_ptr<DataPortabilityActions>(actions)),
         dataFileDialogsProvider.overrideWithValue(std::shared_ptr<DataFileDialogs>(files))}};
    int closes = 0;
    QTemporaryDir dir;

    // Unlike an empty string, nullopt says clearly that no toast was shown.
    std::optional<QString> toast() {
        const std::optional<Toast> shown = s.container->read(toastProvider);
        return shown ? std::optional(shown->message()) : std::nullopt;
    }
    // Always writes to "export.json", so a second call replaces the content of the first. The file
    // is closed when `file` goes out of scope, which puts the bytes on disk before the path is
    // used.
    QString fileWith(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("export.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    static void settle() { QCoreApplication::processEvents(); }
};

TEST_F(PortabilityDialogs, AnExportIsSavedUnderTodaysNameThenTheDialogClosesWithAToast) {
    ExportDataDialog dialog(*s.container, [this] { ++closes; });
    files->savePath = dir.filePath(QStringLiteral("out.json"));
    // The action runs up to its first wait before returning, so the busy state can be checked
    // without settling.
    dialog.exportData();
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    EXPECT_FALSE(dialog.actionButton()->isEnabled());
    dialog.exportData(); // a second press while busy sends nothing more
    actions->exported.resolve(QByteArray("{\"format\": \"korvella-export\"}"));
    settle();
    EXPECT_EQ(actions->exports, 1);
    EXPECT_EQ(files->saveTitle, QStringLiteral("Save export file"));
    EXPECT_EQ(files->saveName, exportFileName(QDate::currentDate()));
    // The server's bytes must reach the file exactly as they came, without being parsed and
    // written again.
    EXPECT_EQ(files->savedBytes, QByteArray("{\"format\": \"korvella-export\"}"));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(toast(), QStringLiteral("Data exported successfully"));
}

TEST_F(PortabilityDialogs, ExportOutcomesThatKeepTheDialogOpen) {
    // Each outcome ends the export in a different place, and `saves` tells where: 0 if it stopped
    // before the save dialog, 1 if it got that far. No error text is expected for a cancelled
    // save, since that was the user's choice.
    const struct {
        const char* name;
        std::function<void(FakePortabilityActions&, FakeDataFileDialogs&)> outcome;
        std::optional<QString> error;
        int saves;
    } cases[] = {
        {"no body", [](auto& a, auto&) { a.exported.resolve(QByteArray()); },
         QStringLiteral("Received empty export data"), 0},
        {"save cancelled", [](auto& a, auto&) { a.exported.resolve(QByteArray("{}")); }, std::nullopt, 1},
        {"server refusal", [](auto& a, auto&) { a.exported.fail(ApiError(QStringLiteral("Not signed in"), 401)); },
         QStringLiteral("Not signed in"), 0},
        {"write failed",
         [](auto& a, auto& f) {
             f.saveFails = true;
             a.exported.resolve(QByteArray("{}"));
         },
         QStringLiteral("An unexpected error occurred"), 1},
    };
    for (const auto& c : cases) {
        // A pending result that has ended and a raised counter can't serve the next case, so each
        // one gets new fakes. They need their own container too, because the fixture's is tied to
        // the first pair.
        actions = std::make_shared<FakePortabilityActions>();
        files = std::make_shared<FakeDataFileDialogs>();
        test::ShellContainer shell{
            QStringLiteral("u1"),
            {dataPortabilityActionsProvider.overrideWithValue(std::shared_ptr<DataPortabilityActions>(actions)),
             dataFileDialogsProvider.overrideWithValue(std::shared_ptr<DataFileDialogs>(files))}};
        int closed = 0;
        ExportDataDialog dialog(*shell.container, [&closed] { ++closed; });
        dialog.exportData();
        c.outcome(*actions, *files);
        settle();
        // A refusal by the server is shown in its own words, while the write error becomes a
        // general message: "disk full" does not reach the user.
        EXPECT_EQ(dialog.errorText(), c.error) << c.name;
        EXPECT_EQ(files->saves, c.saves) << c.name;
        EXPECT_FALSE(dialog.busy()) << c.name;
        EXPECT_TRUE(dialog.actionButton()->isEnabled()) << c.name;
        EXPECT_TRUE(dialog.cancelButton()->isEnabled()) << c.name;
        EXPECT_EQ(closed, 0) << c.name;
        EXPECT_FALSE(shell.container->read(toastProvider)) << c.name;
    }
}

TEST_F(PortabilityDialogs, AnImportPostsTheObjectAndToastsWhatTheServerCounted) {
    ImportDataDialog dialog(*s.container, [this] { ++closes; });
    EXPECT_EQ(dialog.fileButton()->text(), QStringLiteral("Choose file\u2026"));
    EXPECT_FALSE(dialog.actionButton()->isEnabled()) << "nothing chosen yet";
    files->pickPath = fileWith(R"({"format": "korvella-export", "version": 1})");
    dialog.pickFile();
    settle();
    EXPECT_EQ(dialog.fileName(), QStringLiteral("export.json"));
    EXPECT_EQ(dialog.fileButton()->text(), QStringLiteral("export.json"));
    EXPECT_TRUE(dialog.actionButton()->isEnabled());
    dialog.importData();
    EXPECT_TRUE(dialog.busy());
    ASSERT_EQ(actions->imported.size(), 1u);
    EXPECT_EQ(actions->imported[0]["version"], 1);
    // Zero counts are left out, so notes are not mentioned. The warnings in the toast are the one
    // warning and the two skipped entries together, which makes 3.
    actions->answer.resolve(Json::parse(R"({"imported_counts": {"tasks": 12, "notes": 0, "projects": 3},
                                            "warnings": ["a"], "skipped": ["b", "c"]})"));
    settle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(toast(), QStringLiteral("Imported 12 tasks, 3 projects (3 warnings)"));
}

TEST_F(PortabilityDialogs, AFileTheClientRefusesIsNeverSent) {
    // The first two are valid JSON but not objects, and an export has to be an object. "hello"
    // does not parse at all and gets its own message.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"a list", "[]", "Invalid export file format"},
        {"text", R"("text")", "Invalid export file format"},
        {"not JSON", "hello", "File is not valid JSON"},
    };
    for (const auto& c : cases) {
        ImportDataDialog dialog(*s.container, [this] { ++closes; });
        // Sets the file directly, so the file picker plays no part in this test.
        dialog.setChosenFile(fileWith(c.bytes));
        dialog.importData();
        settle();
        EXPECT_EQ(dialog.errorText(), QString::fromUtf8(c.error)) << c.name;
        EXPECT_FALSE(dialog.busy()) << c.name;
        EXPECT_TRUE(dialog.actionButton()->isEnabled()) << c.name;
    }
    // The button is disabled without a file, but the method can still be called, so it has to
    // check for itself.
    ImportDataDialog unchosen(*s.container, [this] { ++closes; });
    unchosen.importData();
    EXPECT_EQ(unchosen.errorText(), QStringLiteral("Select a file first"));
    EXPECT_TRUE(actions->imported.empty());
    EXPECT_EQ(closes, 0);
}

TEST_F(PortabilityDialogs, TheServersRefusalOfAnImportIsShownAsItComes) {
    ImportDataDialog dialog(*s.container, [this] { ++closes; });
    // An empty object passes the client's own check, so it is the server that judges the format
    // here.
    dialog.setChosenFile(fileWith("{}"));
    dialog.importData();
    actions->answer.fail(
        ApiError(QStringLiteral("Not a Korvella export file: format must be \"korvella-export\""), 400));
    settle();
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Not a Korvella export file: format must be \"korvella-export\""));
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(toast());
    // Choosing another file clears the error.
    dialog.setChosenFile(fileWith("{}"));
    EXPECT_FALSE(dialog.errorText());
}

// The owner may close a dialog while its request is still out. An answer that arrives after the
// delete must not open a save dialog, call the close callback or show a toast.
TEST_F(PortabilityDialogs, ADialogClosedWhileItsCallRunsShowsNothing) {
    {
        auto* dialog = new ExportDataDialog(*s.container, [this] { ++closes; });
        dialog->exportData();
        delete dialog;
    }
    // Resolved only after the dialog is gone, which is the order under test.
    actions->exported.resolve(QByteArray("{}"));
    settle();
    {
        auto* dialog = new ImportDataDialog(*s.container, [this] { ++closes; });
        dialog->setChosenFile(fileWith("{}"));
        dialog->importData();
        delete dialog;
    }
    actions->answer.resolve(Json::object());
    settle();
    EXPECT_EQ(files->saves, 0);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(toast());
}

// The save dialog starts in the documents folder, or the home folder without one; never where the process was started.
TEST(DataExportStartFolder, DocumentsElseHome) {
    QTemporaryDir home;
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    EXPECT_EQ(dataExportStartFolder(documents, home.path()), home.path()); // not made yet
    EXPECT_EQ(dataExportStartFolder(QString(), home.path()), home.path());
    ASSERT_TRUE(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    EXPECT_EQ(dataExportStartFolder(documents, home.path()), documents);

    // Without arguments the function uses the folders of the machine it runs on, so the dialog is
    // compared with its result and not with a fixed path.
    const QString start = dataExportStartFolder();
    DataFileDialogs dialogs;
    QWidget parent;
    // The call waits for the dialog without blocking, so the test can go on and find it as a child
    // of `parent`. The task is kept until the dialog has been closed.
    auto saving = dialogs.saveFile(&parent, QStringLiteral("Export"), QStringLiteral("korvella-export.json"), {});
    QFileDialog* dialog = parent.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    // Canonical paths resolve symbolic links, so two spellings of the same folder compare equal.
    EXPECT_EQ(QDir(dialog->directory().absolutePath()).canonicalPath(), QDir(start).canonicalPath());
    ASSERT_EQ(dialog->selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog->selectedFiles().first()).fileName(), QStringLiteral("korvella-export.json"));
    // Closing the dialog lets the waiting call finish while `parent` and `dialogs` still exist.
    dialog->reject();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace korvella
