// Property-list fixtures written and read by Python's plistlib, a reader and
// writer nobody here wrote, so tests check our files against a real one.
#pragma once

#include <ostream>
#include <string>

namespace zeltest {

enum class PlistFormat { XML, Binary };

inline const char* formatName(PlistFormat format) { return format == PlistFormat::XML ? "XML" : "Binary"; }
inline void PrintTo(PlistFormat format, std::ostream* out) { *out << formatName(format); }

// Writes `pythonLiteral` (a Python literal such as {"a": 1, "b": [1.5, True]},
// read with ast.literal_eval) to `path` with plistlib in the given format.
// Fails the current test when Python reports an error.
void writePlistWithPython(std::string const& path, std::string const& pythonLiteral, PlistFormat format);

// Loads `path` with plistlib and returns the value's repr() after sorting
// dictionary keys, or "error: ..." when plistlib rejects the file.
std::string readPlistWithPython(std::string const& path);

} // namespace zeltest
