// The stages of a step that move the world: begin-step, step and end-step
// events, alarms, timelines, motion, the outside and boundary events, and
// collisions; and the animation pass that opens each step. Each stage visits
// the instances of the objects listed for its event (see
// Object_EventLists.h), skipping marked and deactivated instances and those
// created after the stage pass began.
#pragma once

// Previous positions, image index and Animation End; tells whether any
// instance runs a timeline or follows a path.
void Run_Animate(bool* anyTimeline, bool* anyPath);
// kind: 1 begin step, 0 step, 2 end step.
void HandleStep(int kind);
void HandleAlarm();
void Run_TimeLines();
// True when the room's physics world stepped instead.
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
void HandleCollision();
