// A tag's page: its title from the tag list or the loaded contents, the four groups in their order, the empty and
// the error view with "Retry", and rows that open their items.
#include "core/network/api_client.h"
#include "core/state/provider_container.h"
#include "data/repositories/search_repository.h"
#include "features/tags/tag_contents_screen.h"
#include "features/tags/tag_providers.h"
#include "support/fake_transport.h"
#include "support/next_turn.h"
#include "support/pending_result.h"
#include "support/qt_printers.h"
#include "support/shell_fakes.h"
#include "support/tag_fixtures.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::FakeTagRepository;
using test::FakeTransport;
using test::makeTag;

// Builds one group of the answer: id "a" becomes the name "Item a". Without subtitles the key is
// left out altogether.
Json tagContentItems(std::initializer_list<const char*> ids, bool subtitles = false) {
    Json items = Json::array();
    for (const char* id : ids) {
        Json item{{"id", id}, {"name", std::string("Item ") + id}};
        if (subtitles)
            item["subtitle"] = "Due today";
        items.push_back(std::move(item));
    }
    return items;
}

// The page over the real search repository, its answers scripted; the tag list from a fake.
struct TagPageRig {
    TagPageRig() {
        // The handler captures this, so a rig has to stay where it was constructed.
        transport->setHandler([this](const HttpRequest& request) { return serve(request); });
    }

    // Takes the request by value: the coroutine can suspend, and its frame then owns the copy
    // instead of referring to the caller's.
    QCoro::Task<HttpResponse> serve(HttpRequest request) {
        // Recorded before the hold and the failure, so held and failed requests count as well.
        paths << request.pathPart();
        // failWith and answer are read only after the wait, so a test can still change them while
        // the request is held.
        if (hold)
            co_await held.wait();
        if (failWith)
            co_return FakeTransport::answer(*failWith, Json{{"message", "The server is busy"}});
        co_return FakeTransport::answer(200, answer);
    }

    // The window owns the page as its parent, so the returned pointer is valid for as long as the
    // rig. Flags such as hold must be set before this call, because it settles the first load.
    TagContentsScreen* open(const QString& tagId) {
        auto* page = new TagContentsScreen(container, &navigator, tagId, window.get());
        window->resize(800, 700);
        page->resize(800, 700);
        window->show();
        settle();
        return page;
    }

    // One round can trigger work for the next: a flushed provider starts a request, whose answer
    // changes a provider again. The number of rounds is fixed, so a held answer stays pending
    // instead of blocking.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            container.flush();
            QCoreApplication::processEvents();
            test::nextTurn();
        }
    }

    // By default the tag has a name but no groups, which is the empty page.
    Json answer = Json{{"tag_id", "t1"}, {"tag_name", "Loaded name"}};
    std::optional<int> failWith;
    bool hold = false;
    test::PendingResult<void> held;
    QStringList paths;
    // The order of these members matters: client uses transport, and container uses client and
    // tags.
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<ApiClient> client =
        std::make_shared<ApiClient>(ClientOptions{QStringLiteral("http://127.0.0.1:1")}, transport);
    std::shared_ptr<FakeTagRepository> tags = std::make_shared<FakeTagRepository>();
    ProviderContainer container{searchRepositoryProvider.overrideWithValue(std::make_shared<SearchRepository>(client)),
                                tagRepositoryProvider.overrideWithValue(tags)};
    test::RecordingNavigator navigator;
    // Declared last, so the window and the page in it are destroyed before the container and
    // navigator that the page was given.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

// Joins title and count, as in "Tasks 2", so one comparison checks order, presence and counts.
QStringList headerTitles(const TagContentsScreen* page) {
    QStringList out;
    for (const TagContentGroupHeader* header : page->groupHeaders())
        out << header->title() + QStringLiteral(" ") + QString::number(header->count());
    return out;
}

// The title has three sources: the tag list, then the loaded contents, then the word "Tag".
// Holding the two loads separately shows each step; the chip needs the tag list.
TEST(TagContentsPage, WhileBothLoadTheTitleIsTagThenTheContentsNameWithoutAChip) {
    TagPageRig rig;
    rig.hold = true;
    rig.tags->holdLoad = true;
    TagContentsScreen* page = rig.open(QStringLiteral("t1"));
    EXPECT_EQ(page->state(), TagContentsScreen::State::loading);
    EXPECT_EQ(page->title(), QStringLiteral("#Tag"));
    EXPECT_EQ(page->headerChip(), nullptr);

    // Filled in while the request is held; serve() picks it up once held resolves.
    rig.answer["tasks"] = tagContentItems({"a", "b"});
    rig.held.resolve();
    rig.settle();
    EXPECT_EQ(page->state(), TagContentsScreen::State::data);
    EXPECT_EQ(page->title(), QStringLiteral("#Loaded name")) << "the tag is not in the tag list (yet)";
    EXPECT_EQ(page->headerChip(), nullptr);

    // The tag list arrives: its name and chip take over.
    rig.tags->tags = {makeTag("t1", "Work", "#3B82F6")};
    rig.tags->held.resolve();
    rig.settle();
    EXPECT_EQ(page->title(), QStringLiteral("#Work"));
    ASSERT_NE(page->headerChip(), nullptr);
    EXPECT_EQ(page->headerChip()->tag().name(), QStringLiteral("Work"));
}

TEST(TagContentsPage, GroupsShowInTheirOrderOnlyWhenTheyHoldItemsAndRowsOpenTheirItems) {
    TagPageRig rig;
    // The groups are filled in another order than the page shows them, and the empty notes array
    // must give no header.
    rig.answer["organizations"] = tagContentItems({"o1"});
    rig.answer["people"] = tagContentItems({"p1"});
    rig.answer["tasks"] = tagContentItems({"t1", "t2"}, true);
    rig.answer["notes"] = Json::array();
    TagContentsScreen* page = rig.open(QStringLiteral("t1"));
    EXPECT_EQ(headerTitles(page), (QStringList{"Tasks 2", "People 1", "Organizations 1"}));
    // Two tasks, one person and one organization.
    ASSERT_EQ(page->rows().size(), 4);

    for (TagContentRow* row : page->rows())
        QTest::mouseClick(row, Qt::LeftButton);
    rig.settle();
    // Sorted, so the check is about where the rows lead and not about the order of the clicks.
    rig.navigator.went.sort();
    EXPECT_EQ(rig.navigator.went,
              (QStringList{"push /organizations/o1", "push /people/p1", "push /tasks/t1", "push /tasks/t2"}));
    // A single path shows that opening items does not load the contents again.
    EXPECT_EQ(rig.paths, QStringList{"/search/tag-contents/t1"});
}

TEST(TagContentsPage, ATagWithNothingShowsTheEmptyView) {
    TagPageRig rig;
    TagContentsScreen* page = rig.open(QStringLiteral("t1"));
    EXPECT_EQ(page->state(), TagContentsScreen::State::empty);
    EXPECT_TRUE(page->groupHeaders().isEmpty());
    EXPECT_NE(page->findChild<QWidget*>(QStringLiteral("tagContentsEmpty")), nullptr);
}

TEST(TagContentsPage, AFailedLoadShowsItsTextAndRetryLoadsAgain) {
    TagPageRig rig;
    rig.failWith = 500;
    TagContentsScreen* page = rig.open(QStringLiteral("t1"));
    ASSERT_EQ(page->state(), TagContentsScreen::State::error);
    // The first text is fixed; of the second, the detail, only its presence is checked.
    ASSERT_EQ(page->errorTexts().size(), 2);
    EXPECT_EQ(page->errorTexts().at(0), QStringLiteral("Could not load tag"));
    EXPECT_FALSE(page->errorTexts().at(1).isEmpty());
    // Neither the tag list nor the failed contents give a name here, so the title falls back to
    // the word.
    EXPECT_EQ(page->title(), QStringLiteral("#Tag")) << "the header still shows what it can";

    // Cleared before the click, since the retry runs through the same serve().
    rig.failWith.reset();
    rig.answer["notes"] = tagContentItems({"n1"});
    auto* retry = page->findChild<QPushButton*>(QStringLiteral("tagContentsRetry"));
    ASSERT_NE(retry, nullptr);
    retry->click();
    rig.settle();
    EXPECT_EQ(page->state(), TagContentsScreen::State::data);
    EXPECT_EQ(headerTitles(page), QStringList{"Notes 1"});
    // The failed load and the retry each made one request.
    EXPECT_EQ(rig.paths.size(), 2);
}

TEST(TagContentsPage, TheChipReadsSixOrEightDigitsAndFallsBackOtherwise) {
    // With eight digits the alpha comes first: "#803B82F6" is alpha 0x80 over the colour 3B82F6.
    // Missing text, digits that are not hexadecimal and the three-digit form all give no colour.
    const struct {
        std::optional<QString> text;
        std::optional<QColor> color;
    } cases[] = {
        {QStringLiteral("#3B82F6"), QColor(0x3B, 0x82, 0xF6)},
        {QStringLiteral("#803B82F6"), QColor(0x3B, 0x82, 0xF6, 0x80)},
        {std::nullopt, std::nullopt},
        {QStringLiteral("#GGGGGG"), std::nullopt},
        {QStringLiteral("#ABC"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tagContentsChipColor(c.text), c.color) << c.text.value_or(QStringLiteral("(none)")).toStdString();
}

} // namespace
} // namespace korvella
