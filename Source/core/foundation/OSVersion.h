// The system version, as the screen grabber chooses its method by it.
#pragma once

#include <string>

// The "ProductVersion" of the system-version property list as major x 10 +
// minor for the versions 10.5, 10.6 and 10.7 (105, 106, 107), -1 for any other
// version and when the list or the string cannot be read.
int getOSVersion();

namespace ZELCapture {

// The folder under which the system-version list is looked for
// ("/System/Library/CoreServices/SystemVersion.plist" below it); "" (the
// default) is the file system root. For tests; set it before the first capture.
void setSystemRootFolder(std::string const& folder);
std::string systemVersionPath();

} // namespace ZELCapture
