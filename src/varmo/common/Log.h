#pragma once

namespace varmo::common {

#if defined(__GNUC__)
#define VARMO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VARMO_PRINTF_FORMAT(fmt, args)
#endif

// Lines go to standard output when the debug console is on, otherwise to the
// platform's system log. Messages longer than 1999 bytes are cut.
void log2Info(const char* tag, const char* format, ...) VARMO_PRINTF_FORMAT(2, 3);
void log2Warn(const char* tag, const char* format, ...) VARMO_PRINTF_FORMAT(2, 3);
void log2Error(const char* tag, const char* format, ...) VARMO_PRINTF_FORMAT(2, 3);

// These levels are compiled out: the calls cost nothing.
inline void log2Trace(const char*, const char*, ...) {}
inline void log2Profile(const char*, const char*, ...) {}
inline void log2Debug(const char*, const char*, ...) {}

void setUseDebugConsole(bool on);
bool isUsingDebugConsole();

// Reports each distinct text once, as an error with tag "Z4rCore".
void logErrorOnce(const char* message);

class LogUtils {
public:
    static void SetLogLevel(int level);
    static int GetLogLevel();
    static bool IsEnabled(int level);
};

inline constexpr const char* kTagCore = "Z4rCore";
inline constexpr const char* kTagBridge = "VAVEV";
inline constexpr const char* kTagDiskCache = "DiskCache";

}  // namespace varmo::common
