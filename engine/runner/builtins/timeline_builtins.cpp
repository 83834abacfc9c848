// Timeline builtins over the timeline table.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/objects/timeline.h"

// Looks up timelines by index to query them or edit their moments. Functions that work on the
// moments fetch a CTimeLine pointer and test it for null: the edits then do nothing, and the size
// and last-moment queries answer -1.
void F_TimelineExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, TimeLine_Exists(QbGetInt32(args, 0)));
}

void F_TimelineName(ZR_BUILTIN_ARGS) {
    QbSetText(result, TimeLine_Name(QbGetInt32(args, 0)));
}

void F_TimelineAdd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, TimeLine_Add());
}

void F_TimelineDelete(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    // Ends the call after the report, so TimeLine_Delete only sees an index that exists.
    if (!TimeLine_Exists(index)) {
        RB_Report("Trying to delete non-existing timeline.");
        return QbSetReal(result, 0);
    }
    QbSetTruth(result, TimeLine_Delete(index));
}

void F_TimelineClear(ZR_BUILTIN_ARGS) {
    if (CTimeLine* timeline = TimeLine_Get(QbGetInt32(args, 0))) timeline->Clear();
}

void F_TimelineMomentAddScript(ZR_BUILTIN_ARGS) {
    CTimeLine* timeline = TimeLine_Get(QbGetInt32(args, 0));
    const int32_t time = QbGetInt32(args, 1), script = QbGetInt32(args, 2);
    if (timeline == nullptr) return;
    // A negative FindMoment means no moment at that time. Adding script 5 and then 8 at time 30
    // takes the add branch first and SetMomentScript second.
    if (timeline->FindMoment(time) < 0)
        timeline->AddScriptMoment(time, script);
    else
        timeline->SetMomentScript(time, script);
}

void F_TimelineMomentClear(ZR_BUILTIN_ARGS) {
    CTimeLine* timeline = TimeLine_Get(QbGetInt32(args, 0));
    const int32_t time = QbGetInt32(args, 1);
    if (timeline != nullptr) timeline->DeleteMoment(time);
}

void F_TimelineMomentAdd(ZR_BUILTIN_ARGS) {
    RB_Log("timeline_moment_add :: deprecated function");
}

void F_TimelineSize(ZR_BUILTIN_ARGS) {
    const CTimeLine* timeline = TimeLine_Get(QbGetInt32(args, 0));
    QbSetReal(result, timeline != nullptr ? timeline->MomentCount() : -1);
}

void F_TimelineMaxMoment(ZR_BUILTIN_ARGS) {
    const CTimeLine* timeline = TimeLine_Get(QbGetInt32(args, 0));
    if (timeline == nullptr) return QbSetReal(result, -1);
    const int32_t count = timeline->MomentCount();
    // Taking the last entry as the maximum relies on moments being kept in ascending time: for 10,
    // 25, 40 it reads index 2. An empty timeline gives 0, which avoids asking for index -1.
    QbSetReal(result, count > 0 ? timeline->MomentTime(count - 1) : 0);
}
