#pragma once
// Small library documents for the definition tests: a document is written from the LIBRARY
// elements a test gives, with the header of a library file, and loaded from the device root of
// a temporary folder.
#include "../../core/CapturedLog.h"
#include "TestSupport.h"

#include "foundation/XLogger.h"

#include <gtest/gtest.h>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The allocator of both instrumented runtimes exports it (g++ ships no header declaring it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <string>
#include <vector>

namespace dravik::test
{
/** A library document: the declaration, the root ORVANE, the header of the given XML type and
    the LIBRARY elements given. */
inline std::string libraryDocument(const std::string& libraries, int xmlType = 4)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n<ORVANE_HEADER XML_TYPE=\"" + std::to_string(xmlType)
           + "\" XML_MOD_TIME=\"2024-05-06 07:08:09\"/>\n" + libraries + "\n</ORVANE>\n";
}

/** One LIBRARY element around the DEFINITION elements given. */
inline std::string oneLibrary(const std::string& definitions)
{
    return "<LIBRARY>\n" + definitions + "\n</LIBRARY>";
}

/** A Lua driver cache document: the header of the given XML type (with XML_LUA_VERSION when
    luaVersion is not null) and one LIBRARY > DRIVER_DEF around the DEFINITION elements. */
inline std::string luaDriverCacheDocument(const std::string& definitions, int xmlType = 15, const char* luaVersion = nullptr)
{
    std::string header = "<ORVANE_HEADER XML_TYPE=\"" + std::to_string(xmlType) + "\"";
    if (luaVersion != nullptr)
        header += std::string(" XML_LUA_VERSION=\"") + luaVersion + "\"";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ORVANE>\n" + header + "/>\n<LIBRARY>\n<DRIVER_DEF>\n" + definitions
           + "\n</DRIVER_DEF>\n<LUA_INTERFACE_DEF/>\n</LIBRARY>\n</ORVANE>\n";
}

/** The device path of a driver's cache file. */
inline juce::String luaCachePath(unsigned int driverID)
{
    return "/root/data/LuaDriverCache/Lua_" + juce::String(driverID) + ".xml";
}

/** A temporary home and device root, with the logger letting warnings through so that the
    level-2 lines of the libraries can be compared. */
class DefinitionTest : public LogCaptureTest
{
protected:
    DefinitionTest() { XLogger::C_CurrentLogLevel = XLOG_WARNING; }
    ~DefinitionTest() override { XLogger::C_CurrentLogLevel = XLOG_ERROR; }

    /** Writes the text as the device file at devicePath ("/root/data/...") and answers that
        path, which the libraries map into the temporary root. */
    juce::String writeDeviceFile(const juce::String& devicePath, const std::string& text)
    {
        const juce::File file = home.child(devicePath.substring(1));
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE(writeText(file, text));
        return devicePath;
    }
};

/** The bytes the program holds on the heap. The instrumented builds replace malloc with their
    own allocator, which keeps no mallinfo2 figures (they read as nothing in use there); it
    counts what it hands out itself, through its own interface. */
inline size_t heapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

/** A JUCE array as a standard vector, for the matchers. */
template <typename T>
std::vector<T> ids(const juce::Array<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

inline LoggedLine warningLine(const std::string& message)
{
    return { "WARNING", message };
}
} // namespace dravik::test
