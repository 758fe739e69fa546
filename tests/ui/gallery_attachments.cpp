// Gallery pages of the attachments section: its states, rows of each kind (a picture with its thumbnail), a
// section that only opens files, the row menu, the delete question and the sheet.
#include "core/network/network_image_cache.h"
#include "features/attachments/attachment_row.h"
#include "features/attachments/attachments_section.h"
#include "features/attachments/attachments_sheet.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/utils/network_image.h"
#include "support/fake_attachment_repository.h"
#include "support/shell_fakes.h"
#include "ui/gallery.h"

#include <QPainter>
#include <QVBoxLayout>

using namespace korvella;

namespace {

// Shows the attachments section against a fake repository, with one rig per section so that
// loading, failing and filled lists can stand side by side. A rig sets up its repository first and
// then a container that reads from it; the page builds its section on that container and settles
// both together. Menus, the delete question and the sheet are opened by calling the widgets
// directly, after which the page's time is moved on. All rigs use this one entity key, since the
// rig files its list under it and the section asks for it by the same type and id.
const AttachmentEntityKey kGalleryTask{QStringLiteral("task"), QStringLiteral("t1")};

// A fixed picture for the thumbnail: a sky, a hill and a sun.
QImage attachmentsGalleryPicture() {
    // A new QImage holds undefined pixels, so the sky has to be filled over the whole rectangle
    // before anything else is drawn.
    QImage image(160, 120, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 120);
    sky.setColorAt(0, QColor(0x7F, 0xB2, 0xD9));
    sky.setColorAt(1, QColor(0xE8, 0xD9, 0xB5));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF2, 0xB1, 0x4C));
    p.drawEllipse(QPointF(110, 40), 16, 16);
    p.setBrush(QColor(0x5E, 0x7D, 0x4A));
    // Reaches well past the picture: it spans x from -40 to 200 and y from 70 to 190, so the 160
    // by 120 image cuts it to a broad hilltop. The sun ends at 40 + 16 = 56, above the hill's top
    // at 70.
    p.drawEllipse(QRectF(-40, 70, 240, 120));
    return image;
}

// A coroutine because the image provider expects a task. It never suspends on anything, so the
// picture is drawn and returned without network or disk.
QCoro::Task<LoadedImage> attachmentsGalleryThumbnail() {
    co_return LoadedImage{attachmentsGalleryPicture()};
}

// Chosen for variety: a picture, a name too long for one line of the page, an office file, an
// archive and a name without an extension. The last numbers lie around powers of 1024 as well: 512
// is below 1024, 1048575 is one short of 1024 * 1024, and 1610612736 is exactly 1.5 * 1024 * 1024
// * 1024.
QList<Attachment> attachmentsGalleryFiles() {
    return {
        test::attachmentFixture(QStringLiteral("p1"), QStringLiteral("Site visit.jpg"), QStringLiteral("image/jpeg"),
                                2411724, 1600),
        test::attachmentFixture(QStringLiteral("a1"),
                                QStringLiteral("Quarterly report for the board with the revised figures and the "
                                               "appendix on hiring.pdf"),
                                QStringLiteral("application/pdf"), 1048575),
        test::attachmentFixture(
            QStringLiteral("a2"), QStringLiteral("Minutes.docx"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"), 48230),
        test::attachmentFixture(QStringLiteral("a3"), QStringLiteral("Photos.zip"), QStringLiteral("application/zip"),
                                1610612736),
        test::attachmentFixture(QStringLiteral("a4"), QStringLiteral("README"), QStringLiteral("text/plain"), 512),
    };
}

// One container per section shown: its list held, failing or served from memory.
struct GalleryAttachmentsRig {
    enum class List { held, failing, served };
    // The list is stored in each case, and the mode then decides whether it comes out: held sets
    // the flag that keeps lists back, failing sets an error with status 500, and served touches
    // neither. All of this is done before the container exists, so its first read already meets
    // the chosen behaviour.
    GalleryAttachmentsRig(List list, QList<Attachment> attachments) {
        repository->lists[kGalleryTask] = std::move(attachments);
        repository->holdLists = list == List::held;
        if (list == List::failing)
            repository->listFailure = ApiError(QStringLiteral("Server error"), 500);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(repository)),
            authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
            networkImageProvider.overrideWith(
                [](Ref&, const NetworkImageRequest&) { return attachmentsGalleryThumbnail(); }),
        });
    }
    // Declared before the container on purpose of order: members are destroyed in reverse, so the
    // container goes first, while the repository it reads from is still there.
    std::shared_ptr<test::FakeAttachmentRepository> repository = std::make_shared<test::FakeAttachmentRepository>();
    std::unique_ptr<ProviderContainer> container;
};

GalleryAttachmentsRig& attachmentsGalleryRig(GalleryAttachmentsRig::List list, QList<Attachment> attachments = {}) {
    // Kept for the run: a page's views are destroyed with its window, after the builder returns.
    static std::vector<std::unique_ptr<GalleryAttachmentsRig>> kept;
    // The vector holds pointers, so when it grows the rigs themselves stay where they are.
    // attachments_states relies on this, as it keeps four references while adding rigs.
    kept.push_back(std::make_unique<GalleryAttachmentsRig>(list, std::move(attachments)));
    return *kept.back();
}

// Takes the rig rather than looking up the page's scope, which is what lets sections with
// different containers share one canvas.
AttachmentsSection* attachmentsGallerySection(gallery::Page& page, QVBoxLayout* column, GalleryAttachmentsRig& rig,
                                              bool editable) {
    auto* section =
        new AttachmentsSection(*rig.container, kGalleryTask.entityType, kGalleryTask.entityId, editable, page.canvas);
    column->addWidget(section);
    return section;
}

QVBoxLayout* attachmentsGalleryColumn(gallery::Page& page) {
    // Installs itself as the canvas's layout. A widget holds one layout, so call this once per
    // page and pass the result on.
    auto* column = new QVBoxLayout(page.canvas);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(28);
    return column;
}

// Flushes all the rigs in each turn before time moves, so the sections advance in step. Four turns
// of 50 ms make 200 ms, and the repetition lets a list that arrives in one turn lead to row and
// thumbnail work in the next.
void settleAttachmentsGallery(gallery::Page& page, std::initializer_list<GalleryAttachmentsRig*> rigs) {
    for (int turn = 0; turn < 4; ++turn) {
        for (GalleryAttachmentsRig* rig : rigs)
            rig->container->flush();
        page.advance(std::chrono::milliseconds(50));
    }
}

void showAttachmentRows(gallery::Page& page, bool editable) {
    auto& rig = attachmentsGalleryRig(GalleryAttachmentsRig::List::served, attachmentsGalleryFiles());
    // Widgets that look up their container through the widget tree find this one. The page with
    // four rigs sets no scope, as it has no single container to name.
    setProviderScope(page.canvas, *rig.container);
    auto* column = attachmentsGalleryColumn(page);
    attachmentsGallerySection(page, column, rig, editable);
    column->addStretch(1);
    settleAttachmentsGallery(page, {&rig});
}

// Gives null when no row has been built, which is why both callers test it. Call it after
// settling, because rows appear once the list has been served.
AttachmentRow* firstAttachmentRow(gallery::Page& page) {
    return page.canvas->findChild<AttachmentRow*>();
}

} // namespace

KORVELLA_GALLERY_PAGE(attachments_states, QSize(600, 420), [](gallery::Page& page) {
    auto& loading = attachmentsGalleryRig(GalleryAttachmentsRig::List::held);
    auto& failing = attachmentsGalleryRig(GalleryAttachmentsRig::List::failing);
    // Served with the default empty list, so this and the next section both show the empty state,
    // one editable and one not.
    auto& empty = attachmentsGalleryRig(GalleryAttachmentsRig::List::served);
    auto& emptyReadOnly = attachmentsGalleryRig(GalleryAttachmentsRig::List::served);
    auto* column = attachmentsGalleryColumn(page);
    attachmentsGallerySection(page, column, loading, true);
    attachmentsGallerySection(page, column, failing, true);
    attachmentsGallerySection(page, column, empty, true);
    attachmentsGallerySection(page, column, emptyReadOnly, false);
    column->addStretch(1);
    settleAttachmentsGallery(page, {&loading, &failing, &empty, &emptyReadOnly});
});

KORVELLA_GALLERY_PAGE(attachments_rows, QSize(600, 480), [](gallery::Page& page) { showAttachmentRows(page, true); });

KORVELLA_GALLERY_PAGE(attachments_rows_read_only, QSize(600, 480),
                      [](gallery::Page& page) { showAttachmentRows(page, false); });

KORVELLA_GALLERY_PAGE(attachments_row_menu, QSize(600, 480), [](gallery::Page& page) {
    showAttachmentRows(page, true);
    if (AttachmentRow* row = firstAttachmentRow(page))
        row->openMenu();
    // Extra time after opening, so that the menu is pictured in place and not part way through
    // appearing.
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(attachments_delete_question, QSize(600, 480), [](gallery::Page& page) {
    showAttachmentRows(page, true);
    if (AttachmentRow* row = firstAttachmentRow(page))
        row->confirmDelete();
    page.advance(std::chrono::milliseconds(300));
});

KORVELLA_GALLERY_PAGE(attachments_sheet, QSize(600, 760), [](gallery::Page& page) {
    auto& rig = attachmentsGalleryRig(GalleryAttachmentsRig::List::served, attachmentsGalleryFiles());
    setProviderScope(page.canvas, *rig.container);
    // No section is placed on the canvas here; the sheet makes its own content from the container.
    // The settle below brings in its list, and the further 400 ms let it finish opening.
    openAttachmentsSheet(*rig.container, page.canvas, kGalleryTask.entityType, kGalleryTask.entityId);
    settleAttachmentsGallery(page, {&rig});
    page.advance(std::chrono::milliseconds(400));
});
