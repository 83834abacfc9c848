/*
 * Keeps a path's control points and the polyline derived from them. Edits change the points or a
 * setting and then call Compute, which rebuilds the computed points, their running distances, the
 * length and the time; Clear drops both sets instead. Sampling and drawing work on the computed
 * polyline alone, turning a relative distance into a real one through m_length. A change to the
 * points without a Compute after it would therefore leave samples on the old shape.
 */
#include "engine/runner/paths/path.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "engine/core/value/x86_arith.h"

PathDrawHooks g_PathDrawHooks;

namespace {

// The subdivision depth actually used. A stored record may hold any
// precision; depths outside 0..8 would either never stop refining or build
// an unbounded number of points, so the computation keeps to that range.
constexpr int32_t kMaxDepth = 8;
// A drawn path gets at most this many vertices.
constexpr int32_t kMaxDrawVertices = 1 << 20;

// Copying the bytes lets a record start at any alignment.
int32_t ReadInt(const uint8_t* at) {
    int32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
float ReadFloat(const uint8_t* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

// The distance stays 0 here and is filled in by ComputeLength once the whole polyline exists.
PathComputedPoint Mid(const PathComputedPoint& a, const PathComputedPoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0};
}
PathComputedPoint FromControl(const PathPoint& p) {
    return {p.x, p.y, p.speed, 0};
}
float SquaredDistance(const PathComputedPoint& a, const PathComputedPoint& b) {
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

} // namespace

CPath::CPath() = default;

bool CPath::Load(const uint8_t* record, size_t size) {
    // The header test must come first: the subtraction below is unsigned and would wrap for a
    // shorter record.
    if (record == nullptr || size < kPathRecordHeaderSize) return false;
    const uint32_t count = uint32_t(ReadInt(record + 16));
    // Dividing the space avoids overflow from a huge count: 44 bytes leave 24 after the header,
    // room for 2 points. No field is written before this passes.
    if (count > (size - kPathRecordHeaderSize) / kPathRecordPointSize) return false;
    m_kind = ReadInt(record + 4);
    m_closed = ReadInt(record + 8) != 0;
    m_precision = ReadInt(record + 12);
    m_points.resize(count);
    for (uint32_t j = 0; j < count; ++j) {
        const uint8_t* at = record + kPathRecordHeaderSize + size_t(j) * kPathRecordPointSize;
        m_points[j] = {ReadFloat(at), ReadFloat(at + 4), ReadFloat(at + 8)};
    }
    Compute();
    return true;
}

void CPath::Assign(const CPath& other) {
    if (&other == this) return;
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    Compute();
}

void CPath::Append(const CPath* other) {
    if (other == nullptr || other->m_points.empty()) return;
    const std::vector<PathPoint> copy = other->m_points; // the other path may be this one
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed) {
    m_points.push_back({x, y, speed});
    Compute();
    return int32_t(m_points.size()) - 1;
}

void CPath::InsertPoint(int32_t i, float x, float y, float speed) {
    // An index equal to the count is allowed and appends.
    if (i < 0 || i > GetNumber()) return;
    m_points.insert(m_points.begin() + i, PathPoint{x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t i, float x, float y, float speed) {
    if (i < 0 || i >= GetNumber()) return;
    m_points[size_t(i)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t i) {
    if (i < 0 || i >= GetNumber()) return;
    m_points.erase(m_points.begin() + i);
    Compute();
}

void CPath::Clear() {
    // Swapping with an empty vector also gives up the storage, which clear() would keep. Kind,
    // closed flag and precision survive.
    std::vector<PathPoint>().swap(m_points);
    std::vector<PathComputedPoint>().swap(m_computed);
    m_length = 0;
    m_time = 0;
}

void CPath::SetKind(int32_t kind) {
    // The cast makes negative kinds very large, so -1 becomes 0 just as 2 does.
    m_kind = uint32_t(kind) > 1 ? 0 : kind;
    Compute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision) {
    m_precision = precision < 0 ? 0 : (precision > kMaxDepth ? kMaxDepth : precision);
    Compute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

// Without points the starting bounds cancel out and the centre is 0, 0.
void CPath::BoxCentre(float* cx, float* cy) const {
    float minx = 100000000.0f, miny = 100000000.0f;
    float maxx = -100000000.0f, maxy = -100000000.0f;
    for (const PathPoint& p : m_points) {
        if (p.x < minx) minx = p.x;
        if (p.x > maxx) maxx = p.x;
        if (p.y < miny) miny = p.y;
        if (p.y > maxy) maxy = p.y;
    }
    *cx = (minx + maxx) / 2;
    *cy = (miny + maxy) / 2;
}

void CPath::Mirror() {
    float cx, cy;
    BoxCentre(&cx, &cy);
    // Reflection keeps the distance to the centre: with cx 10, x 4 becomes 16.
    for (PathPoint& p : m_points)
        p.x = -(p.x - cx) + cx;
    Compute();
}

void CPath::Flip() {
    float cx, cy;
    BoxCentre(&cx, &cy);
    for (PathPoint& p : m_points)
        p.y = -(p.y - cy) + cy;
    Compute();
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    BoxCentre(&cx, &cy);
    const float radians = degrees * 3.1415927f / 180.0f;
    const float s = std::sin(radians);
    const float c = std::cos(radians);
    for (PathPoint& p : m_points) {
        // Both offsets are taken before either coordinate is written, because each result needs
        // both old values.
        const float x = p.x - cx;
        const float y = p.y - cy;
        p.x = c * x + s * y + cx;
        p.y = c * y - s * x + cy;
    }
    Compute();
}

void CPath::Rescale(float sx, float sy) {
    float cx, cy;
    BoxCentre(&cx, &cy);
    for (PathPoint& p : m_points) {
        p.x = (p.x - cx) * sx + cx;
        p.y = (p.y - cy) * sy + cy;
    }
    Compute();
}

void CPath::Reverse() {
    const int32_t n = GetNumber();
    if (n < 2) return;
    // With an odd count the middle point is swapped with itself, which changes nothing; with 4
    // points the loop stops after the pairs 0-3 and 1-2.
    for (int32_t i = 0; i <= (n - 1) / 2; ++i)
        std::swap(m_points[size_t(i)], m_points[size_t(n - 1 - i)]);
    Compute();
}

uint64_t g_PathSegmentSteps = 0;

// Turns t into a distance, walks to the segment holding it and blends that segment's ends. With
// distances 0, 30 and 100, t 0.5 gives 50, which lies in segment 1 at a fraction of 20/70. The
// result's distance field is that of the segment's start, not the sampled distance.
PathComputedPoint CPath::PositionFrom(float t, int32_t* segment) const {
    PathComputedPoint r{0, 0, 100, 0};
    const int32_t count = GetComputedNumber();
    // A single point, or several on one spot, has no length to measure along, so the first point
    // answers for every t.
    if (count == 1 || (count > 1 && m_length == 0)) return m_computed[0];
    if (count < 2) return r;
    if (std::isnan(t) || t < 0) t = 0;
    if (t > 1) t = 1;
    if (t == 0) return m_computed[0];
    if (t == 1) return m_computed[size_t(count - 1)];
    const float d = m_length * t;
    int32_t i = *segment;
    // Stopping at count - 2 keeps i + 1 inside the polyline even if rounding puts d at the full
    // length. The >= also steps over segments of zero length.
    while (i < count - 2 && d >= m_computed[size_t(i + 1)].distance) {
        ++i;
        ++g_PathSegmentSteps;
    }
    *segment = i;
    const PathComputedPoint& a = m_computed[size_t(i)];
    const PathComputedPoint& b = m_computed[size_t(i + 1)];
    r = a;
    const float span = b.distance - a.distance;
    // Coincident ends leave r at a, which avoids dividing by zero.
    if (span != 0) {
        const float f = (d - a.distance) / span;
        r.x = a.x + (b.x - a.x) * f;
        r.y = a.y + (b.y - a.y) * f;
        r.speed = a.speed + (b.speed - a.speed) * f;
    }
    return r;
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    int32_t segment = 0;
    const PathComputedPoint r = PositionFrom(t, &segment);
    if (x != nullptr) *x = r.x;
    if (y != nullptr) *y = r.y;
    if (speed != nullptr) *speed = r.speed;
}

float CPath::XPosition(float t) const {
    float x;
    GetPosition(t, &x, nullptr, nullptr);
    return x;
}
float CPath::YPosition(float t) const {
    float y;
    GetPosition(t, nullptr, &y, nullptr);
    return y;
}
float CPath::Speed(float t) const {
    float speed;
    GetPosition(t, nullptr, nullptr, &speed);
    return speed;
}

PathPoint CPath::GetPoint(int32_t i) const {
    if (i < 0 || i >= GetNumber()) return PathPoint{0, 0, 1};
    return m_points[size_t(i)];
}

PathComputedPoint CPath::GetComputedPoint(int32_t i) const {
    if (i < 0 || i >= GetComputedNumber()) return PathComputedPoint{};
    return m_computed[size_t(i)];
}

void CPath::Draw(float x, float y, bool absolute) const {
    if (g_PathDrawHooks.line_strip == nullptr) return;
    // One vertex per 4 units of length, rounded: length 100 gives 25, or 26 when closed. A path
    // too short to round up to 1 draws nothing.
    const int32_t n = X86_DoubleToInt32(std::nearbyint(double(m_length / 4)));
    if (n <= 0) return;
    int32_t vertices = m_closed ? n + 1 : n;
    if (vertices > kMaxDrawVertices || vertices < 0) vertices = kMaxDrawVertices;
    float ox = x, oy = y;
    if (!absolute) {
        ox -= XPosition(0);
        oy -= YPosition(0);
    }
    std::vector<PathDrawVertex> strip(static_cast<size_t>(vertices));
    const float step = 1.0f / float(vertices);
    // The vertices go forward along the polyline, so one walk over its
    // segments serves them all.
    int32_t segment = 0;
    for (int32_t k = 0; k < vertices; ++k) {
        const PathComputedPoint p = PositionFrom(float(k) * step, &segment);
        strip[size_t(k)] = {p.x + ox, p.y + oy};
    }
    g_PathDrawHooks.line_strip(strip.data(), vertices);
}

// Only for a path made with new; the pointer is dead afterwards.
void CPath::Delete() {
    Clear();
    delete this;
}

void CPath::AddComputed(float x, float y, float speed) {
    m_computed.push_back({x, y, speed, 0});
}

void CPath::Compute() {
    m_computed.clear();
    // Load stores the kind unchecked, so every value other than 1 counts as straight.
    if (m_kind == 1)
        ComputeSmooth();
    else
        ComputeStraight();
    ComputeLength();
}

void CPath::ComputeStraight() {
    if (m_points.empty()) return;
    for (const PathPoint& p : m_points)
        AddComputed(p.x, p.y, p.speed);
    // Repeating the first point adds the closing segment to the length and to sampling: 3 control
    // points give 4 computed ones.
    if (m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
}

// Each piece is a quadratic curve from the midpoint before a control point to the midpoint after
// it, bent towards that point, so neighbouring pieces meet at a shared midpoint. An open path also
// gets its real first and last points, and with 1 or 2 points it has no pieces at all.
void CPath::ComputeSmooth() {
    const int32_t n = GetNumber();
    if (n < 1) return;
    if (!m_closed) AddComputed(m_points[0].x, m_points[0].y, m_points[0].speed);
    // With 5 points an open path bends at points 1 to 3, while a closed one makes 5 pieces,
    // bending at 1 to 4 and then, through the modulo, at 0.
    const int32_t last = m_closed ? n - 1 : n - 3;
    const int32_t depth = m_precision < 0 ? 0 : (m_precision > kMaxDepth ? kMaxDepth : m_precision);
    for (int32_t k = 1; k <= last + 1; ++k) {
        const PathComputedPoint a = FromControl(m_points[size_t((k - 1) % n)]);
        const PathComputedPoint b = FromControl(m_points[size_t(k % n)]);
        const PathComputedPoint c = FromControl(m_points[size_t((k + 1) % n)]);
        HandlePiece(depth, Mid(a, b), b, Mid(b, c));
    }
    if (!m_closed) {
        AddComputed(m_points[size_t(n - 1)].x, m_points[size_t(n - 1)].y, m_points[size_t(n - 1)].speed);
    } else if (!m_computed.empty()) {
        // The curve does not pass through the control points in general, so it closes on its own
        // first computed point. At depth 0 no piece adds a point and a closed path stays empty.
        const PathComputedPoint first = m_computed[0];
        AddComputed(first.x, first.y, first.speed);
    }
}

// Splits the curve at its middle m and refines each half, with the midpoint towards c as the
// half's control. Only middles are added, never s or e, so a depth of 4 gives at most 15 points
// and 8 at most 255.
void CPath::HandlePiece(int32_t depth, const PathComputedPoint& s, const PathComputedPoint& c,
                        const PathComputedPoint& e) {
    if (depth <= 0) return;
    const PathComputedPoint m{(s.x + 2 * c.x + e.x) / 4, (s.y + 2 * c.y + e.y) / 4,
                              (s.speed + 2 * c.speed + e.speed) / 4, 0};
    // A half is refined only while its control is more than 4 units from its end (16 squared). The
    // middle is added between the two calls, which keeps the points in order along the curve.
    if (SquaredDistance(s, c) > 16) HandlePiece(depth - 1, s, Mid(s, c), m);
    AddComputed(m.x, m.y, m.speed);
    if (SquaredDistance(c, e) > 16) HandlePiece(depth - 1, m, Mid(c, e), e);
}

void CPath::ComputeLength() {
    m_length = 0;
    m_time = 0;
    if (m_computed.empty()) return;
    m_computed[0].distance = 0;
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const PathComputedPoint& a = m_computed[i - 1];
        PathComputedPoint& b = m_computed[i];
        const double dx = double(b.x) - double(a.x);
        const double dy = double(b.y) - double(a.y);
        const float d = float(std::sqrt(dx * dx + dy * dy));
        m_length += d;
        // The last point's distance equals m_length exactly, which PositionFrom relies on when
        // scaling t.
        b.distance = m_length;
        // Speeds are percentages: 60 units between speeds 100 and 50 average 75 and add 80 to the
        // time.
        m_time += d / (((a.speed + b.speed) / 2) / 100);
    }
}
