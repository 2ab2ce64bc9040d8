// Moving an instance toward a goal around obstacles: straight steps that stop
// at an obstacle, potential-field steps that turn around obstacles within
// limits, and paths recorded from either (the instance is put back after).
//
// The obstacles: with `avoid` = -3 (all instances), every instance when
// `all` is set, else the solid ones; with an object index or instance id,
// the instances of that selection.
#pragma once

#include <cstdint>

class CGameInstance;
class CPath;

struct SPotentialSettings {
    double maxrot = 30;   // largest turn away from the current direction per step, degrees
    double rotstep = 10;  // increment of the tried turns, degrees
    double ahead = 3;     // steps ahead that must be free
    bool onspot = true;   // turn on the spot when no way is found
};
// Kept for the whole run.
extern SPotentialSettings g_PotentialSettings;

// Stores the settings; each number below 1 (or not a number) becomes 1.
void Motion_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot);

// The room's direction from one point to another in degrees (0 right, 90 up).
double Motion_Direction(double x1, double y1, double x2, double y2);
bool Motion_IsFree(CGameInstance* instance, double x, double y, int32_t avoid, bool all);

// One step toward the goal; true when the instance stood on it or the goal
// lay within the step (even when that last step was blocked).
bool Motion_LinearStep(CGameInstance* instance, double x, double y, double stepsize, int32_t avoid, bool all);
bool Motion_PotentialStep(CGameInstance* instance, double x, double y, double stepsize, int32_t avoid, bool all);

// The positions of repeated steps recorded into the path (straight, open,
// speed 100), the goal last when it was reached; the answer is whether it
// was. The instance's position and direction are restored.
bool Motion_LinearPath(CGameInstance* instance, CPath* path, double x, double y, double stepsize, int32_t avoid,
                       bool all);
// Gives up when the path grows longer than the straight distance times
// factor, or its length stays the same for more than 100 steps.
bool Motion_PotentialPath(CGameInstance* instance, CPath* path, double x, double y, double stepsize, double factor,
                          int32_t avoid, bool all);
