/*
 * Pairs each library joint with a record that is found by id through the joint table, or from the
 * joint through its user data. The record keeps what the library joint doesn't hold: frequency and
 * damping ratio, from which PhysicsJoint_ApplySpring derives stiffness and damping on creation and
 * after each change. Values are read and set by number, the meaning of a number depending on the
 * joint's kind. Creation and deletion are refused while the world is locked, and a deletion takes
 * the gears coupled to the joint with it.
 */
#include "physics/Physics_Joint.h"

#include <cfloat>
#include <memory>
#include <unordered_map>
#include <vector>

#include "physics/Physics_Guard.h"
#include "physics/Physics_System.h"
#include "physics/Physics_World.h"

namespace {

constexpr float kPi = 3.1415927410125732f;

SJointTable& Table() { return Physics_JointTable(); }

// Sleeping bodies aren't simulated, so a motor change would show no effect until something else
// woke them.
void WakeBodies(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

float InverseStep(const CPhysicsJoint* r) {
    // Without a world or with a speed of 0 the result is 0, which avoids dividing by zero and
    // makes reaction forces and motor torques read as 0.
    return r->world != nullptr && r->world->m_updateSpeed != 0 ? 1.0f / float(r->world->m_updateSpeed) : 0.0f;
}

}  // namespace

// Returns the new id, or -1 when refused. The kind must match the real type of def and of the
// joint it makes, because the static casts here and in the other functions rely on it.
int PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef& def, EPhysicsJointKind kind, float frequency,
                        float dampingRatio) {
    b2World* w = world->Library();
    // The library can't create joints during a step, such as from a contact callback.
    if (w->IsLocked()) return -1;
    if (def.bodyA == nullptr || def.bodyB == nullptr || def.bodyA == def.bodyB) {
        Physics_GuardReport("def->bodyA != def->bodyB");
        return -1;
    }
    if (def.bodyA->GetWorld() != w || def.bodyB->GetWorld() != w) {
        Physics_GuardReport("joint bodies belong to this world");
        return -1;
    }
    auto record = std::make_unique<CPhysicsJoint>();
    record->world = world;
    record->kind = kind;
    record->frequency = frequency;
    record->dampingRatio = dampingRatio;
    // The gear's two joints are remembered so that PhysicsJoint_Delete can find the gears that
    // depend on a joint.
    if (kind == JOINT_GEAR) {
        const auto& gear = static_cast<const b2GearJointDef&>(def);
        record->gear1 = gear.joint1;
        record->gear2 = gear.joint2;
    }
    record->joint = w->CreateJoint(&def);
    SJointTable& t = Table();
    record->id = ++t.lastId;
    // The record lives on the heap, so this address stays valid when its unique_ptr moves into the
    // table or the table rehashes.
    record->joint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
    // Taken before the move below empties the unique_ptr.
    CPhysicsJoint* r = record.get();
    t.joints.emplace(r->id, std::move(record));
    // Comes last, as it needs the library joint and its bodies; for spring kinds it overrides the
    // stiffness and damping given in def.
    PhysicsJoint_ApplySpring(r);
    return r->id;
}

CPhysicsJoint* PhysicsJoint_Find(int id) {
    auto& joints = Table().joints;
    const auto it = joints.find(id);
    return it != joints.end() ? it->second.get() : nullptr;
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
    // Every library joint made here carries its record.
    return joint != nullptr ? reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer)
                            : nullptr;
}

// Fails without side effects on an unknown id, a joint of another world or a locked world.
bool PhysicsJoint_Delete(CPhysicsWorld* world, int id) {
    CPhysicsJoint* r = PhysicsJoint_Find(id);
    if (r == nullptr || r->world != world || world->Library()->IsLocked()) return false;
    // A gear joint must go before the joints it couples.
    std::vector<int> gears;
    // Ids are collected first because the recursive deletes erase from this same table, which
    // would invalidate the iterator of the loop.
    for (const auto& [gid, g] : Table().joints)
        if (g->kind == JOINT_GEAR && g->world == world && (g->gear1 == r->joint || g->gear2 == r->joint))
            gears.push_back(gid);
    for (int gid : gears) PhysicsJoint_Delete(world, gid);
    // The library joint goes while the record still exists; after the erase r is dangling.
    world->Library()->DestroyJoint(r->joint);
    Table().joints.erase(id);
    return true;
}

// Drops the records only and destroys no library joint. The user data of those joints then points
// at freed memory, so PhysicsJoint_FindByJoint must not be used on them afterwards.
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world) {
    auto& joints = Table().joints;
    for (auto it = joints.begin(); it != joints.end();) {
        if (it->second->world == world)
            it = joints.erase(it);
        else
            ++it;
    }
}

void PhysicsJoint_ApplySpring(CPhysicsJoint* r) {
    b2Joint* j = r->joint;
    if (r->kind != JOINT_DISTANCE && r->kind != JOINT_WHEEL && r->kind != JOINT_WELD) return;
    float stiffness = 0, damping = 0;
    // A frequency of 0 or less means no spring: both values stay 0.
    if (r->frequency > 0) {
        if (r->kind == JOINT_WELD)
            b2AngularStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(), j->GetBodyB());
        else
            b2LinearStiffness(stiffness, damping, r->frequency, r->dampingRatio, j->GetBodyA(), j->GetBodyB());
    }
    // If either value is out of range both are dropped, so a spring never gets only half of its
    // pair.
    if (!Physics_Simulable(stiffness) || !Physics_Simulable(damping)) stiffness = damping = 0;
    switch (r->kind) {
        case JOINT_DISTANCE: {
            auto* d = static_cast<b2DistanceJoint*>(j);
            d->SetStiffness(stiffness);
            d->SetDamping(damping);
            // A spring needs room between its limits; without one the joint is rigid.
            if (stiffness > 0) {
                // The maximum is raised first, since the library keeps each limit on its own side
                // of the other.
                d->SetMaxLength(FLT_MAX);
                d->SetMinLength(0);
            } else {
                // The minimum is lowered first so that the maximum can shrink. Going from length 5
                // to 2 with both limits at 5, a maximum of 2 would be held at 5 by the old
                // minimum. Both limits then end at the joint's length.
                d->SetMinLength(0);
                d->SetMaxLength(d->GetLength());
                d->SetMinLength(d->GetLength());
            }
            break;
        }
        case JOINT_WHEEL:
            static_cast<b2WheelJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WheelJoint*>(j)->SetDamping(damping);
            break;
        case JOINT_WELD:
            static_cast<b2WeldJoint*>(j)->SetStiffness(stiffness);
            static_cast<b2WeldJoint*>(j)->SetDamping(damping);
            break;
        default: break;
    }
}

// Kinds without a motor switch here are ignored silently.
void PhysicsJoint_EnableMotor(CPhysicsJoint* r, bool on) {
    switch (r->kind) {
        case JOINT_REVOLUTE:
            WakeBodies(r->joint);
            static_cast<b2RevoluteJoint*>(r->joint)->EnableMotor(on);
            break;
        case JOINT_PRISMATIC:
            WakeBodies(r->joint);
            static_cast<b2PrismaticJoint*>(r->joint)->EnableMotor(on);
            break;
        case JOINT_WHEEL:
            WakeBodies(r->joint);
            static_cast<b2WheelJoint*>(r->joint)->EnableMotor(on);
            break;
        default: break;
    }
}

// Numbers 0 to 6 work for any kind of joint; the rest are looked up by kind, and a number that the
// kind doesn't support reads as 0.
float PhysicsJoint_GetValue(CPhysicsJoint* r, int kind) {
    b2Joint* j = r->joint;
    const float inv = InverseStep(r);
    switch (kind) {
        case 0: return j->GetAnchorA().x;
        case 1: return j->GetAnchorA().y;
        case 2: return j->GetAnchorB().x;
        case 3: return j->GetAnchorB().y;
        case 4: return j->GetReactionForce(inv).x;
        case 5: return j->GetReactionForce(inv).y;
        case 6: return j->GetReactionTorque(inv);
        default: break;
    }
    switch (r->kind) {
        case JOINT_REVOLUTE: {
            auto* x = static_cast<b2RevoluteJoint*>(j);
            switch (kind) {
                case 7: return x->GetMotorSpeed();
                case 8: return x->GetJointAngle();
                case 9: return x->GetMotorTorque(inv);
                case 10: return x->GetMaxMotorTorque();
                // The library keeps limits in radians and callers get degrees, while the joint
                // angle, number 8, is passed on in radians.
                case 19: return x->GetLowerLimit() * 180.0f / kPi;
                case 20: return x->GetUpperLimit() * 180.0f / kPi;
                case 21: return x->IsLimitEnabled() ? 1.0f : 0.0f;
                default: return 0;
            }
        }
        case JOINT_PRISMATIC: {
            auto* x = static_cast<b2PrismaticJoint*>(j);
            switch (kind) {
                case 7: return x->GetMotorSpeed();
                case 11: return x->GetJointTranslation();
                case 12: return x->GetJointSpeed();
                case 13: return x->GetMotorForce(inv);
                case 14: return x->GetMaxMotorForce();
                default: return 0;
            }
        }
        case JOINT_WHEEL: {
            auto* x = static_cast<b2WheelJoint*>(j);
            switch (kind) {
                case 7: return x->GetMotorSpeed();
                case 9: return x->GetMotorTorque(inv);
                case 10: return x->GetMaxMotorTorque();
                case 11: return x->GetJointTranslation();
                case 12: return x->GetJointLinearSpeed();
                // Read from the record, since the library joint only knows the derived stiffness
                // and damping.
                case 17: return r->dampingRatio;
                case 18: return r->frequency;
                default: return 0;
            }
        }
        case JOINT_DISTANCE:
            if (kind == 15) return static_cast<b2DistanceJoint*>(j)->GetLength();
            if (kind == 17) return r->dampingRatio;
            if (kind == 18) return r->frequency;
            return 0;
        case JOINT_PULLEY:
            if (kind == 15) return static_cast<b2PulleyJoint*>(j)->GetLengthA();
            if (kind == 16) return static_cast<b2PulleyJoint*>(j)->GetLengthB();
            return 0;
        case JOINT_WELD:
            if (kind == 8) return static_cast<b2WeldJoint*>(j)->GetReferenceAngle();
            if (kind == 17) return r->dampingRatio;
            if (kind == 18) return r->frequency;
            return 0;
        // A rope is a library distance joint whose maximum length is the rope's length, hence the
        // cast.
        case JOINT_ROPE: return kind == 22 ? static_cast<b2DistanceJoint*>(j)->GetMaxLength() : 0;
        case JOINT_FRICTION:
            if (kind == 23) return static_cast<b2FrictionJoint*>(j)->GetMaxTorque();
            if (kind == 24) return static_cast<b2FrictionJoint*>(j)->GetMaxForce();
            return 0;
        default: return 0;
    }
}

void PhysicsJoint_SetValue(CPhysicsJoint* r, int kind, float value) {
    b2Joint* j = r->joint;
    // Refused before any setter runs, so the joint keeps its former value.
    if (!Physics_Simulable(value)) return Physics_GuardReport("joint value is finite");
    // Numbers that can be read but not set, such as the anchors, fall through without a report.
    switch (r->kind) {
        case JOINT_REVOLUTE: {
            auto* x = static_cast<b2RevoluteJoint*>(j);
            switch (kind) {
                case 7:
                    WakeBodies(j);
                    x->SetMotorSpeed(value);
                    break;
                case 10: x->SetMaxMotorTorque(value); break;
                case 19:
                case 20: {
                    // Only one limit changes and the other is read back, so the order of calls
                    // matters. From -45 to 45 degrees, a lower limit of 60 is refused because
                    // 1.047 exceeds 0.785 radians; to reach 60 to 90, set the upper limit first.
                    const float lower = kind == 19 ? value * kPi / 180.0f : x->GetLowerLimit();
                    const float upper = kind == 20 ? value * kPi / 180.0f : x->GetUpperLimit();
                    if (!(lower <= upper)) return Physics_GuardReport("lower <= upper");
                    x->SetLimits(lower, upper);
                    break;
                }
                // The value is a number used as a flag: above 0.5 turns the limit on, and reading
                // it gives 1 or 0.
                case 21: x->EnableLimit(value > 0.5f); break;
                default: break;
            }
            break;
        }
        case JOINT_PRISMATIC: {
            auto* x = static_cast<b2PrismaticJoint*>(j);
            if (kind == 7) {
                WakeBodies(j);
                x->SetMotorSpeed(value);
            } else if (kind == 14) {
                x->SetMaxMotorForce(value);
            }
            break;
        }
        case JOINT_WHEEL: {
            auto* x = static_cast<b2WheelJoint*>(j);
            if (kind == 7) {
                WakeBodies(j);
                x->SetMotorSpeed(value);
            } else if (kind == 10) {
                x->SetMaxMotorTorque(value);
            } else if (kind == 17 || kind == 18) {
                (kind == 17 ? r->dampingRatio : r->frequency) = value;
                // The library sees the new frequency or ratio only through the recomputed
                // stiffness and damping.
                PhysicsJoint_ApplySpring(r);
            }
            break;
        }
        case JOINT_DISTANCE:
            if (kind == 15) {
                auto* x = static_cast<b2DistanceJoint*>(j);
                x->SetLength(value);
                // Without a spring the limits still hold the old length, so they must be set again
                // around the new one.
                PhysicsJoint_ApplySpring(r);
            } else if (kind == 17 || kind == 18) {
                (kind == 17 ? r->dampingRatio : r->frequency) = value;
                PhysicsJoint_ApplySpring(r);
            }
            break;
        case JOINT_WELD:
            if (kind == 17 || kind == 18) {
                (kind == 17 ? r->dampingRatio : r->frequency) = value;
                PhysicsJoint_ApplySpring(r);
            }
            break;
        case JOINT_ROPE:
            if (kind == 22) {
                auto* x = static_cast<b2DistanceJoint*>(j);
                x->SetMaxLength(value);
                // Reads the maximum back because the library may have raised it to the joint's
                // minimum length.
                x->SetLength(x->GetMaxLength());
            }
            break;
        case JOINT_FRICTION:
            if (kind == 23 || kind == 24) {
                // Negative torque or force would trip a library assertion; 0 is allowed and leaves
                // the joint without friction.
                if (value < 0) return Physics_GuardReport("b2IsValid(torque) && torque >= 0.0f");
                auto* x = static_cast<b2FrictionJoint*>(j);
                if (kind == 23)
                    x->SetMaxTorque(value);
                else
                    x->SetMaxForce(value);
            }
            break;
        default: break;
    }
}
