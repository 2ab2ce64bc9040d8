// Clipping to a clipping attachment's polygon: the polygon (convex or not)
// is cut into triangles by ear clipping; each triangle drawn is cut against
// every one of them in turn (each piece convex, so one pass over its three
// edges does), and what remains is fanned back into triangles.
#include <cmath>

#include "foundation/skeleton/Skeleton_Pose.h"

namespace {

float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// A corner of a polygon being cut: position and texture coordinates.
struct SCorner {
    float x, y, u, v;
};

}  // namespace

bool CSkClipper::Begin(const std::vector<float>& polygon, int end) {
    m_parts.clear();
    endSlot = end;
    const size_t n = polygon.size() / 2;
    if (n < 3) return false;
    double area = 0;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        area += double(polygon[j * 2]) * polygon[i * 2 + 1] - double(polygon[i * 2]) * polygon[j * 2 + 1];
    if (!(std::fabs(area) > 1e-9)) return false;
    // Counter-clockwise (in a y-up sense) corner indices.
    std::vector<size_t> left(n);
    for (size_t i = 0; i < n; ++i) left[i] = area > 0 ? i : n - 1 - i;
    auto X = [&](size_t k) { return polygon[left[k] * 2]; };
    auto Y = [&](size_t k) { return polygon[left[k] * 2 + 1]; };
    auto cut = [&](size_t k) {
        const size_t m = left.size(), p = (k + m - 1) % m, q = (k + 1) % m;
        m_parts.insert(m_parts.end(), {X(p), Y(p), X(k), Y(k), X(q), Y(q)});
        left.erase(left.begin() + std::ptrdiff_t(k));
    };
    while (left.size() > 3) {
        const size_t m = left.size();
        bool found = false;
        for (size_t k = 0; k < m && !found; ++k) {
            const size_t p = (k + m - 1) % m, q = (k + 1) % m;
            if (Cross(X(p), Y(p), X(k), Y(k), X(q), Y(q)) <= 0) continue;  // a reflex corner
            bool empty = true;
            for (size_t o = 0; o < m && empty; ++o) {
                if (o == p || o == k || o == q) continue;
                empty =
                    !(Cross(X(p), Y(p), X(k), Y(k), X(o), Y(o)) >= 0 &&
                      Cross(X(k), Y(k), X(q), Y(q), X(o), Y(o)) >= 0 && Cross(X(q), Y(q), X(p), Y(p), X(o), Y(o)) >= 0);
            }
            if (!empty) continue;
            cut(k);
            found = true;
        }
        // A polygon that crosses itself may have no ear: drop a corner.
        if (!found) left.erase(left.begin());
    }
    if (Cross(X(0), Y(0), X(1), Y(1), X(2), Y(2)) > 0) cut(1);
    return !m_parts.empty();
}

void CSkClipper::Clip(const float* positions, const float* uvs, const uint16_t* triangles, size_t indexCount,
                      std::vector<float>& out) const {
    out.clear();
    std::vector<SCorner> shape, next;
    for (size_t t = 0; t + 2 < indexCount; t += 3) {
        for (size_t part = 0; part + 5 < m_parts.size(); part += 6) {
            shape.clear();
            for (size_t k = 0; k < 3; ++k) {
                const size_t i = size_t(triangles[t + k]) * 2;
                shape.push_back(SCorner{positions[i], positions[i + 1], uvs[i], uvs[i + 1]});
            }
            const float* e = &m_parts[part];
            for (int edge = 0; edge < 3 && shape.size() >= 3; ++edge) {
                const float ax = e[edge * 2], ay = e[edge * 2 + 1];
                const float bx = e[(edge * 2 + 2) % 6], by = e[(edge * 2 + 3) % 6];
                next.clear();
                for (size_t k = 0; k < shape.size(); ++k) {
                    const SCorner& p = shape[k];
                    const SCorner& q = shape[(k + 1) % shape.size()];
                    const float sp = Cross(ax, ay, bx, by, p.x, p.y), sq = Cross(ax, ay, bx, by, q.x, q.y);
                    if (sp >= 0) next.push_back(p);
                    if ((sp >= 0) != (sq >= 0)) {
                        const float f = sp / (sp - sq);
                        next.push_back(SCorner{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.u + (q.u - p.u) * f,
                                               p.v + (q.v - p.v) * f});
                    }
                }
                shape.swap(next);
            }
            for (size_t k = 1; k + 1 < shape.size(); ++k)
                for (const SCorner* c : {&shape[0], &shape[k], &shape[k + 1]})
                    out.insert(out.end(), {c->x, c->y, c->u, c->v});
        }
    }
}
