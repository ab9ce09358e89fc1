// Foundation's log: one line to the system log and to standard error.
#pragma once

// printf-style; a line break is added when the text has none. Thread-safe.
void NSLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
