/*
 * Covers how stored version content is sorted into one of four outcomes: a document, an older
 * operation list, an error text, or nothing at all. The first test builds documents of an exact
 * length around the size limit. The second runs a table of contents through the same call and
 * checks the three result fields, plus the log line that goes with an unreadable text.
 */
#include "features/versions/version_preview_load.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace korvella;

namespace {

// A block document of exactly `size` UTF-16 code units: one paragraph padded to fit.
QString documentOfSize(qsizetype size) {
    // The padding fills whatever the fixed head and tail leave, so `size` has to be at least their
    // combined length; below that the pad count goes negative and the result comes out longer than
    // asked.
    const QString head =
        QStringLiteral(R"({"document":{"type":"page","children":[{"type":"paragraph","data":{"delta":[{"insert":")");
    const QString tail = QStringLiteral(R"("}]}}]}})");
    return head + QString(size - head.size() - tail.size(), QLatin1Char('a')) + tail;
}

TEST(ParseVersionContent, MeasuresBeforeDecoding) {
    const QString atLimit = documentOfSize(kVersionPreviewContentLimit);
    ASSERT_EQ(atLimit.size(), 500000);
    const ParsedVersionContent accepted = parseVersionContent(atLimit);
    EXPECT_FALSE(accepted.error);
    EXPECT_TRUE(accepted.document);

    // One unit over the limit but still a well-formed document, so length alone can be the reason
    // for the refusal.
    const ParsedVersionContent refused = parseVersionContent(documentOfSize(kVersionPreviewContentLimit + 1));
    EXPECT_EQ(refused.error, QStringLiteral("Version content too large to preview"));
    EXPECT_FALSE(refused.document);
    // Too large is refused whatever it holds: not even read as JSON.
    EXPECT_EQ(parseVersionContent(QString(500001, QLatin1Char('{'))).error,
              QStringLiteral("Version content too large to preview"));
}

TEST(ParseVersionContent, SortsEveryKindOfStoredContent) {
    struct Case {
        const char* name;
        std::optional<QString> content;
        bool document;
        bool legacy;
        std::optional<QString> error;
    };
    const QString unreadable = QStringLiteral("Content could not be loaded");
    const Case cases[] = {
        {"absent", std::nullopt, false, false, std::nullopt},
        {"empty", QString(), false, false, std::nullopt},
        {"document", QStringLiteral(R"({"document":{"type":"page","children":[]}})"), true, false, std::nullopt},
        {"older delta list", QStringLiteral(R"([{"insert":"Hello\n"}])"), false, true, std::nullopt},
        {"another JSON value", QStringLiteral("42"), false, false, std::nullopt},
        {"plain text", QStringLiteral("just words"), false, false, unreadable},
        {"an object the editor cannot read", QStringLiteral(R"({"document":{"type":"page","children":7}})"), false,
         false, unreadable},
    };
    for (const Case& c : cases) {
        // A fresh capture per case, so a line logged by an earlier case cannot satisfy this one.
        test::ScopedLogCapture log;
        const ParsedVersionContent parsed = parseVersionContent(c.content);
        EXPECT_EQ(parsed.document.has_value(), c.document) << c.name;
        EXPECT_EQ(parsed.legacyOperations.has_value(), c.legacy) << c.name;
        EXPECT_EQ(parsed.error, c.error) << c.name;
        if (c.error) {
            EXPECT_TRUE(log.containsPart(QStringLiteral("VersionPreview: content delta parse failed: "))) << c.name;
        }
    }
}

} // namespace
