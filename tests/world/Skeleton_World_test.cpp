// The world's answers to skeleton posing: the room speed that turns frames
// into animation time.
#include <gtest/gtest.h>

#include "foundation/Service.h"
#include "gamedata/Skeleton_Sprite.h"
#include "world/rooms/World_Room.h"
#include "world/run/Game.h"
#include "world/services/Skeleton_World.h"

namespace {

TEST(SkeletonWorld, RoomSpeedIsTheRoomsOr30WithoutOne) {
    TServiceGuard<ISkeletonWorld> keep(g_SkeletonWorld);
    Skeleton_InstallWorld();
    CGame game;
    CGameScope scope(game);
    EXPECT_EQ(g_SkeletonWorld->RoomSpeed(), 30);  // no room: 30, not the run loop's 60
    CGameRoom room;
    room.InitEmpty();
    room.m_speed = 45;
    game.room = &room;
    EXPECT_EQ(g_SkeletonWorld->RoomSpeed(), 45);
    game.room = nullptr;
}

}  // namespace
