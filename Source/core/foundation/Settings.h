// The process-wide reader of the optional tuning file "zelcapture.plist" in the
// host's Resources folder. Read once; every look-up falls back to the caller's
// default when the file, the key or a number under it is missing.
#pragma once

#include <string>

#include "platform/corefoundation/CoreFoundation.h"

namespace ZELCapture {

class Settings {
public:
    // The single instance, created (and the file read) on the first call, from
    // any thread; it lives until the process ends.
    static Settings* instance();

    // For tests: makes `settings` the instance (null: the next instance() call
    // reads the file again) and returns the previous one, which the caller now
    // owns. Called before any thread that reads the settings starts.
    static Settings* exchangeInstance(Settings* settings);

    // Reads the file now; tests make their own instances.
    Settings();
    ~Settings();
    Settings(Settings const&) = delete;
    Settings& operator=(Settings const&) = delete;

    // Thread-safe: they only read the immutable dictionary. A real number asked
    // for as an int is truncated toward zero.
    double value(std::string const& key, double defaultValue) const;
    int value(std::string const& key, int defaultValue) const;

private:
    CFNumberRef number(std::string const& key) const;

    CFDictionaryRef m_dictionary;
    static Settings* s_instance;
};

} // namespace ZELCapture
