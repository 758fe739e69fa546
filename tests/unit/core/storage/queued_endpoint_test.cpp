#include "core/storage/queued_endpoint.h"

#include <gtest/gtest.h>

namespace korvella {
namespace {

struct EndpointCase {
    const char* endpoint;
    bool serverPath;
};

class QueuedEndpoint : public ::testing::TestWithParam<EndpointCase> {};

// A queued write's address is the base URL followed by its endpoint as text: only a plain path of the server may be
// sent, so nothing stored can steer a replayed write (its body, its key, the user's token) to another host.
TEST_P(QueuedEndpoint, OnlyAPathOfTheServerIsSent) {
    EXPECT_EQ(isServerPath(QString::fromUtf8(GetParam().endpoint)), GetParam().serverPath) << GetParam().endpoint;
}

INSTANTIATE_TEST_SUITE_P(
    Endpoints, QueuedEndpoint,
    ::testing::Values(EndpointCase{"/tasks", true}, EndpointCase{"/tasks/t1?expected_version=2", true},
                      EndpointCase{"/tasks/reorder?area=2", true}, EndpointCase{"/", true},
                      EndpointCase{"/notes/a.b", true}, EndpointCase{"/tasks/a%2Fb", true},
                      EndpointCase{"/search?q=../x&next=http://h", true}, EndpointCase{"/tasks/...", true},
                      // another host, or the base URL's own host and port changed by what follows it
                      EndpointCase{"https://elsewhere.example/tasks", false}, EndpointCase{"http:/tasks", false},
                      EndpointCase{"//elsewhere.example/tasks", false}, EndpointCase{"@elsewhere.example/x", false},
                      EndpointCase{".elsewhere.example/x", false}, EndpointCase{":8443/tasks", false},
                      EndpointCase{"tasks", false}, EndpointCase{"", false},
                      // out of the API's paths
                      EndpointCase{"/tasks/../../admin", false}, EndpointCase{"/..", false},
                      EndpointCase{"/tasks/./x", false}, EndpointCase{"/%2e%2e/admin", false},
                      EndpointCase{"/tasks/%2E./x", false},
                      // read as a separator by some, or able to split the request
                      EndpointCase{"/\\elsewhere.example/x", false}, EndpointCase{"/tasks\\x", false},
                      EndpointCase{"/tasks\r\nX-Injected: 1", false}, EndpointCase{"/tasks\t", false},
                      EndpointCase{"/tasks\xc2\x85x", false}));

} // namespace
} // namespace korvella
