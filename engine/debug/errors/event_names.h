// Readable event names for the error report's context block ("of %s"),
// built from the event numbering.
#pragma once

#include <cstdint>
#include <string>

std::string Event_GetName(int32_t type, int32_t subtype);
std::string Event_GetKeyName(int32_t key);
std::string Event_GetMouseName(int32_t subtype);
std::string Event_GetOtherName(int32_t subtype);
std::string Event_GetAsyncName(int32_t subtype);

// The rows of the name tables (keys with names of their own, mouse, other
// and asynchronous subtypes).
int32_t EventNames_KeyRows();
int32_t EventNames_MouseRows();
int32_t EventNames_OtherRows();
int32_t EventNames_AsyncRows();
