// Puts a Settings read from a property-list literal (or from no file) in place
// of the process's instance for the scope.
#pragma once

#include <memory>

#include "core/foundation/Settings.h"
#include "support/PythonPlist.h"
#include "support/TestSupport.h"

namespace zeltest {

class ScopedSettings {
public:
    explicit ScopedSettings(const char* literal)
    {
        ScopedEnv env("ZELCAPTURE_RESOURCES", m_dir.path());
        if (literal)
            writePlistWithPython(m_dir.file("zelcapture.plist"), literal, PlistFormat::Binary);
        m_saved.reset(ZELCapture::Settings::exchangeInstance(new ZELCapture::Settings()));
    }
    ~ScopedSettings() { delete ZELCapture::Settings::exchangeInstance(m_saved.release()); }

private:
    TempDir m_dir;
    std::unique_ptr<ZELCapture::Settings> m_saved;
};

} // namespace zeltest
