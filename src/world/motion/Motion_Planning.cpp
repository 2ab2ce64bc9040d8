// Straight and potential-field steps toward a goal, and the paths recorded
// from them.
#include "world/motion/Motion_Planning.h"

#include <cmath>
#include <utility>
#include <vector>

#include "gamedata/Path_Class.h"
#include "world/instances/World_Instance.h"
#include "world/run/Run_Commands.h"

// Moves an instance one step at a time and records such steps as paths. A linear step heads
// straight for the goal; a potential step fans out from the goal's direction and takes the first
// turn that TryDirection accepts under the shared g_PotentialSettings. The two path functions run
// these steps on the instance itself, so the collision tests see it where it stands, and note its
// position after each one. CSavedPose and CPathRecord do their work in their destructors, so each
// return after they are built puts the instance back and writes the path.
SPotentialSettings g_PotentialSettings;

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr float kPointSpeed = 100;
// A path keeps at most this many points (see CPath::kMaxComputedPoints);
// planning stops there, so a goal far away with a tiny step cannot fill memory.
constexpr size_t kMaxPoints = CPath::kMaxComputedPoints - 1;
// Potential-path steps without any change of length before giving up.
constexpr int kMaxStillSteps = 100;

// NaN fails the comparison and becomes 1 too. A rotstep of at least 1 is what makes the turn loop
// in Motion_PotentialStep end.
double AtLeastOne(double v) { return v >= 1 ? v : 1; }

double DistanceTo(const CGameInstance* instance, double x, double y) {
    return std::hypot(x - instance->i_x, y - instance->i_y);
}

bool StandsOn(const CGameInstance* instance, double x, double y) { return instance->i_x == x && instance->i_y == y; }

// Into [0, 360).
double Normalised(double angle) {
    double a = std::fmod(angle, 360.0);
    if (a < 0) a += 360;
    // fmod keeps the sign, so -30 becomes 330 above. A tiny negative remainder plus 360 rounds to
    // exactly 360, which has to become 0 to stay in the range.
    return a >= 360 ? 0 : a;
}

// The instance's position and direction, put back when the recording ends.
class CSavedPose {
public:
    explicit CSavedPose(CGameInstance* instance)
        : m_instance(instance), m_x(instance->i_x), m_y(instance->i_y), m_direction(instance->i_direction) {}
    ~CSavedPose() {
        m_instance->SetPosition(m_x, m_y);
        m_instance->SetDirection(m_direction);
    }
    CSavedPose(const CSavedPose&) = delete;
    CSavedPose& operator=(const CSavedPose&) = delete;

private:
    CGameInstance* m_instance;
    float m_x, m_y, m_direction;
};

// The points of a path being recorded; written into the path at the end.
class CPathRecord {
public:
    explicit CPathRecord(CPath* path) : m_path(path) {}
    // Also runs when the planning gave up, so the path then holds the steps made so far instead of
    // its old points.
    ~CPathRecord() {
        m_path->Clear();
        m_path->SetKind(PATH_STRAIGHT);
        m_path->SetClosed(false);
        m_path->SetPoints(std::move(m_points));
    }
    CPathRecord(const CPathRecord&) = delete;
    CPathRecord& operator=(const CPathRecord&) = delete;

    // False when the path is full.
    bool Add(double x, double y) {
        if (!m_points.empty()) m_length += std::hypot(x - m_points.back().x, y - m_points.back().y);
        m_points.push_back({float(x), float(y), kPointSpeed});
        // The point is stored before the test. After a true answer there is still room for one
        // more, which the path functions use for the goal.
        return m_points.size() < kMaxPoints;
    }
    double Length() const { return m_length; }

private:
    CPath* m_path;
    std::vector<SPathPoint> m_points;
    double m_length = 0;
};

// Turns toward the angle and moves one step, when the angle lies within the
// largest turn from the current direction and the way ahead is free.
bool TryDirection(double angle, CGameInstance* instance, double stepsize, int32_t avoid, bool all) {
    const SPotentialSettings& s = g_PotentialSettings;
    angle = Normalised(angle);
    double turn = std::fabs(angle - Normalised(instance->i_direction));
    // The shorter way round: from 350 to 10 the difference is 340, so the turn is 20.
    if (turn > 180) turn = 360 - turn;
    if (turn > s.maxrot) return false;
    const double c = std::cos(angle * kDegToRad), sn = std::sin(angle * kDegToRad);
    const double x = instance->i_x, y = instance->i_y;
    // Room y grows downward, hence the minus before the sine. The far spot is tested first, then
    // the landing spot: with ahead 3 and a step of 4 these lie 12 and 4 away.
    if (!Motion_IsFree(instance, x + c * s.ahead * stepsize, y - sn * s.ahead * stepsize, avoid, all)) return false;
    const double nx = x + c * stepsize, ny = y - sn * stepsize;
    if (!Motion_IsFree(instance, nx, ny, avoid, all)) return false;
    instance->SetDirection(float(angle));
    instance->SetPosition(float(nx), float(ny));
    return true;
}

}  // namespace

void Motion_PotentialSettings(double maxrot, double rotstep, double ahead, bool onspot) {
    g_PotentialSettings = {AtLeastOne(maxrot), AtLeastOne(rotstep), AtLeastOne(ahead), onspot};
}

double Motion_Direction(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270 : dy < 0 ? 90 : 0;
    const double a = std::atan2(dy, dx) / kDegToRad;
    // With y growing downward atan2 counts clockwise, so the sign is turned: dx 1, dy -1 gives -45
    // and answers 45, while dx 1, dy 1 gives 45 and answers 315.
    return a <= 0 ? -a : 360 - a;
}

bool Motion_IsFree(CGameInstance* instance, double x, double y, int32_t avoid, bool all) {
    if (avoid == kSelectAll)
        return all ? Command_PlaceEmpty(instance, float(x), float(y)) : Command_PlaceFree(instance, float(x), float(y));
    // The place commands above answer whether the spot is free, this one whether something is hit,
    // hence the negation.
    return !Command_PlaceMeeting(instance, avoid, float(x), float(y));
}

bool Motion_LinearStep(CGameInstance* instance, double x, double y, double stepsize, int32_t avoid, bool all) {
    // Leaves the direction alone; going on would set it to the 0 that Motion_Direction answers for
    // equal points.
    if (StandsOn(instance, x, y)) return true;
    const double d = DistanceTo(instance, x, y);
    const bool reached = stepsize >= d;
    double tx = x, ty = y;
    if (!reached) {
        // The step's share of the way: from (0, 0) to (30, 40) with a step of 10 the distance is
        // 50 and the target (6, 8).
        tx = instance->i_x + (x - instance->i_x) * stepsize / d;
        ty = instance->i_y + (y - instance->i_y) * stepsize / d;
    }
    if (Motion_IsFree(instance, tx, ty, avoid, all)) {
        // The direction has to be taken before the move, while the instance still stands at the
        // old position.
        instance->SetDirection(float(Motion_Direction(instance->i_x, instance->i_y, tx, ty)));
        instance->SetPosition(float(tx), float(ty));
    }
    return reached;
}

bool Motion_PotentialStep(CGameInstance* instance, double x, double y, double stepsize, int32_t avoid, bool all) {
    if (StandsOn(instance, x, y)) return true;
    // The last stretch goes straight to the goal, without the limits on turning and looking ahead.
    if (stepsize >= DistanceTo(instance, x, y)) {
        Motion_LinearStep(instance, x, y, stepsize, avoid, all);
        return true;
    }
    const SPotentialSettings& s = g_PotentialSettings;
    const double a = Motion_Direction(instance->i_x, instance->i_y, x, y);
    // With rotstep 10 the order is a, a-10, a+10, a-20 and so on up to 170 to either side. The
    // test t > 0 avoids trying the goal's direction twice. Each try is still held to maxrot from
    // the current direction, not from the goal's.
    for (double t = 0; t < 180; t += s.rotstep) {
        if (TryDirection(a - t, instance, stepsize, avoid, all)) return false;
        if (t > 0 && TryDirection(a + t, instance, stepsize, avoid, all)) return false;
    }
    // Shifts the window of allowed turns, so the next call can try directions that were out of
    // reach in this one.
    if (s.onspot) instance->SetDirection(float(instance->i_direction + s.maxrot));
    return false;
}

bool Motion_LinearPath(CGameInstance* instance, CPath* path, double x, double y, double stepsize, int32_t avoid,
                       bool all) {
    // Written as a negation so that a NaN step is refused too; the path is left as it was.
    if (path == nullptr || !(stepsize > 0)) return false;
    CSavedPose pose(instance);
    CPathRecord record(path);
    while (record.Add(instance->i_x, instance->i_y)) {
        const float ox = instance->i_x, oy = instance->i_y;
        if (Motion_LinearStep(instance, x, y, stepsize, avoid, all)) {
            record.Add(x, y);
            return true;
        }
        // A blocked linear step moves nothing, and repeating it would give the same result until
        // the path was full.
        if (instance->i_x == ox && instance->i_y == oy) break;
    }
    return false;
}

bool Motion_PotentialPath(CGameInstance* instance, CPath* path, double x, double y, double stepsize, double factor,
                          int32_t avoid, bool all) {
    if (path == nullptr || !(factor >= 1) || !(stepsize > 0)) return false;
    CSavedPose pose(instance);
    CPathRecord record(path);
    // Measured before the first step: a goal 100 away with factor 4 allows a path of up to 400.
    const double limit = DistanceTo(instance, x, y) * factor;
    int still = 0;
    bool room = record.Add(instance->i_x, instance->i_y);
    while (room) {
        if (Motion_PotentialStep(instance, x, y, stepsize, avoid, all)) {
            record.Add(x, y);
            return true;
        }
        const double before = record.Length();
        room = record.Add(instance->i_x, instance->i_y);
        if (record.Length() > limit) break;
        // A step that only turned on the spot adds a point but no length. Several in a row are
        // normal: with maxrot 30 a full circle takes twelve.
        still = record.Length() == before ? still + 1 : 0;
        if (still > kMaxStillSteps) break;
    }
    return false;
}
