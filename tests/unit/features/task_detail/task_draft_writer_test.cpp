// The task draft writer: a change costs nothing until the frame is done, the newest change is what gets written,
// a flush reads at once, and a clear queued after a write lands after it.
#include "core/storage/editor_draft_store.h"
#include "core/storage/entity_cache.h"
#include "features/task_detail/task_draft_writer.h"
#include "support/run_sync.h"
#include "support/settle_sync.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct TdwRig {
    // The writer asks the callback whether its store may still be used, so a test can play a
    // vanished container by clearing the flag. Each finished write is noted as "sequence:title".
    TdwRig()
        : cache(dir.path() + QStringLiteral("/cache")) {
        cache.setUser(QStringLiteral("u1"));
        runSync(cache.initialize());
        store = std::make_shared<EditorDraftStore>(cache);
        writer = TaskDraftWriter::create(store, QStringLiteral("t1"), [this] { return storeAlive; });
        writer->onWritten = [this](int sequence, const TaskDraftWriter::Content& content) {
            written.append(QString::number(sequence) + QLatin1Char(':') + content.title);
        };
    }
    // A test may have let go of the writer already. Its writes are settled before the cache's,
    // because they end up there.
    ~TdwRig() {
        if (writer)
            test::settleSync(writer->settled());
        test::settleSync(cache.whenWritesSettle());
    }

    // A source that reads `text` when the write starts, counting its reads.
    TaskDraftWriter::Source source() {
        // The read is counted before the editor is checked, so an attempt that finds no editor
        // counts as well. No value means there is nothing to write.
        return [this]() -> std::optional<TaskDraftWriter::Content> {
            ++reads;
            if (!editorThere)
                return std::nullopt;
            return TaskDraftWriter::Content{QStringLiteral("{\"document\":{}}"), text, qint64(7)};
        };
    }
    // Waits for the writer first, so a write or clear still queued is part of what is read.
    std::optional<EditorDraft> stored() {
        runSync(writer->settled());
        return runSync(store->read(QStringLiteral("task"), QStringLiteral("t1")));
    }

    QTemporaryDir dir;
    EntityCache cache;
    std::shared_ptr<EditorDraftStore> store;
    std::shared_ptr<TaskDraftWriter> writer;
    QString text;
    int reads = 0;
    bool editorThere = true;
    bool storeAlive = true;
    QStringList written;
};

// Two writes are asked for, with "a" and "ab" in the source, and the text then becomes "abc". The
// single read happens when events are processed, so "abc" is stored and the earlier texts never
// are.
TEST(TaskDraftWriter, AChangeIsReadAfterTheFrameAndOnlyTheNewestOfAFrameIsWritten) {
    TdwRig rig;
    rig.text = QStringLiteral("a");
    rig.writer->write(rig.source());
    rig.text = QStringLiteral("ab");
    rig.writer->write(rig.source());
    rig.text = QStringLiteral("abc");
    EXPECT_EQ(rig.reads, 0) << "nothing is read inside the change";
    EXPECT_TRUE(rig.writer->isBusy());

    QCoreApplication::processEvents();
    EXPECT_EQ(rig.reads, 1);
    const auto draft = rig.stored();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QStringLiteral("abc")) << "the content as it is when the write starts";
    EXPECT_EQ(draft->version, 7);
    EXPECT_EQ(rig.written, QStringList{QStringLiteral("1:abc")});
    EXPECT_FALSE(rig.writer->isBusy());
}

TEST(TaskDraftWriter, AFlushReadsAtOnceSoALaterChangeOfTheSourceIsNotWhatItWrote) {
    TdwRig rig;
    rig.text = QStringLiteral("typed last");
    rig.writer->write(rig.source());
    rig.writer->flush();
    EXPECT_EQ(rig.reads, 1);
    // From here the source would give other text, or none at all. The stored title can be "typed
    // last" only if the flush took its content before this.
    rig.text = QStringLiteral("after the editor went");
    rig.editorThere = false;
    const auto draft = rig.stored();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QStringLiteral("typed last"));
    EXPECT_EQ(rig.reads, 1) << "the frame's call finds nothing left to write";
}

TEST(TaskDraftWriter, AClearAfterAWriteWinsAndAWriteAfterAClearIsKept) {
    TdwRig rig;
    rig.text = QStringLiteral("saved meanwhile");
    rig.writer->write(rig.source());
    // Makes sure a draft exists, so that the clear below has something to remove and not just a
    // queued write to stop.
    ASSERT_TRUE(rig.stored());
    rig.writer->write(rig.source());
    rig.writer->clear();
    EXPECT_FALSE(rig.stored());

    // The reverse order: the clear belongs to a finished save, and text typed since must survive
    // it.
    rig.writer->clear();
    rig.text = QStringLiteral("typed during the save");
    rig.writer->write(rig.source());
    const auto draft = rig.stored();
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QStringLiteral("typed during the save"));
}

TEST(TaskDraftWriter, NothingIsWrittenWithoutAnEditorToReadOrOnceTheStoreWent) {
    TdwRig rig;
    rig.editorThere = false;
    rig.writer->write(rig.source());
    EXPECT_FALSE(rig.stored());
    EXPECT_TRUE(rig.written.isEmpty());

    rig.editorThere = true;
    rig.storeAlive = false;
    rig.writer->write(rig.source());
    runSync(rig.writer->settled());
    // The one read comes from the first half, where the editor was missing. The second write added
    // none.
    EXPECT_EQ(rig.reads, 1) << "the store's container is gone: the source is not even read";
    rig.storeAlive = true;
    EXPECT_FALSE(rig.stored());
}

// `stored()` can't be used here because the rig no longer has a writer, so the test waits for the
// cache itself. Once the queued call has run, nothing holds the writer and it goes.
TEST(TaskDraftWriter, AChangeMadeJustBeforeItsOwnerLetGoIsStillWritten) {
    TdwRig rig;
    rig.text = QStringLiteral("last words");
    std::weak_ptr<TaskDraftWriter> weak = rig.writer;
    rig.writer->write(rig.source());
    rig.writer.reset();
    EXPECT_FALSE(weak.expired()) << "the frame's call holds the writer";
    QCoreApplication::processEvents();
    runSync(rig.cache.whenWritesSettle());
    const auto draft = runSync(rig.store->read(QStringLiteral("task"), QStringLiteral("t1")));
    ASSERT_TRUE(draft);
    EXPECT_EQ(draft->title, QStringLiteral("last words"));
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace korvella
