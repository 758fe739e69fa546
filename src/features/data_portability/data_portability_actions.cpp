/*
 * Moves the user's data out to a JSON file and back in. For an export, the bytes come from the
 * repository and DataFileDialogs asks for a path and writes them there. For an import, a dialog
 * yields a path, readImportFile turns the file into a checked JSON object, importData sends it,
 * and importSummaryMessage words the answer. The dialogs are awaited as coroutines, so widgets may
 * vanish in between and are held through QPointer.
 */
#include "features/data_portability/data_portability_actions.h"

#include "core/json/json_bridge.h"
#include "core/json/read_error.h"
#include "data/repositories/data_portability_repository.h"
#include "shared/utils/file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <qcoro/qcorosignal.h>

namespace korvella {

QCoro::Task<QByteArray> DataPortabilityActions::exportData() {
    // The pointer is copied into the coroutine's frame, so nothing after a suspension reads a
    // member of this object.
    const auto repository = m_repository;
    co_return co_await repository->exportData();
}

QCoro::Task<std::optional<Json>> DataPortabilityActions::importData(Json file) {
    const auto repository = m_repository;
    co_return co_await repository->importData(std::move(file));
}

QString exportFileName(QDate localDate) {
    // Month and day are padded to two digits, so the names sort in date order.
    return QStringLiteral("korvella-export-") + localDate.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".json");
}

namespace {

std::int64_t importSummaryCount(const Json& counts, const char* kind) {
    const auto it = counts.find(kind);
    if (it == counts.end() || !it->is_number())
        return 0;
    // A fractional number is cut towards zero, so 2.9 counts as 2.
    return it->is_number_integer() ? it->get<std::int64_t>() : static_cast<std::int64_t>(it->get<double>());
}

std::size_t importSummaryLength(const Json& answer, const char* member) {
    const auto it = answer.find(member);
    return it != answer.end() && it->is_array() ? it->size() : 0;
}

} // namespace

// Builds the message from whatever parts of the answer have the expected shape; the rest counts as
// absent. With 3 tasks, 0 notes, 1 project, one warning and two skipped entries it reads "Imported
// 3 tasks, 1 projects (3 warnings)". Without any positive count it starts with "Data imported
// successfully".
QString importSummaryMessage(const std::optional<Json>& answer) {
    // A named object, because the references below may be bound to it and need it to live as long
    // as they do.
    const Json empty = Json::object();
    const Json& body = answer && answer->is_object() ? *answer : empty;
    const auto countsIt = body.find("imported_counts");
    const Json& counts = countsIt != body.end() && countsIt->is_object() ? *countsIt : empty;
    QStringList parts;
    for (const auto& [kind, word] :
         {std::pair{"tasks", "tasks"}, std::pair{"notes", "notes"}, std::pair{"projects", "projects"}}) {
        const std::int64_t count = importSummaryCount(counts, kind);
        if (count > 0)
            parts << QString::number(count) + QLatin1Char(' ') + QLatin1String(word);
    }
    QString message = parts.isEmpty() ? QStringLiteral("Data imported successfully")
                                      : QStringLiteral("Imported ") + parts.join(QStringLiteral(", "));
    const std::size_t warnings = importSummaryLength(body, "warnings") + importSummaryLength(body, "skipped");
    if (warnings > 0)
        message += QStringLiteral(" (") + QString::number(warnings) + QStringLiteral(" warnings)");
    return message;
}

// Throws ImportFileError when the size or the content is unacceptable, and runtime_error when the
// file cannot be opened or read.
Json readImportFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the import file could not be opened");
    // Checked before readAll, so an oversized file is not loaded into memory. A file of exactly
    // the limit passes.
    if (file.size() > kMaxImportFileBytes)
        throw ImportFileError(QStringLiteral("File is too large to import (the limit is %1 MiB)")
                                  .arg(kMaxImportFileBytes / (1024 * 1024)));
    const QByteArray bytes = file.readAll();
    // readAll has no way to signal an error in its result and may return only part of the file, so
    // the device's error state is examined.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error("the import file could not be read");
    Json root;
    try {
        // The view does not own its text; `bytes` has to stay alive while the document is parsed
        // and converted.
        const JsonDocument document = JsonDocument::parse(std::string_view(bytes.constData(), bytes.size()));
        if (document.root().kind() != JsonValue::Kind::Object)
            throw ImportFileError(QStringLiteral("Invalid export file format"));
        root = toJson(document.root());
    } catch (const FormatError&) {
        throw ImportFileError(QStringLiteral("File is not valid JSON"));
    }
    return root;
}

void writeExportFile(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file and replaces the target on commit. When writing fails,
    // the exception leaves before that and an existing file at the path keeps its content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("the export file could not be created");
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error("the export file could not be written");
}

namespace {

// Runs a file dialog without a nested event loop; nothing when it was cancelled or its parent went away.
QCoro::Task<std::optional<QString>> runDataFileDialog(QPointer<QFileDialog> dialog) {
    // Remembered before the wait, because the dialog may no longer be there to ask afterwards.
    QPointer<QWidget> window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    dialog->open();
    const int result = co_await qCoro(dialog.data(), &QFileDialog::finished);
    reactivateWindowAfterDialog(window);
    // Destroying the parent destroys the dialog too, which the QPointer shows as null.
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    // The selection is read first. Deletion is deferred because the dialog may still be in the
    // middle of emitting the signal that resumed this coroutine.
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.first();
}

} // namespace

QString dataExportStartFolder(const QString& documents, const QString& home) {
    // The system can name a documents folder that does not exist, hence the test on disk before it
    // is preferred to the home folder.
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return home;
}

QString dataExportStartFolder() {
    return dataExportStartFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath());
}

// Title, name and bytes are taken by value because they must last while the user chooses. The path
// is returned only after the file was written; a write failure reaches the awaiting caller as an
// exception, and a cancelled dialog gives no path.
QCoro::Task<std::optional<QString>> DataFileDialogs::saveFile(QWidget* parent, QString title, QString suggestedName,
                                                              QByteArray bytes) {
    // A bare name would open in the process's working folder.
    const QString start = QDir(dataExportStartFolder()).filePath(suggestedName);
    QPointer<QFileDialog> dialog = new QFileDialog(parent, title, start, QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets one: "backup" is saved as "backup.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    const std::optional<QString> path = co_await runDataFileDialog(dialog);
    if (path)
        writeExportFile(*path, bytes);
    co_return path;
}

QCoro::Task<std::optional<QString>> DataFileDialogs::pickJsonFile(QWidget* parent) {
    QPointer<QFileDialog> dialog = new QFileDialog(parent, QString(), QString(), QStringLiteral("JSON (*.json)"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // This mode limits the choice to one file that exists, which is why runDataFileDialog can take
    // the first entry.
    dialog->setFileMode(QFileDialog::ExistingFile);
    co_return co_await runDataFileDialog(dialog);
}

} // namespace korvella

// Providers declared in the header, defined once here.
namespace korvella {

extern const Provider<std::shared_ptr<DataPortabilityActions>> dataPortabilityActionsProvider =
    Provider<std::shared_ptr<DataPortabilityActions>>(
        [](Ref& ref) { return std::make_shared<DataPortabilityActions>(ref.watch(dataPortabilityRepositoryProvider)); },
        {.autoDispose = true, .name = "dataPortabilityActions"});

extern const Provider<std::shared_ptr<DataFileDialogs>> dataFileDialogsProvider =
    Provider<std::shared_ptr<DataFileDialogs>>([](Ref&) { return std::make_shared<DataFileDialogs>(); },
                                               {.name = "dataFileDialogs"});

} // namespace korvella
