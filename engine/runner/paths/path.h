// Path resources: control points with a speed factor each, the polyline
// computed from them (straight or smooth, open or closed), measurement and
// sampling along that polyline, the editing operations, and the table of
// paths that the game data fills and scripts extend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A control point. Speed is a percentage of the follower's path speed.
struct PathPoint {
    float x = 0, y = 0, speed = 1.0f;
};

// A point of the computed polyline; distance is measured along the polyline
// from its first point.
struct PathComputedPoint {
    float x = 0, y = 0, speed = 0, distance = 0;
};

// Bytes of a stored path record before its points, and of one point.
inline constexpr size_t kPathRecordHeaderSize = 20;
inline constexpr size_t kPathRecordPointSize = 12;

struct CPath {
  public:
    CPath();
    ~CPath() = default;
    CPath(const CPath&) = delete;
    CPath& operator=(const CPath&) = delete;

    // Kind, closed flag, precision and points from a stored path record of
    // `size` bytes (name offset, kind, closed, precision, count, points).
    // Kind and precision are taken as stored. False, leaving the path as it
    // was, when the record is shorter than its point count needs.
    bool Load(const uint8_t* record, size_t size);
    // Copies kind, closed flag, precision and control points (not the name).
    void Assign(const CPath& other);
    // Appends copies of the other path's control points; null or empty: nothing.
    void Append(const CPath* other);

    // Point editing. Returns the new point's index.
    int32_t AddPoint(float x, float y, float speed);
    // 0 <= i <= count: inserts before point i; otherwise nothing.
    void InsertPoint(int32_t i, float x, float y, float speed);
    // 0 <= i < count; otherwise nothing.
    void ChangePoint(int32_t i, float x, float y, float speed);
    void DeletePoint(int32_t i);
    // Drops every control and computed point.
    void Clear();

    // Kind as unsigned: above 1 becomes 0 (straight).
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);

    // Transforms of the control points; Mirror, Flip, Rotate and Rescale work
    // about the centre of the control points' bounding box.
    void Shift(float dx, float dy);
    void Mirror();
    void Flip();
    // Positive degrees turn clockwise on a y-down screen.
    void Rotate(float degrees);
    void Rescale(float sx, float sy);
    void Reverse();

    // The point at relative distance t (clamped to 0..1, NaN as 0). A path
    // without computed points gives x 0, y 0, speed 100.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float XPosition(float t) const;
    float YPosition(float t) const;
    float Speed(float t) const;

    float GetLength() const { return m_length; }
    // Sum of segment length / (mean speed of its ends / 100).
    float GetTime() const { return m_time; }
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetNumber() const { return int32_t(m_points.size()); }
    // Control point i; outside the points: x 0, y 0, speed 1.
    PathPoint GetPoint(int32_t i) const;

    int32_t GetComputedNumber() const { return int32_t(m_computed.size()); }
    // Computed point i; outside the polyline: all zero.
    PathComputedPoint GetComputedPoint(int32_t i) const;

    // Draws the path as one line strip through the draw hook: with absolute,
    // offset by (x, y); otherwise placed so that its start lands on (x, y).
    void Draw(float x, float y, bool absolute) const;

    // Clears the path and destroys it.
    void Delete();

  private:
    // GetPosition with the segment search starting at *segment, which must
    // not lie past the segment t falls in; the search leaves it at that
    // segment, so increasing t walk the polyline once.
    PathComputedPoint PositionFrom(float t, int32_t* segment) const;
    void Compute();
    void ComputeStraight();
    void ComputeSmooth();
    void HandlePiece(int32_t depth, const PathComputedPoint& s, const PathComputedPoint& c,
                     const PathComputedPoint& e);
    void ComputeLength();
    void AddComputed(float x, float y, float speed);
    void BoxCentre(float* cx, float* cy) const;

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int32_t m_kind = 0;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
    float m_time = 0;
};

// Drawing of paths is done by the drawing subsystem through this hook: it
// takes one line strip of points in room coordinates and gives each vertex
// the drawing depth and draw colour. Unset: nothing is drawn.
struct PathDrawVertex {
    float x = 0, y = 0;
};
struct PathDrawHooks {
    void (*line_strip)(const PathDrawVertex* vertices, int32_t count) = nullptr;
};
extern PathDrawHooks g_PathDrawHooks;

// Segments the position searches have stepped over since start-up (main
// thread only): the work a sampling of a path costs, which tests read.
extern uint64_t g_PathSegmentSteps;

// ---- The path table -----------------------------------------------------------------------
// A path index is a slot; deleting a path leaves its slot empty for good.

// Empties the table (before the game data is read).
void Path_Init();
// Deletes every path; no slots remain.
void Path_FreeAll();
// Appends a slot with a new empty path named "__newpath<index>".
int32_t Path_Add();
// Appends a copy of the source path; -1 when the source slot is empty.
int32_t Path_Duplicate(int32_t source);
// Copies the source path into the target slot (making a path there when the
// slot is empty). False for a missing source, a target out of range, or a
// path assigned to itself (also reported).
bool Path_Assign(int32_t target, int32_t source);
// False for an index out of range or an empty slot.
bool Path_Delete(int32_t index);
// The path, or null.
CPath* Path_Data(int32_t index);
bool Path_Exists(int32_t index);
// Slots, empty ones included.
int32_t Path_Number();
// Slots among them that hold a path.
int32_t Path_CountUsed();
// "<undefined>" for an index out of range or an empty slot.
const char* Path_Name(int32_t index);
// Lowest slot holding a path with exactly this name; -1 if none.
int32_t Path_Find(const char* name);

// Puts a path into a slot (null: empties it), growing the table as needed;
// the previous path and name of the slot are freed. For the data loader.
void Path_Set(int32_t index, CPath* path, const char* name);

// Connects the path table to the data reader, the resource builtins, path
// following and the table hooks of the runner.
void Path_Install();
