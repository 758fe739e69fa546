// Gallery pages of the version history sheet and the version preview sheet (a note with its diff marks, a task
// with its fields and description), as the sheets' content on the surface colour.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "core/time/clock.h"
#include "core/time/device_timezone.h"
#include "features/versions/version_history_sheet.h"
#include "features/versions/version_preview_sheet.h"
#include "features/versions/version_providers.h"
#include "features/versions/version_sheets.h"
#include "shared/components/frames/sheet_frame.h"
#include "shared/components/theme/app_colors.h"
#include "support/machine_zone.h"
#include "ui/gallery.h"

#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows the version sheets with fixed data served through provider overrides. A page builds its
// versions or preview, and galleryVersionsRig puts them behind a container whose history and
// preview providers answer with them. The page then constructs a sheet on that container and hands
// it to showGallerySheet, which themes the window, frames the sheet and alternates provider
// flushes with time steps until the loaded data is drawn. This instant is both the rig's clock and
// the base for the creation times in galleryVersion, so a version's age is the same in every run.
const DateTime kGalleryVersionsNow = DateTime::utc(2026, 3, 9, 12);

// Wraps each text as a paragraph with a single insert. For {"A"} the children are
// [{"type":"paragraph","data":{"delta":[{"insert":"A"}]}}]. Starting from Json::array() keeps
// children an empty list, not null, when there are no paragraphs.
QString galleryDocument(std::initializer_list<const char*> paragraphs) {
    Json children = Json::array();
    for (const char* text : paragraphs)
        children.push_back(
            Json{{"type", "paragraph"}, {"data", Json{{"delta", Json::array({Json{{"insert", text}}})}}}});
    return QString::fromStdString(Json{{"document", Json{{"type", "page"}, {"children", children}}}}.dump());
}

// Goes through fromJson, so the keys must be the ones the parser expects. The age is subtracted
// from the fixed noon: 5 minutes gives 11:55 on 9 March, and 40 * 24 * 60 gives noon on 28
// January.
EntityVersion galleryVersion(const char* id, qint64 number, const char* title, const char* source, qint64 minutesAgo) {
    return EntityVersion::fromJson(
        Json{{"id", id},
             {"version", number},
             {"title", title},
             {"change_source", source},
             {"created_at", kGalleryVersionsNow.addSeconds(-minutesAgo * 60).toIso8601().toStdString()}});
}

// Awaits nothing, so the list is ready as soon as the provider asks for it. The parameter is taken
// by value because a coroutine must own what it returns and not refer to the caller's copy.
QCoro::Task<QList<EntityVersion>> galleryVersionList(QList<EntityVersion> versions) {
    co_return versions;
}

QCoro::Task<VersionPreviewData> galleryPreviewData(VersionPreviewData data) {
    co_return data;
}

// Ties a clock to the container that points at it. The overrides hold the address of this object's
// clock, so a rig must not be copied or moved once built.
struct GalleryVersionsRig {
    // The lambdas capture their data by value and ignore the key, so whatever entity id a sheet
    // asks for, it gets this rig's data. The const_cast is there because the override takes a
    // non-const pointer while machineZone() gives a const one.
    GalleryVersionsRig(QList<EntityVersion> versions, VersionPreviewData preview)
        : container(std::vector<ProviderOverride>{
              versionClockProvider.overrideWithValue(&clock),
              timezoneServiceProvider.overrideWithValue(const_cast<TimezoneService*>(&test::machineZone())),
              versionHistoryProvider.overrideWith(
                  [versions](Ref&, const VersionHistoryKey&) { return galleryVersionList(versions); }),
              versionPreviewProvider.overrideWith(
                  [preview](Ref&, const VersionPreviewKey&) { return galleryPreviewData(preview); }),
          }) {}
    // Must stay declared before the container: members are built in this order and destroyed in
    // reverse, so the clock exists while the overrides are made and outlives the container.
    ManualClock clock{kGalleryVersionsNow};
    ProviderContainer container;
};

GalleryVersionsRig& galleryVersionsRig(QList<EntityVersion> versions, VersionPreviewData preview = {}) {
    // Kept for the run: a page's views go with its window, after the builder returns.
    static std::vector<std::unique_ptr<GalleryVersionsRig>> kept;
    // Each rig has its own heap allocation, so its address, and that of its clock, survives growth
    // of the vector.
    kept.push_back(std::make_unique<GalleryVersionsRig>(std::move(versions), std::move(preview)));
    return *kept.back();
}

void showGallerySheet(gallery::Page& page, QWidget* sheet, GalleryVersionsRig& rig) {
    AppTheme::forBrightness(page.dark ? Brightness::dark : Brightness::light).applyTo(page.canvas->window());
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    auto* frame = new SheetFrame(sheet, QMargins(0, 8, 0, 0));
    // A child widget does not fill its background by default; without this the Window colour set
    // below would not be painted.
    frame->setAutoFillBackground(true);
    QPalette palette = frame->palette();
    // Read after the theme was applied above, so the colour belongs to the page's light or dark
    // mode.
    palette.setColor(QPalette::Window, AppColors::of(page.canvas).surface);
    frame->setPalette(palette);
    column->addWidget(frame);
    // Four turns of flush and then 400 ms, 1600 ms in total. Flushing first lets a provider's
    // result reach the widgets before time moves on, and repeating it picks up work that an
    // earlier turn started.
    for (int turn = 0; turn < 4; ++turn) {
        rig.container.flush();
        page.advance(std::chrono::milliseconds(400));
    }
}

} // namespace

KORVELLA_GALLERY_PAGE(version_history_sheet, QSize(480, 460), [](gallery::Page& page) {
    // Newest first, with a title too long for one line, an empty title, three change sources and
    // ages from five minutes to forty days.
    auto& rig = galleryVersionsRig({
        galleryVersion("v4", 4, "Launch plan", "user", 5),
        galleryVersion("v3", 3, "Launch plan with a much longer working title that wraps onto a second line", "ai",
                       3 * 60),
        galleryVersion("v2", 2, "", "sync", 2 * 24 * 60),
        galleryVersion("v1", 1, "Plan", "user", 40 * 24 * 60),
    });
    showGallerySheet(page, new VersionHistorySheet(rig.container, VersionEntityType::note, QStringLiteral("n1"), {}),
                     rig);
});

KORVELLA_GALLERY_PAGE(version_history_empty, QSize(480, 360), [](gallery::Page& page) {
    auto& rig = galleryVersionsRig({});
    showGallerySheet(page, new VersionHistorySheet(rig.container, VersionEntityType::task, QStringLiteral("t1"), {}),
                     rig);
});

KORVELLA_GALLERY_PAGE(version_preview_note, QSize(480, 620), [](gallery::Page& page) {
    // Against the current text, the first paragraph is equal, the second differs in its first
    // word, and the third exists in the version alone.
    const QString then = galleryDocument({"Kick-off on Monday.", "Ten teams in the beta.", "Ask Maya about dates."});
    const QString now = galleryDocument({"Kick-off on Monday.", "Twenty teams in the beta."});
    VersionPreviewData preview;
    preview.noteDetail = NoteVersionDetail::fromJson(Json{{"id", "v2"},
                                                          {"version", 2},
                                                          {"title", "Launch notes"},
                                                          {"content_delta", then.toStdString()},
                                                          {"change_source", "user"},
                                                          {"created_at", "2026-03-09T11:00:00Z"}});
    preview.content = parseVersionContent(then);
    // The current document and title come first, the version's second; swapping them would turn
    // additions into removals. The titles differ too, "Launch" against "Launch notes".
    preview.diff = computeVersionDiff(now, QStringLiteral("Launch"), then, QStringLiteral("Launch notes"));
    auto& rig = galleryVersionsRig({}, preview);
    showGallerySheet(page,
                     new VersionPreviewSheet(rig.container, VersionEntityType::note, QStringLiteral("n1"),
                                             galleryVersion("v2", 2, "Launch notes", "user", 60), {}),
                     rig);
});

KORVELLA_GALLERY_PAGE(version_preview_task, QSize(480, 560), [](gallery::Page& page) {
    const QString description = galleryDocument({"Draft the outline.", "Send it to the team."});
    VersionPreviewData preview;
    preview.taskDetail = TaskVersionDetail::fromJson(Json{{"id", "v3"},
                                                          {"version", 3},
                                                          {"title", "Write the launch post"},
                                                          {"description_delta", description.toStdString()},
                                                          {"priority", "high"},
                                                          {"due_date", "2026-03-12T15:00:00Z"},
                                                          {"deadline", "2026-03-14T00:00:00Z"},
                                                          {"change_source", "ai"},
                                                          {"created_at", "2026-03-06T09:00:00Z"}});
    // Only the description is parsed here; preview.diff keeps its default, so this page shows the
    // task's fields and content without a comparison.
    preview.content = parseVersionContent(description);
    auto& rig = galleryVersionsRig({}, preview);
    showGallerySheet(page,
                     new VersionPreviewSheet(rig.container, VersionEntityType::task, QStringLiteral("t1"),
                                             galleryVersion("v3", 3, "Write the launch post", "ai", 3 * 24 * 60), {}),
                     rig);
});
