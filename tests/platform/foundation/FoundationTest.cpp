// The Foundation layer: the user's own temporary folder, files written
// without following links (atomically or in place) and read back by
// plistlib, the notification centre's observer removal, localized texts and
// their "%@" formatting, errors.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Foundation.h"
#include "support/PythonPlist.h"
#include "support/TestSupport.h"

namespace {

mode_t modeOf(std::string const& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

size_t entriesIn(std::string const& folder)
{
    size_t n = 0;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        (void) entry;
        ++n;
    }
    return n;
}

TEST(TemporaryDirectory, IsAFolderOfTheUsersOwn)
{
    zeltest::TempDir base;
    zeltest::ScopedEnv tmpdir("TMPDIR", base.path() + "/");
    std::string expected = base.path() + "/zelcapture-" + std::to_string(geteuid()) + "/";
    EXPECT_EQ(NSTemporaryDirectory(), expected);
    mode_t mode = modeOf(expected);
    EXPECT_TRUE(S_ISDIR(mode));
    EXPECT_EQ(mode & 0777, 0700u);

    // Opened up by someone: closed again.
    ASSERT_EQ(chmod(expected.c_str(), 0777), 0);
    EXPECT_EQ(NSTemporaryDirectory(), expected);
    EXPECT_EQ(modeOf(expected) & 0777, 0700u);
}

TEST(TemporaryDirectory, ALinkInItsPlaceIsRefused)
{
    zeltest::TempDir base, elsewhere;
    zeltest::ScopedEnv tmpdir("TMPDIR", base.path());
    std::string name = base.path() + "/zelcapture-" + std::to_string(geteuid());
    ASSERT_EQ(symlink(elsewhere.path().c_str(), name.c_str()), 0);
    EXPECT_EQ(NSTemporaryDirectory(), "") << "nothing is to be written there";
}

TEST(AtomicFile, ReplacesALinkAtTheNameInsteadOfFollowingIt)
{
    zeltest::TempDir dir;
    std::string victim = dir.file("victim"), path = dir.file("report.txt");
    zeltest::writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_TRUE(platform::foundation::writeFileAtomically(path, "new", 3));
    EXPECT_EQ(zeltest::readFile(victim), "precious");
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 0777, 0600u);
    EXPECT_EQ(zeltest::readFile(path), "new");
    EXPECT_EQ(entriesIn(dir.path()), 2u) << "no temporary file left";

    ASSERT_TRUE(platform::foundation::writeFileAtomically(path, "newer", 5));
    EXPECT_EQ(zeltest::readFile(path), "newer");
}

TEST(AtomicFile, AFailureLeavesTheOldFileAndNoTemporaryOne)
{
    zeltest::TempDir dir;
    std::string folder = dir.file("report.txt");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0); // a folder where the file should go: rename fails
    EXPECT_FALSE(platform::foundation::writeFileAtomically(folder, "x", 1));
    EXPECT_NE(errno, 0);
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_FALSE(platform::foundation::writeFileAtomically(dir.file("missing/report.txt"), "x", 1));
    EXPECT_EQ(errno, ENOENT);
}

TEST(AtomicFile, InPlaceWritingRefusesLinksAndOtherFiles)
{
    zeltest::TempDir dir;
    std::string victim = dir.file("victim"), link = dir.file("link"), fifo = dir.file("fifo");
    zeltest::writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::foundation::writeFileInPlace(link, "x", 1));
    EXPECT_FALSE(platform::foundation::writeFileInPlace(fifo, "x", 1)) << "and does not hang on a FIFO";
    EXPECT_EQ(zeltest::readFile(victim), "precious");
    std::string plain = dir.file("plain");
    ASSERT_TRUE(platform::foundation::writeFileInPlace(plain, "abc", 3));
    EXPECT_EQ(modeOf(plain) & 0777, 0600u);
    EXPECT_EQ(zeltest::readFile(plain), "abc");
}

TEST(NSDictionaryFile, PlistlibReadsTheKeysInTheirOrder)
{
    zeltest::TempDir dir;
    auto* pool = new NSAutoreleasePool;
    auto* inner = NSDictionary::dictionaryWithEntries({{"z", NSNumber::numberWithDouble(1.5)}});
    auto* dictionary = NSDictionary::dictionaryWithEntries({{"errorCode", NSNumber::numberWithLongLong(1203)},
                                                            {"b", NSString::stringWithUTF8String("caf\xC3\xA9 \"x\" <y>")},
                                                            {"a", inner}});
    for (bool atomically : {true, false}) {
        std::string path = dir.file(atomically ? "atomic.plist" : "inplace.plist");
        ASSERT_TRUE(dictionary->writeToFile(path, atomically));
        auto r = zeltest::run({"python3", "-c",
                               "import plistlib, sys\n"
                               "print(list(plistlib.load(open(sys.argv[1], 'rb')).items()), end='')",
                               path});
        EXPECT_EQ(r.output, "[('errorCode', 1203), ('b', 'café \"x\" <y>'), ('a', {'z': 1.5})]");
    }
    auto* withError = NSDictionary::dictionaryWithEntries({{"e", NSError::errorWithDomain("d", 1, nullptr)}});
    EXPECT_FALSE(withError->writeToFile(dir.file("no.plist"), true)) << "an error is no property-list value";
    EXPECT_FALSE(std::filesystem::exists(dir.file("no.plist")));
    pool->release();
}

TEST(NotificationCenter, RemovingAnObserverWaitsForItsRunningCallback)
{
    NSNotificationCenter center;
    std::atomic<bool> inside{false}, release{false}, finished{false};
    int observer = 0;
    center.addObserver(&observer, "slow", nullptr, [&](NSNotification*) {
        inside = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    });
    std::thread poster([&] { center.postNotificationName("slow", nullptr); });
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release = true;
    });
    center.removeObserver(&observer);
    EXPECT_TRUE(finished) << "returned before the callback ended";
    poster.join();
    releaser.join();
    int calls = 0;
    center.addObserver(&calls, "slow", nullptr, [&](NSNotification*) { ++calls; });
    center.removeObserver(&calls);
    center.postNotificationName("slow", nullptr);
    EXPECT_EQ(calls, 0) << "none after the removal";
}

TEST(NotificationCenter, MatchesNameAndObjectAndSurvivesFailingObservers)
{
    NSNotificationCenter center;
    auto* pool = new NSAutoreleasePool;
    NSString* mine = NSString::stringWithUTF8String("mine");
    NSString* other = NSString::stringWithUTF8String("other");
    std::vector<std::string> seen;
    int a = 0, b = 0, c = 0;
    center.addObserver(&a, "n", nullptr, [&](NSNotification*) { throw std::runtime_error("observer failed"); });
    center.addObserver(&b, "n", mine, [&](NSNotification* n) { seen.push_back("b:" + n->object()->description()); });
    center.addObserver(&c, "n", nullptr, [&](NSNotification* n) {
        seen.push_back("c:" + n->object()->description());
        center.removeObserver(&c); // from its own callback
    });
    center.postNotificationName("n", mine);
    center.postNotificationName("n", other);
    center.postNotificationName("other name", mine);
    EXPECT_EQ(seen, (std::vector<std::string>{"b:mine", "c:mine"}));
    center.removeObserver(&a);
    center.removeObserver(&b);
    pool->release();
}

TEST(LocalizedStrings, ComeFromTheTablesOfTheResourcesFolder)
{
    zeltest::TempDir resources;
    zeltest::ScopedEnv env("ZELCAPTURE_RESOURCES", resources.path());
    zeltest::writePlistWithPython(resources.file("Localizable.strings"), "{'Close': 'Schließen', 'Go %@': 'Los %@!'}",
                                  zeltest::PlistFormat::Binary);
    zeltest::writePlistWithPython(resources.file("AVManager.strings"), "{'Close': 'Zu'}", zeltest::PlistFormat::XML);
    EXPECT_EQ(NSLocalizedString("Close"), "Schließen");
    EXPECT_EQ(NSLocalizedStringFromTable("Close", "AVManager"), "Zu");
    EXPECT_EQ(NSLocalizedStringFromTable("Close", "Recorder"), "Close") << "no such table: the key";
    EXPECT_EQ(NSLocalizedString("Missing"), "Missing");
    EXPECT_EQ(NSBundle::mainBundle()->localizedStringForKey("Missing", "Fallback", ""), "Fallback");
    EXPECT_EQ(NSStringWithFormat(NSLocalizedString("Go %@"), {"home"}), "Los home!");
}

TEST(StringFormat, ReplacesEachPlaceholderOnceAndLiterally)
{
    EXPECT_EQ(NSStringWithFormat("the device \"%@\" and %@", {"Cam %@ %n", "x"}), "the device \"Cam %@ %n\" and x");
    EXPECT_EQ(NSStringWithFormat("100%% of %@ %@", {"one"}), "100% of one (null)");
    EXPECT_EQ(NSStringWithFormat("%d %s %", {"unused"}), "%d %s %");
}

TEST(Errors, KeepTheirTextsOnlyWhenGiven)
{
    auto* pool = new NSAutoreleasePool;
    NSError* bare = NSError::errorWithDomain("com.example", 7, nullptr);
    EXPECT_FALSE(bare->localizedDescription());
    EXPECT_FALSE(bare->localizedRecoverySuggestion());
    EXPECT_EQ(bare->description(), "Error Domain=com.example Code=7");
    NSError* full = NSError::errorWithDomain(
        "com.example", 1203,
        NSDictionary::dictionaryWithEntries({{NSLocalizedDescriptionKey, NSString::stringWithUTF8String("Gone")},
                                             {NSLocalizedRecoverySuggestionErrorKey,
                                              NSString::stringWithUTF8String("Plug it in")}}));
    EXPECT_EQ(full->localizedDescription().value_or(""), "Gone");
    EXPECT_EQ(full->localizedRecoverySuggestion().value_or(""), "Plug it in");
    EXPECT_EQ(full->code(), 1203);
    pool->release();
}

} // namespace
