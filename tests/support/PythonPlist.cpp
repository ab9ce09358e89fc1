#include "support/PythonPlist.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeltest {

namespace {
const char* kWriter = R"(
import ast, plistlib, sys
value = ast.literal_eval(sys.argv[1])
fmt = plistlib.FMT_BINARY if sys.argv[3] == "Binary" else plistlib.FMT_XML
with open(sys.argv[2], "wb") as f:
    plistlib.dump(value, f, fmt=fmt, sort_keys=True)
)";

// Dictionaries are printed with sorted keys so that results compare as text.
const char* kReader = R"(
import plistlib, sys
def canon(v):
    if isinstance(v, dict):
        return "{" + ", ".join(repr(k) + ": " + canon(v[k]) for k in sorted(v)) + "}"
    if isinstance(v, list):
        return "[" + ", ".join(canon(x) for x in v) + "]"
    return repr(v)
try:
    with open(sys.argv[1], "rb") as f:
        print(canon(plistlib.load(f)), end="")
except Exception as e:
    print("error: " + type(e).__name__ + ": " + str(e), end="")
)";
} // namespace

void writePlistWithPython(std::string const& path, std::string const& pythonLiteral, PlistFormat format)
{
    CommandResult result = run({"python3", "-c", kWriter, pythonLiteral, path, formatName(format)});
    ASSERT_EQ(result.exitCode, 0) << result.output;
}

std::string readPlistWithPython(std::string const& path)
{
    CommandResult result = run({"python3", "-c", kReader, path});
    if (result.exitCode != 0)
        return "error: python3 exited with " + std::to_string(result.exitCode) + ": " + result.output;
    return result.output;
}

} // namespace zeltest
