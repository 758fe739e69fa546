#pragma once

#include "core/json/json.h"
#include "core/state/provider.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class QWidget;

namespace korvella {

class DataPortabilityRepository;

// The export and import calls, as the dialogs make them.
class DataPortabilityActions {
public:
    explicit DataPortabilityActions(std::shared_ptr<DataPortabilityRepository> repository)
        : m_repository(std::move(repository)) {}
    virtual ~DataPortabilityActions() = default;

    virtual QCoro::Task<QByteArray> exportData();
    virtual QCoro::Task<std::optional<Json>> importData(Json file);

private:
    std::shared_ptr<DataPortabilityRepository> m_repository;
};

extern const Provider<std::shared_ptr<DataPortabilityActions>> dataPortabilityActionsProvider;

// The largest file the server takes as an import; a larger one is refused before anything is sent.
inline constexpr std::int64_t kMaxImportFileBytes = 64 * 1024 * 1024;

// "korvella-export-2026-03-05.json" for that local date.
QString exportFileName(QDate localDate);

// The success toast of an import answer: "Imported 12 tasks, 3 projects (3 warnings)", "Data imported
// successfully" when nothing was counted; an absent or malformed member counts as none.
QString importSummaryMessage(const std::optional<Json>& answer);

// A chosen import file that cannot be sent, with the text the dialog shows.
class ImportFileError : public std::runtime_error {
public:
    explicit ImportFileError(QString message)
        : std::runtime_error(message.toStdString())
        , m_message(std::move(message)) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Reads an import file: ImportFileError for a file over the limit ("File is too large …"), one that is not JSON
// ("File is not valid JSON") or not a JSON object ("Invalid export file format"); std::runtime_error when it
// cannot be read.
Json readImportFile(const QString& path);

// Writes the bytes whole or not at all (QSaveFile); std::runtime_error when that fails.
void writeExportFile(const QString& path, const QByteArray& bytes);

// Where the export's save dialog starts: the user's documents folder when there is one, else the home folder (never
// the process's working folder). The first form takes the two folders, for tests.
QString dataExportStartFolder(const QString& documents, const QString& home);
QString dataExportStartFolder();

// The system's file dialogs, replaced in tests.
class DataFileDialogs {
public:
    virtual ~DataFileDialogs() = default;
    // Asks where to save (title, suggested name, the "json" filter) and writes the bytes there: the path, or
    // nothing when the user cancelled. Throws std::runtime_error when the write fails.
    virtual QCoro::Task<std::optional<QString>> saveFile(QWidget* parent, QString title, QString suggestedName,
                                                         QByteArray bytes);
    // One "json" file to open: its path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> pickJsonFile(QWidget* parent);
};

extern const Provider<std::shared_ptr<DataFileDialogs>> dataFileDialogsProvider;

} // namespace korvella
