#include "support/SWFCheck.h"

#include <algorithm>
#include <sstream>

#include "support/TestSupport.h"

namespace zeltest {

namespace {

// "key=value" words after the first word of a line.
std::map<std::string, std::string> fieldsOf(std::string const& rest)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(rest);
    std::string word;
    while (words >> word) {
        auto eq = word.find('=');
        if (eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

int intOf(std::map<std::string, std::string> const& fields, std::string const& key, int fallback)
{
    auto it = fields.find(key);
    return it == fields.end() ? fallback : std::stoi(it->second);
}

} // namespace

int SWFCheck::headerInt(std::string const& key) const
{
    auto it = header.find(key);
    return it == header.end() ? -1 : std::stoi(it->second);
}

std::vector<int> SWFCheck::codes() const
{
    std::vector<int> out;
    for (auto const& t : tags)
        out.push_back(t.code);
    return out;
}

int SWFCheck::count(int code) const
{
    int n = 0;
    for (auto const& t : tags)
        n += t.code == code;
    return n;
}

std::vector<SWFCheckTag> SWFCheck::frame(int number) const
{
    std::vector<SWFCheckTag> out;
    for (auto const& t : tags)
        if (t.frame == number)
            out.push_back(t);
    return out;
}

SWFCheck checkSWF(std::string const& movie, std::string const& expectedFrames, int width, int height)
{
    std::vector<std::string> argv{"/usr/bin/python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/swf_check.py",
                                  movie};
    if (!expectedFrames.empty()) {
        argv.insert(argv.end(), {"--expect", expectedFrames, "--width", std::to_string(width), "--height",
                                 std::to_string(height)});
    }
    CommandResult result = run(argv);
    SWFCheck check;
    if (result.exitCode != 0) {
        check.error = "swf_check.py exited with " + std::to_string(result.exitCode) + ": " + result.output;
        return check;
    }
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        auto space = line.find(' ');
        std::string kind = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (kind == "error") {
            check.error = rest;
        } else if (kind == "header") {
            check.header = fieldsOf(rest);
        } else if (kind == "tag") {
            std::istringstream words(rest);
            SWFCheckTag tag;
            words >> tag.index >> tag.code >> tag.length;
            auto fields = fieldsOf(rest);
            tag.id = intOf(fields, "id", -1);
            tag.depth = intOf(fields, "depth", -1);
            tag.character = intOf(fields, "character", -1);
            tag.frame = intOf(fields, "frame", 0);
            check.tags.push_back(tag);
        } else if (kind == "variable" || kind == "member") {
            auto eq = rest.find('=');
            auto entry = std::make_pair(rest.substr(0, eq), eq == std::string::npos ? "" : rest.substr(eq + 1));
            (kind == "variable" ? check.variables : check.members).push_back(entry);
        } else if (kind == "soundhead") {
            check.soundHeads.push_back(rest);
        } else if (kind == "frame") {
            check.blocksPerFrame.push_back(intOf(fieldsOf(rest), "blocks", 0));
        } else if (kind == "compare") {
            auto fields = fieldsOf(rest);
            check.comparedFrames = intOf(fields, "frames", 0);
            check.matchedFrames = intOf(fields, "matched", 0);
        } else if (kind == "framematch") {
            std::istringstream words(rest);
            int frame = 0, same = 0;
            words >> frame >> same;
            if (frame >= 1) {
                check.frameMatched.resize(std::max(check.frameMatched.size(), size_t(frame)), false);
                check.frameMatched[size_t(frame - 1)] = same != 0;
            }
        } else if (kind == "mismatch") {
            check.mismatches.push_back(rest);
        }
    }
    if (check.header.empty() && check.error.empty())
        check.error = "no header line: " + result.output;
    return check;
}

} // namespace zeltest
