// Reads a side file with the independent Python reader in tests/tools.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace zeltest {

struct SideFileContents {
    bool ok = false;
    std::string output; // the reader's own words when it refuses the file
    std::string magic;
    int version = 0;
    double start = 0;
    // Per record: its time, then the numbers of its value (or the JSON string).
    std::vector<std::vector<double>> records;
    std::vector<std::string> strings;
};

inline SideFileContents readSideFile(std::string const& kind, std::string const& path)
{
    SideFileContents contents;
    CommandResult result =
        run({"python3", std::string(ZEL_TEST_SOURCE_DIR) + "/tests/tools/sidefile.py", kind, path});
    contents.output = result.output;
    contents.ok = result.exitCode == 0;
    std::istringstream lines(result.output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "header") {
            fields >> contents.magic >> contents.version >> contents.start;
        } else if (tag == "record") {
            std::vector<double> record;
            double time;
            fields >> time;
            record.push_back(time);
            if (kind == "string") {
                std::string rest;
                std::getline(fields, rest);
                contents.strings.push_back(rest.substr(rest.find('"')));
            } else {
                double number;
                while (fields >> number)
                    record.push_back(number);
            }
            contents.records.push_back(record);
        }
    }
    return contents;
}

} // namespace zeltest
