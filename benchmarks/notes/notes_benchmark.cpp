// The notes screen's lists after one note of the loaded list changes (NotesNotifier::replaceNote, then the pinned
// and unpinned halves, the Inbox and the three counts recomputed), at 1,000, 10,000 and 50,000 notes; beside it a
// bare loop that filters the same records once, for the ratio. Goal: under 2 ms at 10,000 notes (release build),
// growing no faster than the list. A second case moves the note into another project each round, so the counts
// change too.
#include "features/notes/note_providers.h"
#include "features/notes/notes_notifier.h"
#include "features/tasks/task_list_sources.h"

#include <QApplication>
#include <QCoroTask>

#include <benchmark/benchmark.h>

namespace korvella {
namespace {

QList<Note> makeNotes(int count) {
    QList<Note> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        Note::Fields f;
        f.id = QStringLiteral("note-%1").arg(i);
        f.title = QStringLiteral("Note number %1").arg(i);
        f.content = QStringLiteral("Some text of note %1").arg(i);
        f.sortOrder = i * 1000;
        f.createdAt = DateTime::utc(2026, 1, 1);
        f.updatedAt = DateTime::utc(2026, 2, 1).addSeconds(i);
        f.isPinned = i % 10 == 0;
        if (i % 3 == 0)
            f.projectId = QStringLiteral("p%1").arg(i % 40);
        else if (i % 3 == 1)
            f.areaId = QStringLiteral("a%1").arg(i % 8);
        if (i % 50 == 0)
            f.archivedAt = DateTime::utc(2026, 2, 2);
        notes.append(Note(std::move(f)));
    }
    return notes;
}

// A notes list that starts with a fixed list; no server involved.
class FixedNotes : public NotesNotifier {
public:
    explicit FixedNotes(QList<Note> notes)
        : m_notes(std::move(notes)) {}
    QCoro::Task<QList<Note>> build(Ref&) override { co_return m_notes; }

private:
    QList<Note> m_notes;
};

template <bool Moves> void derivedNotesAfter(benchmark::State& state) {
    const QList<Note> notes = makeNotes(static_cast<int>(state.range(0)));
    ProviderContainer container{notesProvider.overrideWith([notes] { return std::make_shared<FixedNotes>(notes); }),
                                archivedProjectIdsProvider.overrideWithValue(QSet<QString>{QStringLiteral("p3")})};
    std::size_t sizes = 0;
    auto pinned = container.listen(filteredPinnedNotesProvider, [&](const QList<Note>& l) { sizes += l.size(); });
    auto unpinned = container.listen(filteredUnpinnedNotesProvider, [&](const QList<Note>& l) { sizes += l.size(); });
    auto inbox = container.listen(inboxNotesProvider, [&](const QList<Note>& l) { sizes += l.size(); });
    auto total = container.listen(notesCountProvider, [&](qsizetype n) { sizes += n; });
    auto byProject = container.listen(projectNoteCountsProvider, [&](const auto& m) { sizes += m.size(); });
    auto byArea = container.listen(areaNoteCountsProvider, [&](const auto& m) { sizes += m.size(); });
    QCoreApplication::processEvents();
    container.flush();
    auto& notifier = container.read(notesProvider.notifier());
    int round = 0;
    for (auto _ : state) {
        const Note& original = notes.at(state.range(0) / 2 + 1);
        ++round;
        const Note changed = Moves ? original.copyWith({.projectId = QStringLiteral("p%1").arg(round % 2)})
                                   : original.copyWith({.title = QStringLiteral("Edited %1").arg(round)});
        notifier.replaceNote(changed);
        container.flush();
    }
    benchmark::DoNotOptimize(sizes);
}

void derivedNotesAfterOneEdit(benchmark::State& state) {
    derivedNotesAfter<false>(state);
}
void derivedNotesAfterOneMove(benchmark::State& state) {
    derivedNotesAfter<true>(state);
}

// The same records filtered once by hand: the floor the derived lists are measured against.
void bareNoteFilterLoop(benchmark::State& state) {
    const QList<Note> notes = makeNotes(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::size_t n = 0;
        for (const Note& note : notes)
            n += !note.archivedAt() && !note.isDailyNote() && note.isPinned() ? 1 : 0;
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(derivedNotesAfterOneEdit)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(derivedNotesAfterOneMove)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(bareNoteFilterLoop)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace korvella

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
