// Asynchronous buffer saves and loads: each call, or each group of calls
// between a group's begin and end, becomes one request record; the frame's
// asynchronous pass does all its file work when it next visits the record
// and hands back a "save and load" event (subtype 72) whose map holds "id",
// "status" (1, or 0 when any file failed) and "error" (0).
//
// A save copies its bytes when it is called (clipped to the buffer), so
// later changes to the buffer do not reach the file. A load holds a
// reference on its buffer until the event, so the buffer cannot be deleted
// meanwhile. Files go to the folder of the group in the save area
// ("default" outside a group); a load reads that folder first, then the
// plain name. All of it runs on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"

constexpr int32_t kAsyncSubtypeSaveLoad = 72;

// Request ids, or -1 while a group is open and after a call-time error.
int32_t AsyncSaveLoad_QueueSave(int32_t buffer_id, const std::string& name, int32_t offset, int32_t size);
int32_t AsyncSaveLoad_QueueLoad(int32_t buffer_id, const std::string& name, int32_t offset, int32_t size);
void AsyncSaveLoad_GroupBegin(const std::string& name);
int32_t AsyncSaveLoad_GroupEnd();
// True for the options that are taken ("subtitle", "slottitle",
// "showdialog"). "temprloc" names a folder that may be written; only a
// folder inside the save area is accepted.
bool AsyncSaveLoad_GroupOption(const std::string& option, const RValue& value);
// Forgets the pending calls and the open group (the end of the run); the
// buffer references of pending loads are given back.
void AsyncSaveLoad_Reset();
