#include "editor_document_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvella {
namespace {

// Every seed of the editor fuzz corpus keeps the engine's promises (an abort fails the run).
TEST(EditorCorpus, EverySeedKeepsTheEnginesPromises) {
    std::size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KORVELLA_EDITOR_CORPUS)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        fuzzing::checkEditorBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0u) << "no seeds in " << KORVELLA_EDITOR_CORPUS;
}

} // namespace
} // namespace korvella
