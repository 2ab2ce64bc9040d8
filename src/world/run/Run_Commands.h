// The shared workers behind the builtins and actions that create, destroy
// and change instances, change rooms, end or restart the game, ask where
// instances collide and move instances until contact. They act on the
// current room and report wrong arguments as runtime errors.
#pragma once

#include <cstdint>

class CGameInstance;

// Selections: -3 all instances of the room, above 99999 an instance id,
// else an object index (its instances with children).
constexpr int32_t kSelectAll = -3;

CGameInstance* Command_CreateInstance(int32_t object, float x, float y);
// As above, the new instance getting this speed and then this direction
// before its create event runs (none when null).
struct SInstanceMotion {
    float speed, direction;
};
CGameInstance* Command_CreateInstanceMoving(int32_t object, float x, float y, const SInstanceMotion* motion);
void Command_DestroyInstance(CGameInstance* instance);
void Command_ChangeInstance(CGameInstance* instance, int32_t object, bool perform);
void Command_SetSprite(CGameInstance* instance, int32_t sprite);
// A copy of the instance with a new id, at its place in the depth order
// after the stage; its create event runs only when asked.
CGameInstance* Command_CopyInstance(CGameInstance* instance, bool perform);

void Command_GotoRoom(int32_t room);
void Command_GotoPreviousRoom();
void Command_GotoNextRoom();
void Command_RestartRoom();
void Command_EndGame();
void Command_RestartGame();

void Command_Snap(CGameInstance* instance, float hcell, float vcell);
void Command_Wrap(CGameInstance* instance, bool horizontal, bool vertical);
void Command_MoveTowardsPoint(CGameInstance* instance, float x, float y, float speed);

CGameInstance* Command_CollisionPoint(CGameInstance* self, float x, float y, int32_t selection, bool precise,
                                      bool notMe);
CGameInstance* Command_CollisionRectangle(CGameInstance* self, float x1, float y1, float x2, float y2,
                                          int32_t selection, bool precise, bool notMe);
CGameInstance* Command_CollisionEllipse(CGameInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                        bool precise, bool notMe);
CGameInstance* Command_CollisionLine(CGameInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                     bool precise, bool notMe);
// The smallest distance between self's bounding box and those of the
// selected instances other than self; 1000000 when there is none.
double Command_DistanceToObject(CGameInstance* self, int32_t selection);

int Command_InstanceNumber(int32_t selection);
// Whether the selection (-1 self, -2 other, -3, an id or an object) holds an
// active, unmarked instance; for an object also one activated in this stage.
bool Command_InstanceExists(CGameInstance* self, CGameInstance* other, int32_t selection);
// The n-th (from 0) active, unmarked instance of the selection; an id
// answers only n 0.
CGameInstance* Command_InstanceFind(int32_t selection, int32_t n);
CGameInstance* Command_InstancePosition(float x, float y, int32_t selection);
bool Command_PositionMeeting(float x, float y, int32_t selection);
CGameInstance* Command_InstanceNearest(float x, float y, int32_t selection);
CGameInstance* Command_InstanceFurthest(float x, float y, int32_t selection);
CGameInstance* Command_InstancePlace(CGameInstance* self, float x, float y, int32_t selection);
bool Command_PlaceMeeting(CGameInstance* self, int32_t selection, float x, float y);
bool Command_PlaceEmpty(CGameInstance* self, float x, float y);
bool Command_PlaceFree(CGameInstance* self, float x, float y);

// Moves self by unit steps along the direction while the next place is
// free (empty with `all`), at most round(maximum) steps (1000 for 0 or
// less); nothing when self is not free where it stands. Only places near
// something self could meet are tested: the number tested (a measure of the
// work).
int64_t Command_MoveContact(CGameInstance* self, float direction, float maximum, bool all);
bool Command_MoveOutside(CGameInstance* self, float direction, float maximum, bool all);
void Command_MoveBounce(CGameInstance* self, bool precise, bool all);

void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t object, bool perform);
