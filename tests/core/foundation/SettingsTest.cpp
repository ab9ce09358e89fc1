#include "core/foundation/Settings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <string>
#include <variant>

#include "support/PythonPlist.h"
#include "support/TestSupport.h"

using ZELCapture::Settings;
using zeltest::PlistFormat;

namespace {

// A Resources folder named by ZELCAPTURE_RESOURCES, holding "zelcapture.plist"
// when a test writes one.
class ResourcesFolder {
public:
    ResourcesFolder() : m_env("ZELCAPTURE_RESOURCES", m_dir.path()) {}
    std::string plistPath() const { return m_dir.file("zelcapture.plist"); }
    void write(std::string const& contents) const { zeltest::writeFile(plistPath(), contents); }

private:
    zeltest::TempDir m_dir;
    zeltest::ScopedEnv m_env;
};

const char* kFixture = R"({
    "prepareTimeout": 3,
    "pauseInputsTimeout": 2.5,
    "rate": 29.97,
    "negativeReal": -1.7,
    "RecorderBuilder::useQTAudioInput": -1,
    "large": 4096000,
    "name": "fifteen",
    "flag": True,
    "list": [1, 2],
    "nested": {"screenCapturePriority": 40},
})";

struct LookUp {
    const char* key;
    std::variant<int, double> defaultValue; // the alternative picks the overload
    std::variant<int, double> expected;
};

const LookUp kLookUps[] = {
    {"prepareTimeout", 10.0, 3.0},       // an integer asked for as a double
    {"prepareTimeout", 10, 3},
    {"pauseInputsTimeout", 5.0, 2.5},
    {"rate", 0, 29},                     // a real asked for as an int: truncated
    {"negativeReal", 0, -1},             // toward zero, not down
    {"RecorderBuilder::useQTAudioInput", 7, -1},
    {"RecorderBuilder::useQTAudioInput", 7.0, -1.0},
    {"large", 0, 4096000},
    {"name", 15, 15},                    // not a number: the default
    {"flag", 1, 1},
    {"flag", 0.5, 0.5},
    {"list", 3, 3},
    {"nested", 4, 4},
    {"screenCapturePriority", 15, 15},   // only top-level keys count
    {"absent", 2048, 2048},
    {"absent", 10.0, 10.0},
};

std::variant<int, double> lookUp(Settings const& settings, LookUp const& c)
{
    if (std::holds_alternative<int>(c.defaultValue))
        return settings.value(c.key, std::get<int>(c.defaultValue));
    return settings.value(c.key, std::get<double>(c.defaultValue));
}

std::string show(std::variant<int, double> const& v)
{
    return std::holds_alternative<int>(v) ? "int " + std::to_string(std::get<int>(v))
                                          : "double " + std::to_string(std::get<double>(v));
}

class SettingsFormatTest : public ::testing::TestWithParam<PlistFormat> {};

TEST_P(SettingsFormatTest, TypedLookUpsConvertNumbersAndFallBackForEverythingElse)
{
    ResourcesFolder resources;
    zeltest::writePlistWithPython(resources.plistPath(), kFixture, GetParam());
    Settings settings;
    for (LookUp const& c : kLookUps)
        EXPECT_EQ(show(lookUp(settings, c)), show(c.expected)) << c.key << " default " << show(c.defaultValue);
}

TEST_P(SettingsFormatTest, TopLevelThatIsNotADictionaryGivesDefaults)
{
    for (const char* literal : {"[3, 4]", "3", "'prepareTimeout'"}) {
        ResourcesFolder resources;
        zeltest::writePlistWithPython(resources.plistPath(), literal, GetParam());
        Settings settings;
        EXPECT_EQ(settings.value("prepareTimeout", 10.0), 10.0) << literal;
        EXPECT_EQ(settings.value("prepareTimeout", 10), 10) << literal;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SettingsFormatTest, ::testing::Values(PlistFormat::XML, PlistFormat::Binary),
                         [](auto const& info) { return std::string(zeltest::formatName(info.param)); });

TEST(Settings, MissingFileOrFolderGivesDefaults)
{
    {
        ResourcesFolder empty;
        Settings settings;
        EXPECT_EQ(settings.value("pauseInputsTimeout", 5.0), 5.0);
        EXPECT_EQ(settings.value("screenCapturePriority", 15), 15);
    }
    zeltest::ScopedEnv nowhere("ZELCAPTURE_RESOURCES", "/nonexistent/zelcapture-resources");
    Settings settings;
    EXPECT_EQ(settings.value("prepareTimeout", 10.0), 10.0);
}

TEST(Settings, MalformedFilesGiveDefaults)
{
    // A valid binary list cut short, to reach the binary parser's length checks.
    std::string binary;
    {
        zeltest::TempDir dir;
        zeltest::writePlistWithPython(dir.file("whole.plist"), "{'prepareTimeout': 3, 'rate': 29.97}",
                                      PlistFormat::Binary);
        binary = zeltest::readFile(dir.file("whole.plist"));
    }
    ASSERT_GT(binary.size(), 20u);
    const std::string cases[] = {
        "",
        "prepareTimeout = 3\n",
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>prepareTimeout</key><integer>3",
        "<plist><dict><key>prepareTimeout</key></dict></plist>",
        "bplist00",
        binary.substr(0, binary.size() - 12),
        binary.substr(0, 12),
        std::string("bplist00") + std::string(40, '\xff'),
    };
    for (std::string const& contents : cases) {
        ResourcesFolder resources;
        resources.write(contents);
        Settings settings;
        EXPECT_EQ(settings.value("prepareTimeout", 10.0), 10.0) << "file of " << contents.size() << " bytes";
        EXPECT_EQ(settings.value("rate", 1), 1);
    }
}

TEST(Settings, InstanceIsReadOnceOnFirstUse)
{
    ResourcesFolder resources;
    zeltest::writePlistWithPython(resources.plistPath(), "{'prepareTimeout': 3}", PlistFormat::XML);
    std::unique_ptr<Settings> saved(Settings::exchangeInstance(nullptr));

    Settings* first = Settings::instance();
    EXPECT_EQ(first->value("prepareTimeout", 10.0), 3.0);
    // A change to the file takes effect only in a new process.
    zeltest::writePlistWithPython(resources.plistPath(), "{'prepareTimeout': 7}", PlistFormat::XML);
    EXPECT_EQ(Settings::instance(), first);
    EXPECT_EQ(Settings::instance()->value("prepareTimeout", 10.0), 3.0);

    delete Settings::exchangeInstance(saved.release());
}

// Threads started together (the actors of a route) may make the first call
// at once: they all get the one instance.
TEST(Settings, FirstCallsFromManyThreadsShareOneInstance)
{
    ResourcesFolder resources;
    std::unique_ptr<Settings> saved(Settings::exchangeInstance(nullptr));
    std::atomic<bool> go{false};
    std::vector<Settings*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go.load()) {
            }
            seen[i] = Settings::instance();
        });
    go = true;
    for (auto& thread : threads)
        thread.join();
    for (Settings* instance : seen)
        EXPECT_EQ(seen.front(), instance);
    delete Settings::exchangeInstance(saved.release());
}

} // namespace
