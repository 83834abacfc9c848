// The path table as the resource builtins, path following and the runner
// reach it, and the installation of the table into those hooks.
#include <string>

#include "engine/core/object/path_hooks.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/motion/motion_commands_game.h"
#include "engine/runner/paths/path.h"
#include "engine/runner/paths/path_loader.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/base/runner_hooks.h"

namespace {

// Adapts the index-based interface to the path table. Each call looks its path up again and keeps
// no pointer, so a path deleted between calls is simply not found. On a missing path the edits do
// nothing and the queries return a fixed value.
class PathTableLibrary final : public PathLibrary {
  public:
    bool Exists(int32_t path) const override { return Path_Exists(path); }
    std::string Name(int32_t path) const override { return Path_Name(path); }
    int32_t Find(const std::string& name) const override { return Path_Find(name.c_str()); }
    int32_t Add() override { return Path_Add(); }
    bool Delete(int32_t path) override { return Path_Delete(path); }
    int32_t Duplicate(int32_t path) override { return Path_Duplicate(path); }
    bool Assign(int32_t target, int32_t source) override { return Path_Assign(target, source); }
    void Append(int32_t path, int32_t other) override {
        // Append accepts the null of a missing other path. Both indices may be the same: 3 points
        // then become 6.
        if (CPath* p = Path_Data(path)) p->Append(Path_Data(other));
    }
    void AddPoint(int32_t path, float x, float y, float speed) override {
        // The new point's index is dropped here; it is PointCount - 1 afterwards.
        if (CPath* p = Path_Data(path)) p->AddPoint(x, y, speed);
    }
    void InsertPoint(int32_t path, int32_t n, float x, float y, float speed) override {
        // Range checks on n are left to CPath: n equal to the point count appends here, while
        // ChangePoint and DeletePoint ignore it.
        if (CPath* p = Path_Data(path)) p->InsertPoint(n, x, y, speed);
    }
    void ChangePoint(int32_t path, int32_t n, float x, float y, float speed) override {
        if (CPath* p = Path_Data(path)) p->ChangePoint(n, x, y, speed);
    }
    void DeletePoint(int32_t path, int32_t n) override {
        if (CPath* p = Path_Data(path)) p->DeletePoint(n);
    }
    void Clear(int32_t path) override {
        // The slot keeps its path, now without points, so Exists stays true, unlike after Delete.
        if (CPath* p = Path_Data(path)) p->Clear();
    }
    void Reverse(int32_t path) override {
        if (CPath* p = Path_Data(path)) p->Reverse();
    }
    void Mirror(int32_t path) override {
        if (CPath* p = Path_Data(path)) p->Mirror();
    }
    void Flip(int32_t path) override {
        if (CPath* p = Path_Data(path)) p->Flip();
    }
    void Rotate(int32_t path, float angle) override {
        if (CPath* p = Path_Data(path)) p->Rotate(angle);
    }
    void Rescale(int32_t path, float xscale, float yscale) override {
        if (CPath* p = Path_Data(path)) p->Rescale(xscale, yscale);
    }
    void Shift(int32_t path, float dx, float dy) override {
        if (CPath* p = Path_Data(path)) p->Shift(dx, dy);
    }
    void SetKind(int32_t path, int32_t kind) override {
        if (CPath* p = Path_Data(path)) p->SetKind(kind);
    }
    void SetClosed(int32_t path, bool closed) override {
        if (CPath* p = Path_Data(path)) p->SetClosed(closed);
    }
    void SetPrecision(int32_t path, int32_t precision) override {
        if (CPath* p = Path_Data(path)) p->SetPrecision(precision);
    }
    int32_t Kind(int32_t path) const override {
        // The 0 for a missing path is also the straight kind; only Exists tells the two apart.
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->GetKind() : 0;
    }
    int32_t Precision(int32_t path) const override {
        const CPath* p = Path_Data(path);
        // A loaded path reports its stored precision, which may lie outside 0..8 until
        // SetPrecision clamps it.
        return p != nullptr ? p->GetPrecision() : 0;
    }
    int32_t PointCount(int32_t path) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->GetNumber() : 0;
    }
    bool Closed(int32_t path) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr && p->GetClosed();
    }
    float Length(int32_t path) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->GetLength() : 0;
    }
    PathPoint Point(int32_t path, int32_t n) const override {
        const CPath* p = Path_Data(path);
        // The same value that GetPoint gives for an n out of range, so a caller can't tell a
        // missing path from a missing point.
        return p != nullptr ? p->GetPoint(n) : PathPoint{0, 0, 1};
    }
    float XPosition(int32_t path, float t) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->XPosition(t) : 0;
    }
    float YPosition(int32_t path, float t) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->YPosition(t) : 0;
    }
    float Speed(int32_t path, float t) const override {
        const CPath* p = Path_Data(path);
        // A missing path gives 0, but an existing path without computed points gives 100.
        return p != nullptr ? p->Speed(t) : 0;
    }
    float Time(int32_t path) const override {
        const CPath* p = Path_Data(path);
        return p != nullptr ? p->GetTime() : 0;
    }
};

// Holds no data of its own; g_Paths points at it once Path_Install has run, so it must live as
// long as the program uses that pointer.
PathTableLibrary g_PathTableLibrary;

} // namespace

// Connects the table to the loader, the reset and clear hooks, the resource builtins and path
// following. Until this runs, g_Paths does not point at this table.
void Path_Install() {
    ChunkDispatch_SetLoader(data_format::kTagPATH, Path_LoadChunk);
    // The reset before reading game data uses Path_Init, while both clearing hooks below use
    // Path_FreeAll, which deletes the paths.
    g_GameDataHooks.reset_paths = Path_Init;
    g_RoomHooks.paths_clear = Path_FreeAll;
    g_PathTableHooks.slot_count = Path_Number;
    g_PathTableHooks.clear_table = Path_FreeAll;
    g_Paths = &g_PathTableLibrary;

    // Gives null for a missing path. The functions below dereference their pointer untested, so
    // this result must be checked before it is passed to them.
    g_PathHooks.path_data = [](int32_t index) -> const CPath* { return Path_Data(index); };
    g_PathHooks.get_length = [](const CPath* path) { return path->GetLength(); };
    // GetPosition skips null outputs, so a caller may ask for just some of x, y and speed.
    g_PathHooks.get_point = [](const CPath* path, float t, float* x, float* y, float* speed) {
        path->GetPosition(t, x, y, speed);
    };
    g_PathHooks.x_position = [](const CPath* path, float t) { return path->XPosition(t); };
    g_PathHooks.y_position = [](const CPath* path, float t) { return path->YPosition(t); };
}
