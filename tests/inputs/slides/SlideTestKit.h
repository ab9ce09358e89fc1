// What the slide tests share: the records of a slide file as the project's
// independent Python reader decodes them, and a short Apple Event time-out.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/foundation/Settings.h"
#include "support/PythonPlist.h"
#include "support/TestSupport.h"

namespace slidetest {

struct StringRecord {
    double time;
    std::string text; // UTF-8
};
struct StringFile {
    double start = 0;
    std::vector<StringRecord> records;
};

// Decodes the JSON string the reader prints (with \uXXXX escapes) to UTF-8.
inline std::string fromJson(std::string const& json)
{
    std::string out;
    auto put = [&](char32_t c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18)), out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
        }
    };
    for (size_t i = 1; i + 1 < json.size(); ++i) {
        if (json[i] != '\\') {
            out += json[i];
            continue;
        }
        char e = json[++i];
        if (e == 'u') {
            char32_t c = char32_t(std::stoul(json.substr(i + 1, 4), nullptr, 16));
            i += 4;
            if (c >= 0xD800 && c < 0xDC00 && json.compare(i + 1, 2, "\\u") == 0) {
                char32_t low = char32_t(std::stoul(json.substr(i + 3, 4), nullptr, 16));
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                i += 6;
            }
            put(c);
        } else {
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
    }
    return out;
}

inline StringFile readSlideFile(std::string const& path)
{
    auto result = zeltest::run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", "string", path});
    EXPECT_EQ(result.exitCode, 0) << path << ": " << result.output;
    StringFile file;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "header") {
            std::string magic;
            int version = 0;
            words >> magic >> version >> file.start;
            EXPECT_EQ(magic, "bnfh");
            EXPECT_EQ(version, 1);
        } else if (word == "record") {
            StringRecord record;
            words >> record.time;
            std::string rest;
            std::getline(words, rest);
            record.text = fromJson(rest.substr(1));
            file.records.push_back(record);
        }
    }
    return file;
}

inline std::vector<std::string> texts(StringFile const& file)
{
    std::vector<std::string> all;
    for (auto const& r : file.records)
        all.push_back(r.text);
    return all;
}

// The Apple Event time-out setting for a scope.
class ScopedEventTimeout {
public:
    explicit ScopedEventTimeout(double seconds)
    {
        zeltest::ScopedEnv env("ZELCAPTURE_RESOURCES", m_dir.path());
        zeltest::writePlistWithPython(m_dir.file("zelcapture.plist"),
                                      "{\"presentationEventTimeout\": " + std::to_string(seconds) + "}",
                                      zeltest::PlistFormat::XML);
        m_saved.reset(ZELCapture::Settings::exchangeInstance(new ZELCapture::Settings()));
    }
    ~ScopedEventTimeout() { delete ZELCapture::Settings::exchangeInstance(m_saved.release()); }

private:
    zeltest::TempDir m_dir;
    std::unique_ptr<ZELCapture::Settings> m_saved;
};

} // namespace slidetest
