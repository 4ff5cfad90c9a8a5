/*
 * Checks that ChangesOnlySettings hands a write to the store below only when the text differs from
 * the stored one or the key is missing. A recording store sits beneath it, keeping the values in
 * memory and noting each write that arrives.
 */
#include "app/changes_only_settings.h"

#include "support/memory_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

// The store below, and the writes that reached it.
class RecordedSettings final : public SettingsStore {
public:
    std::string read(std::string_view section, std::string_view key, std::string_view fallback) override
    {
        return memory.read(section, key, fallback);
    }
    void write(std::string_view section, std::string_view key, std::string_view value) override
    {
        // The section is left out of the record, so a test that cares about it must read the value
        // back.
        written.push_back(std::string(key) + "=" + std::string(value));
        memory.write(section, key, value);
    }

    test::MemorySettings memory;
    std::vector<std::string> written;
};

TEST(ChangesOnlySettings, PassesOnWhatChangesOrIsMissing)
{
    struct Case {
        const char* name;
        const char* stored;   // nullptr: the key is missing
        const char* value;
        bool passedOn;
    };
    // The cases tell a stored empty text from a missing key, and "300." from "300", which a
    // comparison as numbers or by prefix would take for equal.
    const Case cases[] = {
        {"the same text", "300", "300", false},
        {"the same empty text", "", "", false},
        {"another text", "300", "315", true},
        {"a missing key", nullptr, "300", true},
        {"a missing key, an empty text", nullptr, "", true},
        {"the stored text with more after it", "300.", "300", true},
        {"the stored text cut short", "300", "30", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedSettings below;
        // Seeded directly in memory, past the recorder, so that written counts only what the
        // tested object passes on.
        if (c.stored != nullptr)
            below.memory.write("MainForm", "Top", c.stored);
        ChangesOnlySettings settings(below);
        settings.write("MainForm", "Top", c.value);
        EXPECT_EQ(below.written.size(), c.passedOn ? 1U : 0U);
        // Holds whether or not the write was passed on. For a missing key and an empty text, it
        // also shows that the key now exists, as the fallback would otherwise come back.
        EXPECT_EQ(settings.read("MainForm", "Top", "fallback"), c.value);
    }
}

TEST(ChangesOnlySettings, ASectionIsNoOtherSectionsKey)
{
    RecordedSettings below;
    below.memory.write("MainForm", "Top", "300");
    ChangesOnlySettings settings(below);
    // Same key and same text as the stored entry, but under another section, so the write must
    // still go through.
    settings.write("ProcessForm", "Top", "300");
    EXPECT_EQ(below.written, std::vector<std::string>{"Top=300"});
    EXPECT_EQ(below.read("ProcessForm", "Top", ""), "300");
}

} // namespace
} // namespace tarn
