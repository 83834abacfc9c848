// Building paths by simulating planning steps on the instance.
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/object/instance_math.h"
#include "engine/runner/motion/motion_planning.h"
#include "engine/runner/paths/path.h"

namespace {

constexpr float kPointSpeed = 100.0f;
// Steps in a row that may leave a potential path's length unchanged.
constexpr int32_t kMaxIdleSteps = 100;

// Puts the instance back where it was, moving the same way, when it goes.
class SavedMotion {
  public:
    explicit SavedMotion(CInstance* instance)
        : m_instance(instance), m_x(instance->x), m_y(instance->y), m_direction(instance->direction),
          m_speed(instance->speed), m_hspeed(instance->hspeed), m_vspeed(instance->vspeed) {}
    ~SavedMotion() {
        m_instance->SetPosition(m_x, m_y);
        m_instance->direction = m_direction;
        m_instance->speed = m_speed;
        m_instance->hspeed = m_hspeed;
        m_instance->vspeed = m_vspeed;
    }
    // A copy would write the old state back a second time when it went, so copying is ruled out.
    SavedMotion(const SavedMotion&) = delete;
    SavedMotion& operator=(const SavedMotion&) = delete;

  private:
    CInstance* m_instance;
    float m_x, m_y, m_direction, m_speed, m_hspeed, m_vspeed;
};

// Empties the path before any step is simulated, so when a planner fails later the path holds the
// points reached so far, not its earlier contents.
void StartPath(CPath* path, const CInstance* instance) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(instance->x, instance->y, kPointSpeed);
}

} // namespace

bool Motion_LinearPath(CInstance* instance, CPath* path, float xg, float yg, float stepsize, int32_t object,
                       bool checkall) {
    // The comparison is negated so that a NaN step size fails too. This early return comes before
    // StartPath and leaves the path as it was.
    if (!(stepsize > 0) || !std::isfinite(xg) || !std::isfinite(yg)) return false;
    SavedMotion saved(instance);
    StartPath(path, instance);
    float last_x = instance->x, last_y = instance->y;
    for (int32_t steps = 0; steps < kMaxPlanningSteps; ++steps) {
        // A true result means the goal lies within this step even if the way was barred, so the
        // goal itself is appended instead of the instance's position.
        if (Motion_LinearStep(instance, xg, yg, stepsize, object, checkall)) {
            path->AddPoint(xg, yg, kPointSpeed);
            return true;
        }
        if (instance->x == last_x && instance->y == last_y) return false; // blocked
        last_x = instance->x;
        last_y = instance->y;
        path->AddPoint(last_x, last_y, kPointSpeed);
    }
    return false;
}

bool Motion_PotentialPath(CInstance* instance, CPath* path, float xg, float yg, float stepsize, float factor,
                          int32_t object, bool checkall) {
    if (!(factor >= 1) || !(stepsize > 0) || !std::isfinite(xg) || !std::isfinite(yg)) return false;
    SavedMotion saved(instance);
    const float dx = xg - instance->x, dy = yg - instance->y;
    // Upper bound on the recorded length: a goal 300 across and 400 down is 500 away, so a factor
    // of 2 gives up once the path exceeds 1000.
    const float longest = SqrtF(dx * dx + dy * dy) * factor;
    StartPath(path, instance);
    float length = path->GetLength();
    int32_t idle = 0;
    for (int32_t steps = 0; steps < kMaxPlanningSteps; ++steps) {
        if (Motion_PotentialStep(instance, xg, yg, stepsize, object, checkall)) {
            path->AddPoint(xg, yg, kPointSpeed);
            return true;
        }
        path->AddPoint(instance->x, instance->y, kPointSpeed);
        const float now = path->GetLength();
        if (now > longest) return false;
        // A potential step may only turn the instance on the spot, so an unchanged length is no
        // failure yet. The 101st such step in a row ends the search, and a change in length
        // restarts the count.
        if (now == length) {
            if (++idle > kMaxIdleSteps) return false;
        } else {
            idle = 0;
        }
        length = now;
    }
    return false;
}
