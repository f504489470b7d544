// The name a thread hands the kernel: its first 15 bytes, never half a character.
#include "foundation/XThreadName.h"

#include "KernelThreadNames.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
TEST(ThreadName, TheKernelGetsTheFirstFifteenBytesOfAName)
{
    struct Case
    {
        const char* name;
        const char* kernel;
    };
    const Case cases[] = {
        {"", ""},
        {"DSP", "DSP"},
        {"FifteenBytes!!!", "FifteenBytes!!!"},
        {"Dravik Network Service", "Dravik Network "},
        {"TCP Server Thread :19150", "TCP Server Thre"},
        {"TCP_Dravik_19150", "TCP_Dravik_1915"},
        // A character of two bytes in bytes 15 and 16 goes whole; one that ends at 15 stays.
        {"Fourteen bytes\xC3\xA9 more", "Fourteen bytes"},
        {"Thirteen byte\xC3\xA9 more", "Thirteen byte\xC3\xA9"},
        // Three bytes from byte 14 on.
        {"Thirteen byte\xE2\x82\xAC", "Thirteen byte"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kernel, XThreadName::XkernelName(c.name));
    }
}

TEST(ThreadName, TheCallingThreadTakesItsKernelName)
{
    bool named = false;
    bool shown = false;
    std::thread thread([&] {
        named = XThreadName::XnameCurrentThread(juce::String("URL Curl Connection Thread"));
        shown = dravik::test::hasKernelThread("URL Curl Connec");
    });
    thread.join();
    EXPECT_TRUE(named);
    EXPECT_TRUE(shown);
}
} // namespace
