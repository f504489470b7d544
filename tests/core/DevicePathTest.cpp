#include "foundation/XDevicePath.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using dravik::test::ScopedEnv;

TEST(DevicePath, AbsolutePathsMoveUnderTheRoot)
{
    ScopedEnv root("DRAVIK_ROOT", "/tmp/board/");
    EXPECT_EQ(XgetDevicePath("/Settings.xml"), "/tmp/board/Settings.xml");
    EXPECT_EQ(XgetDevicePath("/root/data/LuaDriverCache"), "/tmp/board/root/data/LuaDriverCache");
    // Already mapped paths and relative paths stay as they are.
    EXPECT_EQ(XgetDevicePath("/tmp/board/dev/mem"), "/tmp/board/dev/mem");
    EXPECT_EQ(XgetDevicePath("./data/dravik_data.bin"), "./data/dravik_data.bin");
}

TEST(DevicePath, WithoutARootPathsStayAsOnTheBoard)
{
    ScopedEnv root("DRAVIK_ROOT", "");
    EXPECT_EQ(XgetDevicePath("/dev/i2c-1"), "/dev/i2c-1");
    EXPECT_EQ(XgetDeviceRoot(), "");
}
