// An instance's coupled motion setters (speed and direction against the
// horizontal and vertical speeds), friction and gravity, the image setters
// that move the bounding box, and the alarms.
#include <cmath>

#include "world/instances/World_Instance.h"

namespace {

// Keeps two forms of one motion in step: speed with direction, and horizontal with vertical speed.
// A write to one form recomputes the other through ComputeHVSpeed or ComputeSpeedDirection, which
// store the fields directly and so never call back into the setters. Directions are degrees
// counted anticlockwise while y grows downwards, hence the negated sines. Position and image
// changes mark the bounding box dirty for a later recomputation.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// A value within 0.0001 of its nearest integer becomes that integer.
double Snap(double v) {
    // Removes the residue of the trigonometry: the cosine of 90 degrees times 5 is about 3e-16 and
    // becomes 0.
    const double nearest = std::nearbyint(v);
    return std::fabs(v - nearest) < 0.0001 ? nearest : v;
}

// Stores a value that differs; true when it did.
bool StoreChanged(float& field, float value) {
    if (value == field) return false;
    field = value;
    return true;
}

}  // namespace

void CGameInstance::SetPosition(float x, float y) {
    if (x == i_x && y == i_y) return;
    i_x = x;
    i_y = y;
    i_bboxdirty = true;
}

// The or keeps a mark left by an earlier change when this value is unchanged.
void CGameInstance::SetImageXScale(float value) { i_bboxdirty |= StoreChanged(i_imagescalex, value); }
void CGameInstance::SetImageYScale(float value) { i_bboxdirty |= StoreChanged(i_imagescaley, value); }
void CGameInstance::SetImageAngle(float value) { i_bboxdirty |= StoreChanged(i_imageangle, value); }

void CGameInstance::SetSpeed(float value) {
    if (StoreChanged(i_speed, value)) ComputeHVSpeed();
}

void CGameInstance::SetDirection(float value) {
    // Into 0..360 by the remainder: a huge value cannot keep a loop of
    // additions busy for ever.
    float d = std::fmod(value, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative such as -0.000001 plus 360 rounds to 360 in a float; the second remainder
    // turns that into 0.
    d = std::fmod(d, 360.0f);
    i_direction = d == 0 ? 0.0f : d;  // never -0
    ComputeHVSpeed();
}

void CGameInstance::SetHSpeed(float value) {
    if (StoreChanged(i_hspeed, value)) ComputeSpeedDirection();
}

void CGameInstance::SetVSpeed(float value) {
    if (StoreChanged(i_vspeed, value)) ComputeSpeedDirection();
}

void CGameInstance::AddMotion(float direction, float length) {
    const double a = double(direction) * kDegToRad;
    i_hspeed = float(i_hspeed + length * std::cos(a));
    i_vspeed = float(i_vspeed - length * std::sin(a));
    ComputeSpeedDirection();
}

void CGameInstance::ComputeSpeedDirection() {
    const double h = i_hspeed, v = i_vspeed;
    double direction;
    if (h == 0) {
        direction = v > 0 ? 270 : v < 0 ? 90 : 0;
    } else {
        const double a = std::atan2(v, h) / kDegToRad;
        // atan2 gives -180..180 with y downwards, so the sign flips: h 3 and v -4 give -53.13 and
        // direction 53.13, while v 4 gives 306.87.
        direction = a <= 0 ? -a : 360 - a;
    }
    // Snapping can turn 359.99995 into 360, which the remainder brings back to 0.
    direction = std::fmod(Snap(direction), 360.0);
    i_direction = float(direction);
    i_speed = float(Snap(std::sqrt(h * h + v * v)));
    i_bboxdirty = true;
    Instance_MotionChanged();
}

void CGameInstance::ComputeHVSpeed() {
    const double a = double(i_direction) * kDegToRad;
    i_hspeed = float(Snap(i_speed * std::cos(a)));
    i_vspeed = float(Snap(-i_speed * std::sin(a)));
    i_bboxdirty = true;
    Instance_MotionChanged();
}

void CGameInstance::ApplyFrictionGravity() {
    const SInstanceForces& forces = Forces();
    if (forces.friction != 0) {
        const float s = i_speed > 0 ? i_speed - forces.friction : i_speed + forces.friction;
        // Friction stops the instance instead of reversing it: speed 0.3 with friction 0.5 would
        // give -0.2, so the speed becomes 0.
        if ((i_speed > 0 && s < 0) || (i_speed < 0 && s > 0)) {
            i_speed = 0;
            ComputeHVSpeed();
        } else if (i_speed != 0 && s != i_speed) {
            i_speed = s;
            ComputeHVSpeed();
        }
    }
    // Added after friction, so this step's gravity is not reduced by it.
    if (forces.gravity != 0) AddMotion(forces.direction, forces.gravity);
}

int32_t CGameInstance::GetAlarm(int index) const {
    const CInstanceAlarms& timers = i_timer;
    return index >= 0 && index < kInstanceAlarmCount ? timers[index] : -1;
}

void CGameInstance::SetAlarm(int index, int32_t value) {
    // A write in range, even of -1, allocates the counters; GetAlarm reads without doing so.
    if (index >= 0 && index < kInstanceAlarmCount) i_timer[index] = value;
}

void CGameInstance::SetPathPosition(float value) { StorePathPosition(value < 0 ? 0 : value > 1 ? 1 : value); }

void CGameInstance::SetPathPositionPrevious(float value) {
    StorePathPositionPrevious(value < 0 ? 0 : value > 1 ? 1 : value);
}

void CGameInstance::SetPathSpeed(float value) { EditPath().speed = value; }
