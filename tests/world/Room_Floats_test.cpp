// Floats of a ROOM entry that become integers stay defined whatever the file
// holds.
#include "Object_TestSupport.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

TEST_F(WorldTest, HugeRoomGravitySaturates) {
    ASSERT_TRUE(LoadGame(R"({"name": "G", "rooms": [{"name": "r",
        "physics": {"world": true, "gravity": [1e20, -1e20], "scale": 0.1}}]})"));
    const CGameRoom* r = Room_Get(0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_gravityX, INT32_MAX);
    EXPECT_EQ(r->m_gravityY, INT32_MIN);
}

}  // namespace
