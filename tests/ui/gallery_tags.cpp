// Gallery pages of the tag pickers: the tag sheet with its list and its create form, the selector popover, the
// "Add tag" list a text field shows after "#", and the quick-add tags chip; and a tag's page in its states.
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "data/repositories/search_repository.h"
#include "features/tags/add_tag_picker.h"
#include "features/tags/quick_add_tags_chip.h"
#include "features/tags/tag_contents_screen.h"
#include "features/tags/tag_create_form.h"
#include "features/tags/tag_picker_sheet.h"
#include "features/tags/tag_providers.h"
#include "features/tags/tag_selector_popover.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/search/search_field.h"
#include "support/tag_overrides.h"
#include "ui/gallery.h"

#include <QBoxLayout>
#include <QLineEdit>

using namespace korvella;

namespace {

// Builds a tag from literals. The name goes through fromUtf8 because one sample name holds a long
// dash, which fromLatin1 would turn into wrong characters; id and colour are plain ASCII. Pass
// null as the colour for a tag without one.
Tag tag(const char* id, const char* name, const char* color) {
    Tag::Fields f;
    f.id = QString::fromLatin1(id);
    f.name = QString::fromUtf8(name);
    // With a null colour the field keeps its default, so "Home" shows how the pickers draw a tag
    // that has no colour.
    if (color)
        f.color = QString::fromLatin1(color);
    // Fixed dates keep the tags the same from run to run.
    f.createdAt = DateTime::utc(2026, 1, 1);
    f.updatedAt = DateTime::utc(2026, 1, 1);
    return Tag(std::move(f));
}

// The ids "a" to "g" are what the pages below pass as selections, so renaming one changes what
// those pages show as chosen. "b" has no colour and "e" has a name long enough to test how the
// widgets fit it.
QList<Tag> sampleTags() {
    return {tag("a", "Work", "#3B82F6"),
            tag("b", "Home", nullptr),
            tag("c", "Errands", "#10B981"),
            tag("d", "Reading list", "#8B5CF6"),
            tag("e", "Someday, maybe — one day when the garden is done", "#F59E0B"),
            tag("f", "Health", "#EF4444"),
            tag("g", "Family", "#EC4899")};
}

// A container that lives for the gallery run, serving the sample tags.
ProviderContainer& tagsContainer() {
    // Built on the first call and then shared by the picker pages, so a change one page makes
    // through it is there for the next. The widgets are handed this container, so it has to
    // outlive them.
    static ProviderContainer container{test::tagsFrom(sampleTags())};
    return container;
}

} // namespace

KORVELLA_GALLERY_PAGE(tag_picker_sheet, QSize(560, 720), [](gallery::Page& page) {
    // "gone" is not among the sample tags, so the selection holds two known ids and one that no
    // tag answers to.
    showTagPickerSheet(page.canvas, tagsContainer(), TagPickerVariant::note, {"a", "e", "gone"}, {});
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(tag_picker_sheet_form, QSize(560, 820), [](gallery::Page& page) {
    showTagPickerSheet(page.canvas, tagsContainer(), TagPickerVariant::quickAdd, {"c"}, {});
    // The sheet opened above must still be the top overlay here: the cast gives null for content
    // of another type, and the lines below use the result directly.
    auto* sheet = qobject_cast<TagPickerSheet*>(OverlayHost::of(page.canvas)->topOverlay()->content());
    sheet->dragTo(0.9);
    // The query and the field's text are set separately, to the same word, so that the list and
    // the field agree in the picture. Among the sample names "er" occurs, ignoring case, just in
    // "Errands".
    sheet->body()->setQuery(QStringLiteral("er"));
    sheet->body()->searchField()->input()->setText(QStringLiteral("er"));
    // The create row is tapped before createForm() is used; the name and the swatch are then set
    // on that form.
    sheet->body()->tapCreateRow();
    sheet->body()->createForm()->setName(QStringLiteral("Errands for the weekend"));
    sheet->body()->createForm()->chooseSwatch(3);
    page.advance(std::chrono::milliseconds(400));
});

KORVELLA_GALLERY_PAGE(tag_selector_popover, QSize(720, 520), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(24, 24, 24, 24);
    // Three of the seven tags are selected here, while the second popover has one selected and a
    // query, "zzz", that occurs in no sample name.
    auto* plain = new TagSelectorPopover(tagsContainer(), {"a", "c", "e"}, {}, page.canvas);
    auto* empty = new TagSelectorPopover(tagsContainer(), {"b"}, {}, page.canvas);
    empty->body()->setQuery(QStringLiteral("zzz"));
    empty->body()->searchField()->input()->setText(QStringLiteral("zzz"));
    // Top alignment lets the popovers keep their own heights; without it the row would stretch
    // them to the full height of the canvas.
    row->addWidget(plain, 0, Qt::AlignTop);
    row->addWidget(empty, 0, Qt::AlignTop);
    row->addStretch(1);
});

KORVELLA_GALLERY_PAGE(tag_selector_popover_form, QSize(360, 520), [](gallery::Page& page) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 24, 24, 24);
    auto* popover = new TagSelectorPopover(tagsContainer(), {"a"}, {}, page.canvas);
    // Same order as on the sheet's form page: the tap on the create row first, then the form's
    // name and swatch.
    popover->body()->tapCreateRow();
    popover->body()->createForm()->setName(QStringLiteral("Garden"));
    popover->body()->createForm()->chooseSwatch(2);
    column->addWidget(popover, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addStretch(1);
});

KORVELLA_GALLERY_PAGE(add_tag_picker, QSize(640, 380), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    // The first picker and the page share this controller, which lets the page send it a key step
    // from outside.
    auto keys = std::make_shared<PopupKeyController>();
    auto* all = new AddTagPicker(tagsContainer(), QString(), {}, {}, keys, page.canvas);
    // The step is sent after the picker has received the controller, so it reaches a list that is
    // already built.
    keys->next();
    // Among the sample names "re" occurs, ignoring case, just in "Reading list", so this is the
    // narrowed list.
    auto* typed = new AddTagPicker(tagsContainer(), QStringLiteral("re"), {}, {},
                                   std::make_shared<PopupKeyController>(), page.canvas);
    auto createKeys = std::make_shared<PopupKeyController>();
    // No sample name contains "plants", so this picker has no existing tag to offer.
    auto* none = new AddTagPicker(tagsContainer(), QStringLiteral("plants"), {}, {}, createKeys, page.canvas);
    row->addWidget(all, 0, Qt::AlignTop);
    row->addWidget(typed, 0, Qt::AlignTop);
    row->addWidget(none, 0, Qt::AlignTop);
});

KORVELLA_GALLERY_PAGE(quick_add_tags_chip, QSize(360, 120), [](gallery::Page& page) {
    auto* row = new QHBoxLayout(page.canvas);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    // Four chips for four selections: none, one tag, three tags beginning with the long name, and
    // a pair whose first tag has no colour.
    row->addWidget(new QuickAddTagsChip(tagsContainer(), {}, {}, page.canvas));
    row->addWidget(new QuickAddTagsChip(tagsContainer(), {"c"}, {}, page.canvas));
    row->addWidget(new QuickAddTagsChip(tagsContainer(), {"e", "a", "b"}, {}, page.canvas));
    row->addWidget(new QuickAddTagsChip(tagsContainer(), {"b", "f"}, {}, page.canvas));
    row->addStretch(1);
});

namespace {

// Tag contents without a server: the sample page for "a", nothing for "b", a failure for any other tag.
class GalleryTagContents final : public SearchRepository {
public:
    // The base is built with null because getTagContents below answers from data written here.
    GalleryTagContents()
        : SearchRepository(nullptr) {}
    // The co_return makes this a coroutine, so the ApiError thrown for an unknown tag is kept in
    // the task and reaches the caller when it awaits the result. The id is taken by value, so the
    // coroutine holds its own copy.
    QCoro::Task<TagContents> getTagContents(QString tagId) override {
        if (tagId != QLatin1String("a") && tagId != QLatin1String("b"))
            throw ApiError(QStringLiteral("The server could not be reached."), std::nullopt, std::nullopt, std::nullopt,
                           false, true);
        Json contents{{"tag_id", tagId.toStdString()}, {"tag_name", "Work"}};
        // For "b" the three lists are left out of the JSON altogether, which is how the empty page
        // gets its contents.
        if (tagId == QLatin1String("a")) {
            // The entries cover three kinds of subtitle: a text, a missing key ("t2") and an empty
            // string ("n1").
            contents["tasks"] =
                Json::array({{{"id", "t1"}, {"name", "Send the quarterly report"}, {"subtitle", "Due today"}},
                             {{"id", "t2"}, {"name", "Book the venue"}}});
            contents["notes"] = Json::array({{{"id", "n1"}, {"name", "Meeting notes, March"}, {"subtitle", ""}}});
            contents["people"] = Json::array({{{"id", "p1"}, {"name", "Ada Byron"}, {"subtitle", "Acme Ltd."}}});
        }
        co_return TagContents::fromJson(contents);
    }
};

// A container of its own, because the tag's page also needs the search repository replaced; the
// pickers' container overrides just the tags.
ProviderContainer& tagPageContainer() {
    static ProviderContainer container{test::tagsFrom(sampleTags()), searchRepositoryProvider.overrideWithValue(
                                                                         std::static_pointer_cast<SearchRepository>(
                                                                             std::make_shared<GalleryTagContents>()))};
    return container;
}

// The tag id picks the state of the page, through the repository above. The advance comes after
// the screen is built, giving it time to load and settle.
void showTagPage(gallery::Page& page, const char* tagId) {
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new TagContentsScreen(tagPageContainer(), nullptr, QString::fromLatin1(tagId), page.canvas));
    page.advance(std::chrono::milliseconds(400));
}

} // namespace

KORVELLA_GALLERY_PAGE(tag_contents_page, QSize(820, 640), [](gallery::Page& page) { showTagPage(page, "a"); });

KORVELLA_GALLERY_PAGE(tag_contents_empty, QSize(820, 520), [](gallery::Page& page) { showTagPage(page, "b"); });

// "x" is neither "a" nor "b", so the repository throws and the screen has a failure to show.
KORVELLA_GALLERY_PAGE(tag_contents_error, QSize(820, 520), [](gallery::Page& page) { showTagPage(page, "x"); });
