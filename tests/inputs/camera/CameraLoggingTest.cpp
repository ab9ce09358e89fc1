// The camera input's optional log file, at a fixed name in a shared folder:
// made readable by its owner alone, emptied, and never written through a
// link planted at the name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "core/foundation/Settings.h"
#include "inputs/camera/QTCameraInput.h"
#include "platform/qtkit/QTKit.h"
#include "support/PythonPlist.h"
#include "support/TestSupport.h"

using namespace ZELCapture;

namespace {

// The setting "loggingEnabled" on, and the log file's name in a folder of the test's own.
class LoggingEnabled : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeltest::writePlistWithPython(m_resources.file("zelcapture.plist"), "{'loggingEnabled': 1}",
                                      zeltest::PlistFormat::XML);
        m_previous = Settings::exchangeInstance(new Settings);
        m_savedPath = QTCameraInput::s_loggingPath;
        QTCameraInput::s_loggingPath = m_log;
    }
    void TearDown() override
    {
        delete Settings::exchangeInstance(m_previous);
        QTCameraInput::s_loggingPath = m_savedPath;
    }
    void makeInput()
    {
        auto* session = new QTCaptureSession;
        auto* input = new QTCameraInput(ZELRectCreate(0, 0, 32, 16), 30, kCVPixelFormatType_32BGRA, 4, "any", session);
        input->retain();
        input->release();
        session->release();
    }

    zeltest::TempDir m_resources;
    zeltest::ScopedEnv m_env{"ZELCAPTURE_RESOURCES", m_resources.path()};
    zeltest::TempDir m_shared;
    std::string m_log = m_shared.file("QTCameraInputLogging.txt");
    Settings* m_previous = nullptr;
    std::string m_savedPath;
};

TEST_F(LoggingEnabled, TheLogIsMadeForItsOwnerAlone)
{
    makeInput();
    struct stat info{};
    ASSERT_EQ(lstat(m_log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(LoggingEnabled, AnOldLogIsEmptied)
{
    zeltest::writeFile(m_log, "old lines");
    makeInput();
    EXPECT_EQ(zeltest::readFile(m_log), "");
}

TEST_F(LoggingEnabled, ALinkAtTheNameIsNotFollowed)
{
    std::string victim = m_shared.file("victim");
    zeltest::writeFile(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), m_log.c_str()), 0);
    makeInput();
    EXPECT_EQ(zeltest::readFile(victim), "precious") << "not emptied through the link";
    struct stat info{};
    ASSERT_EQ(lstat(m_log.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

} // namespace
