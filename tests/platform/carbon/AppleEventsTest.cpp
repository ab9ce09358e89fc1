#include <gtest/gtest.h>

#include "platform/carbon/AEStorage.h"
#include "platform/carbon/AppleEvents.h"
#include "ZELCapture/ZELException.h"
#include "platform/carbon/ProcessManager.h"
#include "platform/quicktime/Movies.h"
#include "support/TestSupport.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string codeText(uint32_t code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(code >> (24 - 8 * i));
    return s;
}

// Owns a descriptor for a test's scope.
struct Desc {
    AEDesc d{typeNull, nullptr};
    ~Desc() { AEDisposeDesc(&d); }
    AEDesc* operator&() { return &d; }
};

std::u16string utxtOf(AEDesc const* desc, AEKeyword key)
{
    Desc text;
    EXPECT_EQ(AEGetKeyDesc(desc, key, typeUnicodeText, &text), noErr);
    std::u16string units(size_t(AEGetDescDataSize(&text.d)) / 2, u'\0');
    AEGetDescData(&text.d, units.data(), Size(units.size() * 2));
    return units;
}

uint32_t codeOfKey(AEDesc const* record, AEKeyword key, DescType as)
{
    uint32_t code = 0;
    DescType actual = 0;
    EXPECT_EQ(AEGetKeyPtr(record, key, as, &actual, &code, 4, nullptr), noErr) << codeText(key);
    EXPECT_EQ(actual, as);
    return code;
}

TEST(AppleEventCoercion, ConvertsBetweenTheTypesRepliesUse)
{
    struct Case {
        DescType from;
        std::vector<uint8_t> data;
        DescType to;
        OSErr result;
        std::vector<uint8_t> expected;
    };
    auto le32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    const Case cases[] = {
        {typeSInt16, {0xFE, 0xFF}, typeSInt32, noErr, le32(uint32_t(-2))},
        {typeSInt32, le32(70000), typeSInt16, errAECoercionFail, {}},
        {typeSInt32, le32(7), typeSInt16, noErr, {7, 0}},
        {typeBoolean, {1}, typeSInt32, noErr, le32(1)},
        {typeTrue, {}, typeBoolean, noErr, {1}},
        {typeFalse, {}, typeBoolean, noErr, {0}},
        {typeSInt32, le32(2), typeBoolean, errAECoercionFail, {}},
        {typeEnumerated, le32(typeTrue), typeBoolean, noErr, {1}},
        {typeType, le32(FOUR_CHAR_CODE("prop")), typeEnumerated, noErr, le32(FOUR_CHAR_CODE("prop"))},
        {typeEnumerated, le32(0x008C000F), typeSInt32, errAECoercionFail, {}},
        {typeUTF8Text, {'h', 'i'}, typeUnicodeText, noErr, {'h', 0, 'i', 0}},
        // Malformed text from the other side is kept, with U+FFFD in the bad byte's place.
        {typeUTF8Text, {'a', 0xFF}, typeUnicodeText, noErr, {'a', 0, 0xFD, 0xFF}},
        // A lone surrogate becomes U+FFFD in UTF-8.
        {typeUnicodeText, {0x00, 0xD8}, typeUTF8Text, noErr, {0xEF, 0xBF, 0xBD}},
        {typeUnicodeText, {'x', 0, 'y'}, typeChar, noErr, {'x'}},
        {typeChar, {'1'}, typeSInt32, errAECoercionFail, {}},
        {typeSInt32, le32(5), typeWildCard, noErr, le32(5)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(codeText(c.from) + " -> " + codeText(c.to));
        Desc out;
        ASSERT_EQ(AECoercePtr(c.from, c.data.data(), Size(c.data.size()), c.to, &out), c.result);
        if (c.result != noErr)
            continue;
        std::vector<uint8_t> bytes(size_t(AEGetDescDataSize(&out.d)));
        AEGetDescData(&out.d, bytes.data(), Size(bytes.size()));
        EXPECT_EQ(bytes, c.expected);
        EXPECT_EQ(out.d.descriptorType, c.to == typeWildCard ? c.from : c.to);
    }
}

TEST(AppleEventCoercion, GetParamPtrReportsTheWholeCoercedSizeAndCopiesAtMostTheBuffer)
{
    Desc event;
    ASSERT_EQ(AECreateAppleEvent(kAECoreSuite, kAEGetData, nullptr, kAutoGenerateReturnID, kAnyTransactionID, &event),
              noErr);
    std::string text(1000, 'x');
    ASSERT_EQ(AEPutParamPtr(&event, keyDirectObject, typeUTF8Text, text.data(), Size(text.size())), noErr);
    DescType ownType = 0;
    Size ownSize = 0;
    ASSERT_EQ(AESizeOfParam(&event, keyDirectObject, &ownType, &ownSize), noErr);
    EXPECT_EQ(ownType, typeUTF8Text);
    EXPECT_EQ(ownSize, 1000);
    char16_t small[10];
    Size actual = 0;
    DescType actualType = 0;
    ASSERT_EQ(AEGetParamPtr(&event, keyDirectObject, typeUnicodeText, &actualType, small, sizeof small, &actual), noErr);
    EXPECT_EQ(actualType, typeUnicodeText);
    EXPECT_EQ(actual, 2000); // UTF-16 takes twice the bytes of this UTF-8
    EXPECT_EQ(small[9], u'x');
    EXPECT_EQ(AEGetParamPtr(&event, FOUR_CHAR_CODE("none"), typeUnicodeText, nullptr, small, sizeof small, nullptr),
              errAEDescNotFound);
}

TEST(AppleEventBuild, BuildsObjectSpecifiersFromDescriptions)
{
    Desc event;
    AEBuildError error{};
    const OSType signature = FOUR_CHAR_CODE("keyn");
    ASSERT_EQ(AEBuildAppleEvent(
                  kAECoreSuite, kAEGetData, typeApplSignature, &signature, 4, kAutoGenerateReturnID, kAnyTransactionID,
                  &event, &error,
                  "'----':obj {form:prop, want:type(prop), seld:ID, from:obj {form:prop, want:type(prop), "
                  "seld:type(KnCS), from:obj {form:indx, want:type(docu), seld:long(@), from:obj{form:test, "
                  "want:type(docu), from:null(), seld:cmpd { relo:enum('=   '), obj1:obj {form:prop, want:type(prop), "
                  "seld:type(Plng), from:exmn(typeObjectBeingExamined)}, obj2:true(true)}}}}}",
                  7),
              noErr)
        << "error " << error.fError << " at " << error.fErrorPos;
    Desc outer;
    ASSERT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &outer), noErr);
    EXPECT_EQ(outer.d.descriptorType, typeObjectSpecifier);
    EXPECT_EQ(codeOfKey(&outer.d, keyAEKeyForm, typeEnumerated), FOUR_CHAR_CODE("prop"));
    EXPECT_EQ(codeOfKey(&outer.d, keyAEDesiredClass, typeType), FOUR_CHAR_CODE("prop"));
    EXPECT_EQ(codeOfKey(&outer.d, keyAEKeyData, typeEnumerated), FOUR_CHAR_CODE("ID  "));
    Desc current, document, test;
    ASSERT_EQ(AEGetKeyDesc(&outer.d, keyAEContainer, typeWildCard, &current), noErr);
    EXPECT_EQ(codeOfKey(&current.d, keyAEKeyData, typeType), FOUR_CHAR_CODE("KnCS"));
    ASSERT_EQ(AEGetKeyDesc(&current.d, keyAEContainer, typeWildCard, &document), noErr);
    int32_t index = 0;
    ASSERT_EQ(AEGetKeyPtr(&document.d, keyAEKeyData, typeSInt32, nullptr, &index, 4, nullptr), noErr);
    EXPECT_EQ(index, 7);
    ASSERT_EQ(AEGetKeyDesc(&document.d, keyAEContainer, typeWildCard, &test), noErr);
    Desc compare, examined, trueValue, nothing;
    ASSERT_EQ(AEGetKeyDesc(&test.d, keyAEKeyData, typeWildCard, &compare), noErr);
    EXPECT_EQ(compare.d.descriptorType, FOUR_CHAR_CODE("cmpd"));
    EXPECT_EQ(codeOfKey(&compare.d, FOUR_CHAR_CODE("relo"), typeEnumerated), FOUR_CHAR_CODE("=   "));
    ASSERT_EQ(AEGetKeyDesc(&compare.d, FOUR_CHAR_CODE("obj2"), typeWildCard, &trueValue), noErr);
    EXPECT_EQ(trueValue.d.descriptorType, typeTrue);
    Desc obj1;
    ASSERT_EQ(AEGetKeyDesc(&compare.d, FOUR_CHAR_CODE("obj1"), typeWildCard, &obj1), noErr);
    ASSERT_EQ(AEGetKeyDesc(&obj1.d, keyAEContainer, typeWildCard, &examined), noErr);
    EXPECT_EQ(examined.d.descriptorType, FOUR_CHAR_CODE("exmn"));
    EXPECT_EQ(AEGetDescDataSize(&examined.d), 0);
    ASSERT_EQ(AEGetKeyDesc(&test.d, keyAEContainer, typeWildCard, &nothing), noErr);
    EXPECT_EQ(nothing.d.descriptorType, typeNull);

    DescType addressType = 0;
    OSType address = 0;
    ASSERT_EQ(AEGetAttributePtr(&event, keyAddressAttr, typeWildCard, &addressType, &address, 4, nullptr), noErr);
    EXPECT_EQ(addressType, typeApplSignature);
    EXPECT_EQ(address, signature);
    AEReturnID returnID = 0;
    ASSERT_EQ(AEGetAttributePtr(&event, keyReturnIDAttr, typeSInt16, nullptr, &returnID, 2, nullptr), noErr);
    EXPECT_GT(returnID, 0);
}

TEST(AppleEventBuild, TakesSeveralArgumentsInOrderAndOtherValueKinds)
{
    Desc event;
    AEBuildError error{};
    const OSType signature = FOUR_CHAR_CODE("test");
    ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAECountElements, typeApplSignature, &signature, 4,
                                kAutoGenerateReturnID, kAnyTransactionID, &event, &error,
                                "kocl:type(pShp), '----':obj {form:indx, want:type(pShp), seld:long(@), from:obj "
                                "{form:indx, want:type(pSLD), seld:long(@), from:null()}}, list:[1, “two”, {a:-3}], "
                                "hexd:utxt(«4100 4200»)",
                                4, -12),
              noErr)
        << error.fError << " at " << error.fErrorPos;
    EXPECT_EQ(codeOfKey(&event.d, FOUR_CHAR_CODE("kocl"), typeType), FOUR_CHAR_CODE("pShp"));
    Desc shape, slide, list, third;
    ASSERT_EQ(AEGetParamDesc(&event, keyDirectObject, typeWildCard, &shape), noErr);
    int32_t v = 0;
    AEGetKeyPtr(&shape.d, keyAEKeyData, typeSInt32, nullptr, &v, 4, nullptr);
    EXPECT_EQ(v, 4);
    ASSERT_EQ(AEGetKeyDesc(&shape.d, keyAEContainer, typeWildCard, &slide), noErr);
    AEGetKeyPtr(&slide.d, keyAEKeyData, typeSInt32, nullptr, &v, 4, nullptr);
    EXPECT_EQ(v, -12);
    ASSERT_EQ(AEGetParamDesc(&event, FOUR_CHAR_CODE("list"), typeWildCard, &list), noErr);
    long count = 0;
    ASSERT_EQ(AECountItems(&list.d, &count), noErr);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(AEGetNthDesc(&list.d, 3, typeAERecord, nullptr, &third), noErr);
    AEGetKeyPtr(&third.d, FOUR_CHAR_CODE("a   "), typeSInt32, nullptr, &v, 4, nullptr);
    EXPECT_EQ(v, -3);
    EXPECT_EQ(utxtOf(&event.d, FOUR_CHAR_CODE("hexd")), u"AB");
    Desc two;
    ASSERT_EQ(AEGetNthDesc(&list.d, 2, typeUnicodeText, nullptr, &two), noErr);
    EXPECT_EQ(AEGetDescDataSize(&two.d), 6);
}

TEST(AppleEventBuild, RejectsMalformedDescriptionsAndSaysWhere)
{
    struct Case {
        const char* text;
        uint32_t error;
        uint32_t position;
    };
    const Case cases[] = {
        {"'----' obj {}", aeBuildSyntaxNoColon, 7},
        {"'----':obj {form:prop", aeBuildSyntaxNoCloseBrace, 21},
        {"'----':long(1", aeBuildSyntaxNoCloseParen, 13},
        {"'----':“open", aeBuildSyntaxNoCloseString, 14},
        {"'----':type(typeObjectBeingExamined)", aeBuildSyntaxBadToken, 35},
        {"'----':typeObjectBeingExamined", aeBuildSyntaxBadToken, 30},
        {"'----:long(1)", aeBuildSyntaxMissingQuote, 13},
        {"'----':long(1) x", aeBuildSyntaxNoEOF, 15},
        {"'----':list[1]", aeBuildSyntaxCoercedList, 11},
        {"'----':shor(70000)", aeBuildSyntaxBadData, 18},
        {"'----':utxt(«414»)", aeBuildSyntaxOddHex, 19},
        {"'----':-x", aeBuildSyntaxBadNegative, 8},
        {"'----':", aeBuildSyntaxBadEOF, 7},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        AppleEvent event{typeNull, nullptr};
        AEBuildError error{};
        EXPECT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeNull, nullptr, 0, kAutoGenerateReturnID,
                                    kAnyTransactionID, &event, &error, c.text),
                  errAEBuildSyntaxError);
        EXPECT_EQ(error.fError, c.error);
        EXPECT_EQ(error.fErrorPos, c.position);
        EXPECT_EQ(event.dataHandle, nullptr);
    }
}

// The flat form carries whole events; truncated or damaged input is refused.
TEST(AppleEventFlatForm, RoundTripsAndRefusesDamagedInput)
{
    Desc event;
    const OSType signature = FOUR_CHAR_CODE("keyn");
    ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeApplSignature, &signature, 4, 17, 3, &event, nullptr,
                                "'----':obj {form:prop, want:type(prop), seld:titl, from:obj {form:ID, want:KnSd, "
                                "seld:long(@), from:null()}}, list:[“a”, 2]",
                                99),
              noErr);
    std::vector<uint8_t> flat = platform::carbon::ae::flatten(event.d);
    Desc copy;
    ASSERT_EQ(platform::carbon::ae::unflatten(flat.data(), flat.size(), &copy), noErr);
    EXPECT_EQ(platform::carbon::ae::flatten(copy.d), flat);
    for (size_t cut = 0; cut < flat.size(); ++cut) {
        AEDesc partial{typeNull, nullptr};
        EXPECT_EQ(platform::carbon::ae::unflatten(flat.data(), cut, &partial), errAECorruptData) << cut;
        EXPECT_EQ(partial.dataHandle, nullptr);
    }
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> damaged = flat;
        damaged[random() % damaged.size()] ^= uint8_t(1 + random() % 255);
        AEDesc any{typeNull, nullptr};
        if (platform::carbon::ae::unflatten(damaged.data(), damaged.size(), &any) == noErr)
            AEDisposeDesc(&any); // a change inside a value's bytes still decodes
    }
    // A count far beyond what follows is refused before anything is allocated for it.
    std::vector<uint8_t> huge = {'t', 's', 'i', 'l', 1, 0xFF, 0xFF, 0xFF, 0x7F};
    AEDesc none{typeNull, nullptr};
    EXPECT_EQ(platform::carbon::ae::unflatten(huge.data(), huge.size(), &none), errAECorruptData);
}

// A private folder of ports for one test: the process's ports and look-ups go there.
class PortFolder {
public:
    PortFolder() : m_env("XDG_RUNTIME_DIR", m_dir.path()) {}
    std::string path() const { return m_dir.path() + "/zelcapture-appleevents"; }

private:
    zeltest::TempDir m_dir;
    zeltest::ScopedEnv m_env;
};

OSErr answerWithDouble(const AppleEvent* event, AppleEvent* reply, SRefCon refcon)
{
    ++*static_cast<std::atomic<int>*>(refcon);
    int32_t n = 0;
    OSErr err = AEGetParamPtr(event, keyDirectObject, typeSInt32, nullptr, &n, sizeof n, nullptr);
    if (err)
        return err;
    n *= 2;
    return AEPutParamPtr(reply, keyDirectObject, typeSInt32, &n, sizeof n);
}

OSErr sendToSelf(int32_t value, int32_t* answer, long ticks, OSErr* replyError = nullptr)
{
    pid_t self = getpid();
    AppleEvent event, reply;
    OSErr err = AEBuildAppleEvent(FOUR_CHAR_CODE("Test"), FOUR_CHAR_CODE("dble"), typeKernelProcessID, &self,
                                  sizeof self, kAutoGenerateReturnID, 42, &event, nullptr, "'----':long(@)", value);
    if (err)
        return err;
    err = AESendMessage(&event, &reply, kAEWaitReply, ticks);
    AEDisposeDesc(&event);
    if (err)
        return err;
    AETransactionID transaction = 0;
    AEGetAttributePtr(&reply, keyTransactionIDAttr, typeSInt32, nullptr, &transaction, 4, nullptr);
    EXPECT_EQ(transaction, 42);
    OSErr result = AEGetParamPtr(&reply, keyDirectObject, typeSInt32, nullptr, answer, sizeof *answer, nullptr);
    if (replyError) {
        int32_t number = 0;
        *replyError = AEGetParamPtr(&reply, keyErrorNumber, typeSInt32, nullptr, &number, 4, nullptr) == noErr
                          ? OSErr(number)
                          : OSErr(noErr);
    }
    AEDisposeDesc(&reply);
    return result;
}

TEST(AppleEventTransport, SendsToAPortAndWaitsForItsReply)
{
    PortFolder folder;
    std::atomic<int> handled{0};
    ASSERT_EQ(AEInstallEventHandler(FOUR_CHAR_CODE("Test"), FOUR_CHAR_CODE("dble"), answerWithDouble, &handled, false),
              noErr);
    platform::carbon::AppleEventPort port(FOUR_CHAR_CODE("tst1"));
    struct stat info;
    ASSERT_EQ(lstat(folder.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::carbon::registeredSignature(getpid()), FOUR_CHAR_CODE("tst1"));
    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop)
            port.serve(0.05);
    });
    int32_t answer = 0;
    EXPECT_EQ(sendToSelf(21, &answer, 600), noErr);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(handled, 1);
    // A handler's error comes back in the reply, not as the send's result.
    OSErr replyError = noErr;
    ASSERT_EQ(AERemoveEventHandler(FOUR_CHAR_CODE("Test"), FOUR_CHAR_CODE("dble"), answerWithDouble, false), noErr);
    EXPECT_EQ(sendToSelf(21, &answer, 600, &replyError), errAEDescNotFound);
    EXPECT_EQ(replyError, errAEEventNotHandled);
    stop = true;
    server.join();
}

TEST(AppleEventTransport, APortThatDoesNotServeTimesOutAndAMissingOneFailsAtOnce)
{
    PortFolder folder;
    int32_t answer = 0;
    auto start = Clock::now();
    EXPECT_EQ(sendToSelf(1, &answer, 600), connectionInvalid);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500));
    // A port left behind by a program that ended goes when the next port opens.
    std::string stale = platform::carbon::appleEventFolder() + "/2147483600-74737432";
    zeltest::writeFile(stale, "");
    EXPECT_EQ(platform::carbon::registeredSignature(2147483600), FOUR_CHAR_CODE("tst2"));
    {
        platform::carbon::AppleEventPort port(FOUR_CHAR_CODE("tst2"));
        EXPECT_NE(access(stale.c_str(), F_OK), 0);
        start = Clock::now();
        EXPECT_EQ(sendToSelf(1, &answer, 30), errAETimeout); // half a second
        auto waited = Clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(450));
        EXPECT_LT(waited, std::chrono::milliseconds(2500));
    }
    // The port is gone with its object.
    EXPECT_EQ(platform::carbon::registeredSignature(getpid()), 0u);
    EXPECT_EQ(sendToSelf(1, &answer, 600), connectionInvalid);
    pid_t none = 0x7FFFFFF0;
    AppleEvent event;
    ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeKernelProcessID, &none, sizeof none,
                                kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr, ""),
              noErr);
    AppleEvent reply;
    EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, 60), procNotFound);
    AEDisposeDesc(&event);
}

TEST(AppleEventTransport, RefusesAFolderOthersCanEnter)
{
    zeltest::TempDir dir;
    zeltest::ScopedEnv env("XDG_RUNTIME_DIR", dir.path());
    std::string folder = dir.path() + "/zelcapture-appleevents";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(platform::carbon::appleEventFolder(), "");
    EXPECT_THROW(platform::carbon::AppleEventPort(FOUR_CHAR_CODE("tst3")), SetupException);
    ASSERT_EQ(rmdir(folder.c_str()), 0);
    ASSERT_EQ(symlink(dir.path().c_str(), folder.c_str()), 0); // a link is not followed
    EXPECT_EQ(platform::carbon::appleEventFolder(), "");
}

// A port whose listener is another user: the sender refuses to talk to it.
TEST(AppleEventTransport, RefusesAPortOfAnotherUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    PortFolder folder;
    std::string folderPath = platform::carbon::appleEventFolder();
    ASSERT_FALSE(folderPath.empty());
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path = folderPath + "/" + std::to_string(getpid()) + "-74737434";
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || setresuid(65534, 65534, 65534) != 0 ||
            listen(fd, 4) != 0)
            _exit(1);
        char c = 'r';
        (void)!write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    AppleEvent event, reply;
    ASSERT_EQ(AEBuildAppleEvent(kAECoreSuite, kAEGetData, typeKernelProcessID, &child, sizeof child,
                                kAutoGenerateReturnID, kAnyTransactionID, &event, nullptr, "'----':long(1)"),
              noErr);
    EXPECT_EQ(AESendMessage(&event, &reply, kAEWaitReply, 120), errAEAccessDenied);
    AEDisposeDesc(&event);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(ProcessManager, ListsTheSessionsProcessesWithTheirApplicationFiles)
{
    if (!zeltest::hasDisplay())
        GTEST_SKIP() << "no display";
    ProcessSerialNumber psn{0, kNoProcess};
    bool foundSelf = false;
    int steps = 0;
    uint32_t last = 0;
    while (GetNextProcess(&psn) == noErr) {
        ASSERT_GT(psn.lowLongOfPSN, last); // ascending
        last = psn.lowLongOfPSN;
        foundSelf |= pid_t(psn.lowLongOfPSN) == getpid();
        ASSERT_LT(++steps, 100000);
    }
    EXPECT_EQ(psn.lowLongOfPSN, kNoProcess);
    EXPECT_TRUE(foundSelf); // connected to the display through the framework's connection

    FSSpec spec{};
    unsigned char name[32] = {};
    ProcessInfoRec info{};
    info.processInfoLength = sizeof info;
    info.processName = name;
    info.processAppSpec = &spec;
    ProcessSerialNumber current{0, kCurrentProcess};
    ASSERT_EQ(GetProcessInformation(&current, &info), noErr);
    EXPECT_EQ(pid_t(info.processNumber.lowLongOfPSN), getpid());
    EXPECT_EQ(pid_t(info.processLauncher.lowLongOfPSN), getppid());
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_STREQ(spec.path, exe);
    std::string comm = zeltest::readFile("/proc/self/comm");
    comm.erase(comm.find('\n'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), comm);
    EXPECT_EQ(info.processSignature, FOUR_CHAR_CODE("????"));
    info.processInfoLength = 60;
    EXPECT_EQ(GetProcessInformation(&current, &info), paramErr);
    info.processInfoLength = sizeof info;
    ProcessSerialNumber gone{0, 0x7FFFFFF0};
    EXPECT_EQ(GetProcessInformation(&gone, &info), procNotFound);
}

} // namespace
