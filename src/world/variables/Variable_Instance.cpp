// The instance group of the builtin variables: the variables that read and
// write the instance through which game code reaches them, registered first
// (their ids are 0 upwards in this order), and the five variables of the
// group that ignore the instance.
#include <utility>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Device_Main.h"
#include "script/Builtin_Variables.h"
#include "world/async/Async_Requests.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/run/Run_State.h"
#include "world/services/Extension_Stages.h"
#include "world/variables/Variable_BuiltIn.h"
#include "world/variables/Variable_Conventions.h"

using namespace var;

namespace {

using Getter = bool (*)(CGameInstance&, int, SValue*);
using Setter = void (*)(CGameInstance&, int, const SValue*);

// Routines of the instance: without an instance the access fails. Apart from
// the physics variables, every write is accepted.
template <Getter G>
bool Get(CInstance* instance, int index, SValue* result) {
    // The test comes first in the expression, so the reference is formed only for a real instance.
    // G is a template argument, which turns each row's routine into a plain function of the type
    // the table needs; the unary plus in the rows converts a lambda to such a function pointer.
    return instance != nullptr && G(*AsGameInstance(instance), index, result);
}
// S returns nothing, so a value that a setter chooses to ignore still counts as an accepted write.
template <Setter S>
bool Set(CInstance* instance, int index, const SValue* value) {
    if (instance == nullptr) return false;
    S(*AsGameInstance(instance), index, value);
    return true;
}

// An index out of range means alarm 0, so alarm[-1] = 30 sets alarm[0]. Reads and writes both pass
// through here and agree on the slot.
int AlarmSlot(int index) { return index >= 0 && index < kInstanceAlarmCount ? index : 0; }

// A flag stored from the narrowed, rounded value: 1 when it is not 0.
bool NonZero(const SValue* v) { return Real_RoundEven32(Narrow(v)) != 0; }
// Narrowing before rounding loses whole numbers above 2 to the power 24: 16777217 becomes
// 16777216. Colours up to 16777215 are stored exactly. NonZero differs from Flag for negative
// values: -1 makes solid true, but leaves timeline_running false.
int32_t NarrowRound(const SValue* v) { return Real_RoundEven32(Narrow(v)); }

// The sprite's size or origin times a scale; 0 when the sprite does not exist.
template <int32_t CSprite::*Field>
double SpriteMeasure(const CGameInstance& i, float scale) {
    // The sprite is looked up at each read, so the measure follows a change of sprite_index or
    // scale at once.
    const CSprite* s = Sprite_Get(i.i_spriteindex);
    // The sign of the scale is kept: a width of 32 at a scale of -2 reads -64. The product is
    // worked out as a float and then widened.
    return s != nullptr ? double((s->*Field) * scale) : 0.0;
}

void SetDepth(CGameInstance& i, int, const SValue* v) {
    const float depth = Narrow(v);
    // Compared after narrowing, so assigning the depth the instance already has does not queue it.
    if (depth == i.i_depth) return;
    i.i_depth = depth;
    // Storing the depth is not enough: the instance must also be listed as changed. AddUnique
    // keeps it in the list once, however many times its depth is set before the list is dealt
    // with.
    Game().depthChanges.AddUnique(&i);
}

// Reads -1 while the image is animating, that is while image_speed is not 0, and the frame
// otherwise.
bool GetImageSingle(CGameInstance& i, int, SValue* r) { return Put(r, i.i_imagespeed != 0 ? -1.0 : i.i_imageindex); }
// One variable stands for both frame and speed. Assigning 3 shows frame 3 and stops the animation,
// and it then reads back 3. Assigning -1 sets the speed to 1 and leaves the frame where it was,
// and it then reads back -1.
void SetImageSingle(CGameInstance& i, int, const SValue* v) {
    const float value = Narrow(v);
    if (value < 0) {
        i.i_imagespeed = 1;
    } else {
        i.i_imageindex = value;
        i.i_imagespeed = 0;
    }
}

// The bbox variables go through the instance's method and not its stored fields, because a move
// may have marked the box stale.
const SInstanceBox& Box(CGameInstance& i) { return i.GetBoundingBox(); }

// Physics variables go to the physics subsystem by name.
bool GetPhysics(const char* name, CInstance* i, int index, SValue* r) {
    // Fails without an instance, or when the physics subsystem returns false for the name. The
    // index is passed on for variables that have several values.
    return i != nullptr && g_InstancePhysics->GetVariable(name, AsGameInstance(i), index, r);
}
bool SetPhysics(const char* name, CInstance* i, const SValue* v) {
    // The value goes over as a full real, without the narrowing to float used by the other
    // instance variables. The subsystem's answer is returned, so a physics write can fail where
    // Set would accept it.
    return i != nullptr && g_InstancePhysics->SetVariable(name, AsGameInstance(i), Real(v));
}

// One instance variable; a null setter makes it read-only, as with bbox_left or id.
struct SRow {
    const char* name;
    BuiltinVariableGetter get;
    BuiltinVariableSetter set;
};

// clang-format off
const SRow kRows[] = {
    {"x", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_x); }>,
          Set<+[](CGameInstance& i, int, const SValue* v) { i.SetPosition(Narrow(v), i.i_y); }>},
    {"y", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_y); }>,
          Set<+[](CGameInstance& i, int, const SValue* v) { i.SetPosition(i.i_x, Narrow(v)); }>},
    {"xprevious", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_xprevious); }>,
                  Set<+[](CGameInstance& i, int, const SValue* v) { i.i_xprevious = Narrow(v); }>},
    {"yprevious", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_yprevious); }>,
                  Set<+[](CGameInstance& i, int, const SValue* v) { i.i_yprevious = Narrow(v); }>},
    {"xstart", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_xstart); }>,
               Set<+[](CGameInstance& i, int, const SValue* v) { i.i_xstart = Narrow(v); }>},
    {"ystart", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_ystart); }>,
               Set<+[](CGameInstance& i, int, const SValue* v) { i.i_ystart = Narrow(v); }>},
    {"hspeed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_hspeed); }>,
               Set<+[](CGameInstance& i, int, const SValue* v) { i.SetHSpeed(Narrow(v)); }>},
    {"vspeed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_vspeed); }>,
               Set<+[](CGameInstance& i, int, const SValue* v) { i.SetVSpeed(Narrow(v)); }>},
    {"direction", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_direction); }>,
                  Set<+[](CGameInstance& i, int, const SValue* v) { i.SetDirection(Narrow(v)); }>},
    {"speed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_speed); }>,
              Set<+[](CGameInstance& i, int, const SValue* v) { i.SetSpeed(Narrow(v)); }>},
    {"friction", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Friction()); }>,
                 Set<+[](CGameInstance& i, int, const SValue* v) { i.SetFriction(Narrow(v)); }>},
    {"gravity", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Gravity()); }>,
                Set<+[](CGameInstance& i, int, const SValue* v) { i.SetGravity(Narrow(v)); }>},
    {"gravity_direction", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.GravityDirection()); }>,
                          Set<+[](CGameInstance& i, int, const SValue* v) { i.SetGravityDirection(Narrow(v)); }>},
    {"object_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_objindex); }>, nullptr},
    {"id", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_id); }>, nullptr},
    {"alarm", Get<+[](CGameInstance& i, int index, SValue* r) { return Put(r, i.GetAlarm(AlarmSlot(index))); }>,
              Set<+[](CGameInstance& i, int index, const SValue* v) { i.SetAlarm(AlarmSlot(index), NarrowRound(v)); }>},
    {"solid", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_solid); }>,
              Set<+[](CGameInstance& i, int, const SValue* v) { i.i_solid = NonZero(v); }>},
    {"visible", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_visible); }>,
                Set<+[](CGameInstance& i, int, const SValue* v) { i.SetVisible(NonZero(v)); }>},
    {"persistent", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_persistent); }>,
                   Set<+[](CGameInstance& i, int, const SValue* v) { i.i_persistent = NonZero(v); }>},
    {"depth", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_depth); }>, Set<SetDepth>},
    {"bbox_left", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, Box(i).left); }>, nullptr},
    {"bbox_right", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, Box(i).right); }>, nullptr},
    {"bbox_top", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, Box(i).top); }>, nullptr},
    {"bbox_bottom", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, Box(i).bottom); }>, nullptr},
    {"sprite_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_spriteindex); }>,
                     Set<+[](CGameInstance& i, int, const SValue* v) { i.SetSpriteIndex(NarrowRound(v)); }>},
    {"image_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imageindex); }>,
                    Set<+[](CGameInstance& i, int, const SValue* v) { i.i_imageindex = Narrow(v); }>},
    {"image_single", Get<GetImageSingle>, Set<SetImageSingle>},
    {"image_number", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.GetImageNumber()); }>, nullptr},
    {"sprite_width", Get<+[](CGameInstance& i, int, SValue* r) {
         // The image angle plays no part: this is the sprite's width times the horizontal scale,
         // not the extent of the rotated image, and it is negative for a mirrored image.
         return Put(r, SpriteMeasure<&CSprite::width>(i, i.i_imagescalex)); }>, nullptr},
    {"sprite_height", Get<+[](CGameInstance& i, int, SValue* r) {
         return Put(r, SpriteMeasure<&CSprite::height>(i, i.i_imagescaley)); }>, nullptr},
    {"sprite_xoffset", Get<+[](CGameInstance& i, int, SValue* r) {
         // The origin scales with the image, so an origin of 16 at a scale of 0.5 reads 8.
         return Put(r, SpriteMeasure<&CSprite::xOrigin>(i, i.i_imagescalex)); }>, nullptr},
    {"sprite_yoffset", Get<+[](CGameInstance& i, int, SValue* r) {
         return Put(r, SpriteMeasure<&CSprite::yOrigin>(i, i.i_imagescaley)); }>, nullptr},
    {"image_xscale", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imagescalex); }>,
                     Set<+[](CGameInstance& i, int, const SValue* v) { i.SetImageXScale(Narrow(v)); }>},
    {"image_yscale", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imagescaley); }>,
                     Set<+[](CGameInstance& i, int, const SValue* v) { i.SetImageYScale(Narrow(v)); }>},
    {"image_angle", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imageangle); }>,
                    Set<+[](CGameInstance& i, int, const SValue* v) { i.SetImageAngle(Narrow(v)); }>},
    {"image_alpha", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imagealpha); }>,
                    Set<+[](CGameInstance& i, int, const SValue* v) { i.i_imagealpha = Narrow(v); }>},
    {"image_blend", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, uint32_t(i.i_imageblend)); }>,
                    Set<+[](CGameInstance& i, int, const SValue* v) { i.i_imageblend = NarrowRound(v); }>},
    {"image_speed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_imagespeed); }>,
                    Set<+[](CGameInstance& i, int, const SValue* v) { i.i_imagespeed = Narrow(v); }>},
    {"mask_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_maskindex); }>,
                   Set<+[](CGameInstance& i, int, const SValue* v) { i.SetMaskIndex(NarrowRound(v)); }>},
    {"path_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.PathIndex()); }>, nullptr},
    {"path_position", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.PathPosition()); }>,
                      Set<+[](CGameInstance& i, int, const SValue* v) { i.SetPathPosition(Narrow(v)); }>},
    {"path_positionprevious",
         Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.PathPositionPrevious()); }>,
         Set<+[](CGameInstance& i, int, const SValue* v) { i.SetPathPositionPrevious(Narrow(v)); }>},
    {"path_speed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Path().speed); }>,
                   Set<+[](CGameInstance& i, int, const SValue* v) { i.SetPathSpeed(Narrow(v)); }>},
    {"path_scale", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Path().scale); }>,
                   Set<+[](CGameInstance& i, int, const SValue* v) { i.EditPath().scale = Narrow(v); }>},
    {"path_orientation", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Path().orientation); }>,
                         Set<+[](CGameInstance& i, int, const SValue* v) { i.EditPath().orientation = Narrow(v); }>},
    {"path_endaction", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Path().end); }>,
                       Set<+[](CGameInstance& i, int, const SValue* v) { i.EditPath().end = NarrowRound(v); }>},
    {"timeline_index", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.TimelineIndex()); }>,
                       Set<+[](CGameInstance& i, int, const SValue* v) { i.SetTimelineIndex(NarrowRound(v)); }>},
    {"timeline_position", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Timeline().position); }>,
                          Set<+[](CGameInstance& i, int, const SValue* v) { i.EditTimeline().position = Narrow(v); }>},
    {"timeline_speed", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Timeline().speed); }>,
                       Set<+[](CGameInstance& i, int, const SValue* v) { i.EditTimeline().speed = Narrow(v); }>},
    {"timeline_running", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.i_timelinerunning); }>,
                         Set<+[](CGameInstance& i, int, const SValue* v) { i.i_timelinerunning = Flag(v); }>},
    {"timeline_loop", Get<+[](CGameInstance& i, int, SValue* r) { return Put(r, i.Timeline().loop); }>,
                      Set<+[](CGameInstance& i, int, const SValue* v) { i.EditTimeline().loop = Flag(v); }>},
    {"async_load", [](CInstance*, int, SValue* r) { return Put(r, Game().asyncPayload.asyncLoad); }, nullptr},
    {"iap_data", [](CInstance*, int, SValue* r) { return Put(r, Game().asyncPayload.iapData); }, nullptr},
};
// clang-format on

// The physics variables, in their order; read-only ones have no setter.
struct SPhysicsRow {
    // The name is also the key by which the physics subsystem recognises the variable, so it must
    // match there as well as in game code.
    const char* name;
    // False leaves the entry without a setter, so an assignment is not passed on to the physics
    // subsystem through this table.
    bool writable;
};
// A row's position serves twice: it decides the variable's id and it is the template argument that
// ties the routines to the name. Rows can be added without other changes here, but one put in the
// middle shifts the ids after it.
const SPhysicsRow kPhysicsRows[] = {
    {"phy_rotation", true},
    {"phy_position_x", true},
    {"phy_position_y", true},
    {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true},
    {"phy_speed_x", true},
    {"phy_speed_y", true},
    {"phy_angular_damping", true},
    {"phy_linear_damping", true},
    {"phy_bullet", true},
    {"phy_fixed_rotation", true},
    {"phy_active", true},
    {"phy_mass", false},
    {"phy_inertia", false},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_speed", false},
    {"phy_dynamic", false},
    {"phy_kinematic", false},
    {"phy_sleeping", false},
    {"phy_position_xprevious", false},
    {"phy_position_yprevious", false},
    {"phy_collision_points", false},
    {"phy_collision_x", false},
    {"phy_collision_y", false},
    {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
};
// Taken from the table itself, so AddPhysics registers exactly the rows that are there. It has to
// be a constant expression because it is used as a template argument.
constexpr int kPhysicsCount = int(sizeof kPhysicsRows / sizeof kPhysicsRows[0]);

// One routine pair per physics row, which passes the row's name on.
template <int N>
bool PhysicsGet(CInstance* i, int index, SValue* r) {
    // A getter receives no name when it is called, so the name is found through N, which is fixed
    // when the template is instantiated.
    return GetPhysics(kPhysicsRows[N].name, i, index, r);
}
// The array index is dropped, as SetPhysics takes none: a write to a physics variable concerns the
// variable as a whole.
template <int N>
bool PhysicsSet(CInstance* i, int, const SValue* v) {
    return SetPhysics(kPhysicsRows[N].name, i, v);
}
// Registers the rows in table order, since the fold over the comma operator runs left to right.
// PhysicsSet is instantiated for read-only rows too, but its address is not registered for them.
template <int... N>
void AddPhysics(std::integer_sequence<int, N...>) {
    (Variable_BuiltIn_Add(kPhysicsRows[N].name, PhysicsGet<N>, kPhysicsRows[N].writable ? PhysicsSet<N> : nullptr),
     ...);
}

// The rows above whose getter puts the field as it is and, for the store
// kinds, whose setter stores the narrowed value (x and y through
// SetPosition, which marks the box stale when they change): the virtual
// machine reaches these on self without the routines.
struct SFieldRow {
    // Must be the name of a row in kRows, because the entry is looked up by this name after
    // registration.
    const char* name;
    // The type admits float fields alone, so integer variables such as sprite_index cannot be
    // listed here and keep to their routines.
    float CInstance::*field;
    // Says how much may bypass the routines: reading alone, plain storing as well, or storing with
    // the bookkeeping of a move.
    EBuiltinFieldAccess access;
};
// The kind must agree with the setter in kRows. Fields marked as store have setters that do
// nothing but assign the narrowed value. Those marked as read have setters with further effects:
// SetDepth also queues the instance in depthChanges, and a direct store to depth would leave it
// out. Variables read through a method, such as friction, do not belong here. If a setter in kRows
// gains a side effect, its kind here has to change with it.
const SFieldRow kFieldRows[] = {
    {"x", &CInstance::i_x, BUILTIN_FIELD_MOVE},
    {"y", &CInstance::i_y, BUILTIN_FIELD_MOVE},
    {"xprevious", &CInstance::i_xprevious, BUILTIN_FIELD_STORE},
    {"yprevious", &CInstance::i_yprevious, BUILTIN_FIELD_STORE},
    {"xstart", &CInstance::i_xstart, BUILTIN_FIELD_STORE},
    {"ystart", &CInstance::i_ystart, BUILTIN_FIELD_STORE},
    {"image_index", &CInstance::i_imageindex, BUILTIN_FIELD_STORE},
    {"image_speed", &CInstance::i_imagespeed, BUILTIN_FIELD_STORE},
    {"image_alpha", &CInstance::i_imagealpha, BUILTIN_FIELD_STORE},
    {"hspeed", &CInstance::i_hspeed, BUILTIN_FIELD_READ},
    {"vspeed", &CInstance::i_vspeed, BUILTIN_FIELD_READ},
    {"direction", &CInstance::i_direction, BUILTIN_FIELD_READ},
    {"speed", &CInstance::i_speed, BUILTIN_FIELD_READ},
    {"depth", &CInstance::i_depth, BUILTIN_FIELD_READ},
    {"image_xscale", &CInstance::i_imagescalex, BUILTIN_FIELD_READ},
    {"image_yscale", &CInstance::i_imagescaley, BUILTIN_FIELD_READ},
    {"image_angle", &CInstance::i_imageangle, BUILTIN_FIELD_READ},
};

}  // namespace

// Ids follow the order of the calls: the rows of kRows, the physics variables, then the three
// added singly. The field loop adds no entries and so does not affect the numbering.
void Variable_BuiltIn_InitInstance() {
    for (const SRow& row : kRows) Variable_BuiltIn_Add(row.name, row.get, row.set);
    // Has to come after the rows are registered, because it finds each entry by name and attaches
    // the direct field access to it. The routines stay in place beside it for accesses that do not
    // take the direct way.
    for (const SFieldRow& row : kFieldRows)
        Variable_BuiltIn_SetField(Variable_BuiltIn_Find(row.name), row.field, row.access);
    // The sequence runs from 0 to kPhysicsCount - 1, one number per physics row.
    AddPhysics(std::make_integer_sequence<int, kPhysicsCount>{});
    // The last three are registered without the Get wrapper, so unlike the rows above them they
    // can be read with a null instance. The same holds for async_load and iap_data at the end of
    // kRows.
    Variable_BuiltIn_Add(
        "display_aa", [](CInstance*, int, SValue* r) { return Put(r, GR_D3D_GetMultisampleMask()); }, nullptr);
    // The stored time is converted to a real for the result; with no setter, game code cannot
    // change it.
    Variable_BuiltIn_Add(
        "delta_time", [](CInstance*, int, SValue* r) { return Put(r, double(Game().run.deltaTime)); }, nullptr);
    // A constant: it reads 1 whatever the state of the graphics device.
    Variable_BuiltIn_Add(
        "webgl_enabled", [](CInstance*, int, SValue* r) { return Put(r, 1); }, nullptr);
}
