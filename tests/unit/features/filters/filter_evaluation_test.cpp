#include "core/json/json.h"
#include "features/filters/filter_evaluation.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace korvella {
namespace {

// The shared table of filter cases: fixtures of tasks, notes, tag entries and archived projects, and cases of
// (fixture, now, zone, criteria) with the ids each family keeps.
const Json& filterCasesTable() {
    static const Json table = [] {
        const QString name = QStringLiteral(KORVELLA_FILTER_CASES);
        QStringList candidates{name, QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name};
        for (const QString& path : candidates) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                return Json::parse(file.readAll().toStdString());
        }
        ADD_FAILURE() << "filter_cases.json not found";
        return Json::object();
    }();
    return table;
}

struct FilterCaseRow {
    std::string name;
    Json spec;
};

std::vector<FilterCaseRow> filterCaseRows() {
    std::vector<FilterCaseRow> rows;
    for (const Json& c : filterCasesTable().value("cases", Json::array()))
        rows.push_back({c.at("name").get<std::string>(), c});
    return rows;
}

QStringList filterCaseIds(const Json& list) {
    QStringList ids;
    for (const Json& id : list)
        ids << QString::fromStdString(id.get<std::string>());
    return ids;
}

// A record as the lists hold it; the fixtures leave out the time stamps they do not test.
Json filterCaseRecord(Json record) {
    if (!record.contains("created_at"))
        record["created_at"] = "2026-01-01T00:00:00.000Z";
    if (!record.contains("updated_at"))
        record["updated_at"] = "2026-01-01T00:00:00.000Z";
    return record;
}

FilterCriteria filterCaseCriteria(const Json& spec) {
    Json criteria = spec;
    for (const char* key : {"entity_types", "area_ids", "project_ids", "tag_ids", "priorities"})
        if (!criteria.contains(key))
            criteria[key] = Json::array();
    return FilterCriteria::fromJson(criteria);
}

class FilterCases : public ::testing::TestWithParam<FilterCaseRow> {};

TEST_P(FilterCases, KeepTheListedIdsInOrder) {
    const Json& spec = GetParam().spec;
    const Json& fixture = filterCasesTable().at("fixtures").at(spec.at("fixture").get<std::string>());
    QList<Task> tasks;
    for (const Json& t : fixture.at("tasks"))
        tasks << Task::fromJson(filterCaseRecord(t));
    QList<Note> notes;
    for (const Json& n : fixture.at("notes"))
        notes << Note::fromJson(filterCaseRecord(n));
    EntityTagMap tags;
    for (const auto& [key, ids] : fixture.at("tags").items())
        tags.insert(QString::fromStdString(key), filterCaseIds(ids));
    const QStringList archivedList = filterCaseIds(fixture.at("archived_projects"));
    const QSet<QString> archived(archivedList.begin(), archivedList.end());

    const QTimeZone zone(QByteArray::fromStdString(spec.at("zone").get<std::string>()));
    ASSERT_TRUE(zone.isValid());
    FilterEvaluationInputs inputs;
    inputs.zone = zone;
    inputs.days = FilterDayWindow::at(DateTime::parse(QString::fromStdString(spec.at("now").get<std::string>())), zone);
    inputs.tags = &tags;
    const FilterCriteria criteria = filterCaseCriteria(spec.at("criteria"));

    QStringList keptTasks;
    for (const Task& t : filterTasks(tasks, criteria, inputs))
        keptTasks << t.id();
    EXPECT_EQ(keptTasks, filterCaseIds(spec.at("tasks")));
    if (spec.contains("notes")) {
        QStringList keptNotes;
        for (const Note& n : filterNotes(notes, criteria, archived, &tags))
            keptNotes << n.id();
        EXPECT_EQ(keptNotes, filterCaseIds(spec.at("notes")));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FilterCases, ::testing::ValuesIn(filterCaseRows()), [](const auto& info) {
    std::string name;
    for (char ch : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(FilterTextContains, MatchesInPlaceIgnoringCase) {
    EXPECT_TRUE(filterTextContains(u"Daily STANDUP notes", u"standup"));
    EXPECT_TRUE(filterTextContains(u"Ärger im Büro", u"äRGER"));
    EXPECT_FALSE(filterTextContains(u"", u"a"));
    EXPECT_FALSE(filterTextContains(u"stand up", u"standup"));
    // A partial match restarts; a match may end the text; a needle longer than the text never matches.
    EXPECT_TRUE(filterTextContains(u"rereview", u"REVIEW"));
    EXPECT_TRUE(filterTextContains(u"Plan the Launch", u"launch"));
    EXPECT_FALSE(filterTextContains(u"Laun", u"launch"));
    // Greek and Cyrillic fold like Latin; characters outside the basic plane are matched as pairs.
    EXPECT_TRUE(filterTextContains(u"ΣΧΈΔΙΟ έργου", u"σχέδιο"));
    EXPECT_TRUE(filterTextContains(u"Отчёт за МАРТ", u"март"));
    EXPECT_TRUE(filterTextContains(u"notes \U0001F600 about \U00010400", u"\U00010428"));
    EXPECT_FALSE(filterTextContains(u"\U0001F600", u"\U0001F601"));
}

struct DescribeCase {
    const char* name;
    const char* criteria;
    const char* expected;
};

class DescribeFilterCriteria : public ::testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeFilterCriteria, SummarisesTheSetCriteriaInOrder) {
    EXPECT_EQ(describeFilterCriteria(filterCaseCriteria(Json::parse(GetParam().criteria))),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DescribeFilterCriteria,
    ::testing::Values(
        DescribeCase{"nothingSet", R"({})", "No filters"},
        DescribeCase{"areasStatusText",
                     R"({"area_ids":["a","b"],"completion_status":"all","title_contains":"standup"})",
                     "2 areas, All, \"standup\""},
        DescribeCase{"oneOfEachCount", R"({"area_ids":["a"],"project_ids":["p"],"tag_ids":["g"]})",
                     "1 area, 1 project, 1 tag"},
        DescribeCase{"prioritiesAsStored", R"({"priorities":["high","low"]})", "high, low priority"},
        DescribeCase{"kindsWithAnUnknownOne", R"({"entity_types":["note","task","person","organization","habit"]})",
                     "Notes, Tasks, People, Organizations, Tasks"},
        DescribeCase{"presetRangeCompleted",
                     R"({"due_date_preset":"next_week","completion_status":"completed",
                         "due_date_range":{"start":"2026-03-01T00:00:00Z","end":"2026-03-02T00:00:00Z"}})",
                     "Next Week, custom date range, Completed"},
        DescribeCase{"emptyTextIsLeftOut", R"({"title_contains":"","due_date_preset":"no_date"})", "No Due Date"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvella
