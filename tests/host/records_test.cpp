// The interface records must keep the sizes a host relies on; the offsets are
// pinned by static_asserts beside the declarations.
#include "host/records.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "host/services.h"

namespace {

TEST(Records, AreTriviallyCopyableWithFixedSizes) {
  EXPECT_TRUE(std::is_trivially_copyable_v<fx::ParamDef>);
  EXPECT_TRUE(std::is_trivially_copyable_v<fx::HostRequest>);
  EXPECT_TRUE(std::is_trivially_copyable_v<fx::HostReply>);
  EXPECT_TRUE(std::is_standard_layout_v<fx::ParamDef>);
  EXPECT_EQ(sizeof(fx::ParamDef), 176u);
  EXPECT_EQ(sizeof(fx::HostRequest), 0x200u);
  EXPECT_EQ(sizeof(fx::HostReply), 0x200u);
  EXPECT_EQ(sizeof(fx::Raster), 0x40u);
}

}  // namespace
