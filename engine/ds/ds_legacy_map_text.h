// The legacy text of maps: entries "d:KEY:VALUE" separated by ",". The digit
// d says which fields are strings (bit 0 the key, bit 1 the value). A string
// field is its bytes as hex digit pairs; a number field is the 8 bytes of the
// double as hex digit pairs, most significant first, missing low bytes zero
// ("3FF0" is 1.0). Only the digits and the uppercase letters A to F are
// accepted in fields.
#pragma once

#include <cstddef>

#include "engine/core/value/rvalue.h"

class CDS_Map;

// Reads the whole text into map (a key met twice keeps its first value).
// False on any malformed entry; the map may then hold the entries before it.
bool DsLegacyMapText_Read(const char* text, CDS_Map* map);

// One field starting at text[*pos], up to the next ',' or ':' or the end;
// *pos ends on the character that ended the field. False when the field is
// malformed (a character outside 0-9 A-F, an odd number of digits, or a
// number of more than 8 bytes).
bool LegacyText_ReadNumber(const char* text, size_t* pos, double* out);
bool LegacyText_ReadString(const char* text, size_t* pos, RValue* out);
