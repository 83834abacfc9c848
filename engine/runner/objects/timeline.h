// Timelines: resources holding moments, points in time counted in steps,
// each with code to run (a handler or a script). An instance runs one
// timeline at a time; the timeline pass advances its position by its speed
// every step and runs the moments passed over.
//
// The timeline table maps timeline indices to timelines and their names; a
// slot may be empty.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/object/event.h"

class CInstance;

// A moment's code: a handler, or a script reference, or nothing.
struct TimeLineMomentCode {
    CEvent* event = nullptr;
    int32_t script = -1;
    bool HasCode() const { return event != nullptr || script >= 0; }
};

class CTimeLine {
  public:
    CTimeLine() = default;
    ~CTimeLine() { Clear(); }
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Forgets script references, destroys every handler, empties the moments.
    void Clear();

    int32_t MomentCount() const { return int32_t(m_times.size()); }
    // Null outside 0 .. count - 1.
    const TimeLineMomentCode* MomentCode(int32_t i) const;
    // 0 outside 0 .. count - 1.
    int32_t MomentTime(int32_t i) const;
    // The moment with exactly that time, or -1.
    int32_t FindMoment(int32_t time) const;
    // 0 when empty; the count when t is past the last time; else the first
    // moment whose time is at least t.
    int32_t FirstAtOrAfter(double t) const;
    // -1 when empty or the first time is past t; else the last moment whose
    // time is at most t.
    int32_t LastAtOrBefore(double t) const;

    // Appends a moment running a handler (the loader's moments, in time order).
    void AppendEventMoment(int32_t time, int32_t code_index);
    // Inserts a script moment after the moments of a smaller or equal time;
    // nothing when a moment of exactly that time exists.
    void AddScriptMoment(int32_t time, int32_t script);
    // The moment of exactly that time runs the script instead of its code.
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment of exactly that time: its code is destroyed and the
    // later moments move down one place; the count stays, the last place
    // keeping its time without code.
    void DeleteMoment(int32_t time);

  private:
    std::vector<TimeLineMomentCode> m_codes;
    std::vector<int32_t> m_times;
};

// ---- The timeline table --------------------------------------------------------

void TimeLine_Init();
// Runs the moment preparation for every timeline, with the running-event
// record set as for the moment; true.
bool TimeLine_Prepare();
// A new empty timeline named "__newtimeline" + index at index = length.
int32_t TimeLine_Add();
// Enters a timeline at the index (the table grows to hold it); the table
// owns it.
void TimeLine_Set(int32_t index, CTimeLine* timeline, const std::string& name);
// Null for a negative index, past the end or an empty slot.
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// False when absent; otherwise destroys it and moves every later timeline and
// name down one index, the last slot becoming empty.
bool TimeLine_Delete(int32_t index);
int32_t TimeLine_Find(const std::string& name);
// The name, or "<undefined>".
std::string TimeLine_Name(int32_t index);
// The table length.
int32_t TimeLine_Number();
// Slots that hold a timeline.
int32_t TimeLine_CountInUse();
void TimeLine_Free();

// ---- Instance state and the pass ---------------------------------------------

// Position and speed read -1 without the instance's path-and-timeline record.
float Timeline_GetPosition(CInstance* instance);
float Timeline_GetSpeed(CInstance* instance);
// Writes make the record when absent.
void Timeline_SetPosition(CInstance* instance, float position);
void Timeline_SetPreviousPosition(CInstance* instance, float position);

// The step's timeline pass.
void Run_Timelines();
