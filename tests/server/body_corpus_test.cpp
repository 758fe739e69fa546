#include "http_util.h"
#include "server_body_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace korvella::server::testing {
namespace {

// Every seed of the body reader's fuzz corpus keeps the reader's promises (an abort fails the run).
TEST(BodyCorpus, EverySeedReadsOrIsRefusedWithinTheLimits) {
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVELLA_SERVER_BODY_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::checkServerBody(text);
        ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seeds in " << KORVELLA_SERVER_BODY_CORPUS;
}

// The catch-all answer names no internal detail, in its body or its headers, and gives an id the log holds.
TEST(InternalError, AnswersAPlain500WithARequestId) {
    httplib::Request req;
    req.method = "POST";
    req.path = "/tasks";
    httplib::Response res;
    res.set_header("EXCEPTION_WHAT", "leaked");
    sendInternalError(req, res, "sqlite: disk I/O error at /home/user/secret.db");
    EXPECT_EQ(res.status, 500);
    const Json body = Json::parse(res.body);
    EXPECT_EQ(body["message"], "Internal server error");
    EXPECT_EQ(body["request_id"].get<std::string>().size(), 16u);
    EXPECT_EQ(res.body.find("secret"), std::string::npos);
    EXPECT_FALSE(res.has_header("EXCEPTION_WHAT"));
}

} // namespace
} // namespace korvella::server::testing
