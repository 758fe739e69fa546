#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "core/storage/preferences_store.h"
#include "core/storage/private_files.h"
#include "support/run_sync.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace korvella {
namespace {

int modeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The process's umask, wide open while a case runs: a mode that only an umask would narrow shows.
class OpenUmask {
public:
    OpenUmask()
        : m_saved(::umask(0)) {}
    ~OpenUmask() { ::umask(m_saved); }
    OpenUmask(const OpenUmask&) = delete;
    OpenUmask& operator=(const OpenUmask&) = delete;

private:
    mode_t m_saved;
};

struct PrivateFileCase {
    const char* name;
    // Writes the store's file under `data` (the application's data folder) and gives its path.
    std::function<QString(const QString& data)> write;
    const char* top; // the store's own folder, below `data`; the ones above belong to others
};

// The preferences (with the queued writes' bodies), the entity cache and the editor drafts are the user's own: a file
// 0600 inside folders 0700, also where an earlier version left the folders and the file wider.
TEST(ClientFiles, AreWrittenOwnerOnlyInsideOwnerOnlyFolders) {
    const PrivateFileCase cases[] = {
        {"preferences",
         [](const QString& data) {
             PreferencesStore store(data);
             EXPECT_TRUE(store.setString(QStringLiteral("offline_queue"), QStringLiteral("[]")));
             return store.filePath();
         },
         ""},
        {"entity cache",
         [](const QString& data) {
             EntityCache cache(data + QStringLiteral("/entity_cache"));
             cache.setUser(QStringLiteral("u1"));
             runSync(cache.put(QStringLiteral("task"), QStringLiteral("t1"), Json{{"id", "t1"}}));
             runSync(cache.whenWritesSettle());
             return cache.kindFile(QStringLiteral("task"));
         },
         "/entity_cache"},
        {"editor drafts",
         [](const QString& data) {
             EntityCache cache(data + QStringLiteral("/entity_cache"));
             cache.setUser(QStringLiteral("u1"));
             EditorDraftStore drafts(cache);
             runSync(drafts.save(QStringLiteral("note"), QStringLiteral("n1"), QStringLiteral("[]"), std::nullopt,
                                 std::nullopt));
             runSync(cache.whenWritesSettle());
             return cache.kindFile(QString::fromLatin1(EditorDraftStore::draftKind));
         },
         "/entity_cache"},
    };
    for (const PrivateFileCase& c : cases) {
        for (const bool existedWider : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (existedWider ? ", folders and file there before, wider" : ""));
            QTemporaryDir home;
            OpenUmask umask;
            const QString data = home.path() + QStringLiteral("/share/Korvella");
            QString path;
            if (existedWider) {
                // Made once to learn where the file goes, then everything on the way opened wide.
                path = c.write(data);
                for (QString at = path; at != home.path(); at = QFileInfo(at).absolutePath())
                    ASSERT_EQ(::chmod(QFile::encodeName(at).constData(), at == path ? 0644 : 0755), 0)
                        << at.toStdString();
            }
            path = c.write(data);
            EXPECT_EQ(modeOf(path), 0600) << path.toStdString();
            const QString top = data + QString::fromLatin1(c.top);
            for (QString at = QFileInfo(path).absolutePath(); at.startsWith(top); at = QFileInfo(at).absolutePath())
                EXPECT_EQ(modeOf(at), 0700) << at.toStdString();
            if (!existedWider) // made here: every folder on the way
                for (QString at = top; at != home.path(); at = QFileInfo(at).absolutePath())
                    EXPECT_EQ(modeOf(at), 0700) << at.toStdString();
        }
    }
}

TEST(ClientFiles, AFailedReplacementLeavesNoHalfWrittenFileBehind) {
    QTemporaryDir home;
    // A folder where the file should go: the rename fails, whoever runs the test.
    const QString path = home.filePath(QStringLiteral("kind.json"));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/held")));
    QString error;
    EXPECT_FALSE(replaceFilePrivately(path, "new", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("kind.json")});
}

} // namespace
} // namespace korvella
