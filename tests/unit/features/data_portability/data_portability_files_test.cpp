/*
 * Checks the text and file side of exporting and importing data: the summary shown after an
 * import, the export's file name, and reading and writing the JSON files. The file tests work in a
 * temporary directory. They keep two kinds of failure apart: ImportFileError carries a message
 * about the file's content or size, while file system trouble is a std::runtime_error.
 */
#include "features/data_portability/data_portability_actions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// Kinds appear as tasks, notes, projects whatever their order in the answer, and a count of zero
// is left out. Warnings and skipped entries are added together, so one warning and two skips read
// "3 warnings". Members of an unexpected type are passed over without an error, and with nothing
// left to count the general sentence is used.
TEST(ImportSummaryMessage, ReadsCountsWarningsAndSkipsAsTheToastSaysThem) {
    const struct {
        const char* name;
        std::optional<Json> answer;
        const char* message;
    } cases[] = {
        {"counts with warnings and skips",
         Json::parse(R"({"imported_counts": {"tasks": 12, "notes": 0, "projects": 3}, "warnings": ["a"],
                         "skipped": ["b", "c"]})"),
         "Imported 12 tasks, 3 projects (3 warnings)"},
        {"no counts, one warning keeps the plural", Json::parse(R"({"warnings": ["a"]})"),
         "Data imported successfully (1 warnings)"},
        {"every kind in its order", Json::parse(R"({"imported_counts": {"projects": 1, "notes": 2, "tasks": 3}})"),
         "Imported 3 tasks, 2 notes, 1 projects"},
        {"only other kinds counted", Json::parse(R"({"imported_counts": {"areas": 4}})"), "Data imported successfully"},
        {"empty object", Json::object(), "Data imported successfully"},
        {"no answer", std::nullopt, "Data imported successfully"},
        {"members of the wrong shape", Json::parse(R"({"imported_counts": [1], "warnings": {}, "skipped": "x"})"),
         "Data imported successfully"},
        {"a count not a number", Json::parse(R"({"imported_counts": {"tasks": "7", "notes": 1}})"), "Imported 1 notes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(importSummaryMessage(c.answer), QString::fromUtf8(c.message)) << c.name;
}

TEST(ExportFileName, IsTheLocalDateInItsFixedForm) {
    EXPECT_EQ(exportFileName(QDate(2026, 3, 5)), QStringLiteral("korvella-export-2026-03-05.json"));
    EXPECT_EQ(exportFileName(QDate(2026, 12, 31)), QStringLiteral("korvella-export-2026-12-31.json"));
}

class ImportFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Every call reuses the same file name, and opening with WriteOnly truncates it, so no bytes
    // of the previous case remain. The QFile closes when the function returns, which flushes the
    // bytes before the path is read.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("file.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

// Text that does not parse, an empty file included, gets a different message from valid JSON whose
// top level is not an object.
TEST_F(ImportFiles, OnlyAJsonObjectUnderTheLimitIsRead) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error; // null: read
    } cases[] = {
        {"an object", R"({"format": "korvella-export", "version": 1})", nullptr},
        {"a list", "[]", "Invalid export file format"},
        {"text", R"("text")", "Invalid export file format"},
        {"a number", "3", "Invalid export file format"},
        {"not JSON", "format: yes", "File is not valid JSON"},
        {"cut short", R"({"format": "korvella-ex)", "File is not valid JSON"},
        {"empty", "", "File is not valid JSON"},
    };
    for (const auto& c : cases) {
        const QString path = write(c.bytes);
        try {
            const Json file = readImportFile(path);
            EXPECT_FALSE(c.error) << c.name;
            EXPECT_EQ(file["version"], 1) << c.name;
        } catch (const ImportFileError& error) {
            ASSERT_TRUE(c.error) << c.name << ": " << error.message().toStdString();
            EXPECT_EQ(error.message(), QString::fromUtf8(c.error)) << c.name;
        }
    }
}

TEST_F(ImportFiles, AFileOverTheServersLimitIsRefusedSayingSo) {
    const QString path = dir.filePath(QStringLiteral("big.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // resize makes the file one byte too long without writing 64 MiB. Its content is no JSON, so
    // getting the size message shows that the size is checked before parsing.
    ASSERT_TRUE(file.resize(kMaxImportFileBytes + 1));
    file.close();
    try {
        readImportFile(path);
        ADD_FAILURE() << "read";
    } catch (const ImportFileError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("File is too large to import (the limit is 64 MiB)"));
    }
}

TEST_F(ImportFiles, AMissingFileIsAnOrdinaryFailure) {
    EXPECT_THROW(readImportFile(dir.filePath(QStringLiteral("absent.json"))), std::runtime_error);
    // EXPECT_THROW also accepts types derived from runtime_error, so the call is repeated with
    // ImportFileError caught first to show that it is not what was thrown.
    try {
        readImportFile(dir.filePath(QStringLiteral("absent.json")));
    } catch (const ImportFileError&) {
        ADD_FAILURE() << "a missing file is not a format fault";
    } catch (const std::runtime_error&) {
    }
}

TEST_F(ImportFiles, TheExportIsWrittenWhole) {
    const QString path = dir.filePath(QStringLiteral("out.json"));
    writeExportFile(path, "{\"a\": 1}");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"a\": 1}"));
    // Missing directories are not created; the write throws.
    EXPECT_THROW(writeExportFile(dir.filePath(QStringLiteral("no/such/dir/out.json")), "x"), std::runtime_error);
}

} // namespace
} // namespace korvella
