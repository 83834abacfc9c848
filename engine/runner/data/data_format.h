// The game data file's format: chunk tags, record layouts and versions. The
// engine's loaders and the data-file tool (tools/datapack) both build on this
// header, so the writer and the readers cannot disagree about a field.
//
// The file is an IFF-style container, every integer 32-bit little-endian:
//   "FORM", length of the rest (file length - 8), then chunks back to back,
//   each a four-letter tag, a body length and the body.
// Every offset stored inside a body counts from the first byte of the file;
// an offset of 0 means none. A string is a 32-bit byte count, the bytes and a
// terminating zero; string fields hold the offset of the first character.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/object/with_iterator.h"
#include "engine/runner/base/event_numbering.h"

namespace data_format {

// A tag's four letters read as one little-endian word ("GEN8" is 0x384E4547).
constexpr uint32_t Tag(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// ---- Container ---------------------------------------------------------------

constexpr uint32_t kTagForm = Tag("FORM");
constexpr uint32_t kTagFormReversed = Tag("MROF"); // also accepted as the magic
constexpr size_t kContainerHeaderSize = 8;         // magic, length
constexpr size_t kChunkHeaderSize = 8;             // tag, body length

// Chunks of the game data file.
constexpr uint32_t kTagGEN8 = Tag("GEN8"); // general header
constexpr uint32_t kTagGEN7 = Tag("GEN7"); // older general header, same layout
constexpr uint32_t kTagGENL = Tag("GENL"); // older general header, same layout
constexpr uint32_t kTagOPTN = Tag("OPTN"); // game options and constants
constexpr uint32_t kTagLANG = Tag("LANG"); // language table
constexpr uint32_t kTagEXTN = Tag("EXTN"); // extension packages
constexpr uint32_t kTagSOND = Tag("SOND"); // sounds
constexpr uint32_t kTagAGRP = Tag("AGRP"); // audio groups
constexpr uint32_t kTagSPRT = Tag("SPRT"); // sprites
constexpr uint32_t kTagBGND = Tag("BGND"); // backgrounds
constexpr uint32_t kTagPATH = Tag("PATH"); // paths
constexpr uint32_t kTagSCPT = Tag("SCPT"); // scripts
constexpr uint32_t kTagGLOB = Tag("GLOB"); // global-initialisation code list
constexpr uint32_t kTagZREN = Tag("ZREN"); // game-end code list
constexpr uint32_t kTagSHDR = Tag("SHDR"); // shaders
constexpr uint32_t kTagFONT = Tag("FONT"); // fonts
constexpr uint32_t kTagTMLN = Tag("TMLN"); // timelines
constexpr uint32_t kTagOBJT = Tag("OBJT"); // objects
constexpr uint32_t kTagROOM = Tag("ROOM"); // rooms
constexpr uint32_t kTagTPAG = Tag("TPAG"); // texture-page entries
constexpr uint32_t kTagTXTR = Tag("TXTR"); // textures
constexpr uint32_t kTagCODE = Tag("CODE"); // code entries
constexpr uint32_t kTagFUNC = Tag("FUNC"); // function references and code locals
constexpr uint32_t kTagAUDO = Tag("AUDO"); // audio data
constexpr uint32_t kTagEMBI = Tag("EMBI"); // embedded images
constexpr uint32_t kTagTGIN = Tag("TGIN"); // texture groups
constexpr uint32_t kTagVARI = Tag("VARI"); // variable references
constexpr uint32_t kTagSTRG = Tag("STRG"); // string table
// Chunks that are passed over.
constexpr uint32_t kTagDAFL = Tag("DAFL");
constexpr uint32_t kTagHELP = Tag("HELP");
constexpr uint32_t kTagRASP = Tag("RASP");
constexpr uint32_t kTagPSPS = Tag("PSPS");
constexpr uint32_t kTagSTAT = Tag("STAT");

// Chunks of the debug-information file (same container).
constexpr uint32_t kTagDBGI = Tag("DBGI");
constexpr uint32_t kTagINST = Tag("INST");

// ---- Versions written by the data-file tool ----------------------------------------

constexpr int32_t kDataVersion = 17;         // the header's data version
constexpr int32_t kHeaderMajorVersion = 2;   // 2 or more: layers and cameras
constexpr int32_t kRoomRecordVersion = 2;    // rooms carry a layer list
constexpr int32_t kOptionsLayoutVersion = 2; // the newer OPTN layout

// Data version from which VARI, FUNC and CODE use their newer layouts.
constexpr int32_t kNewFormatDataVersion = 15;

// ---- General header (GEN8, GEN7, GENL) -----------------------------------------------

namespace gen8 {
constexpr size_t kDebugFlag = 0x00;      // byte
constexpr size_t kDataVersion = 0x01;    // byte
constexpr size_t kOverlayName = 0x04;    // string
constexpr size_t kConfigName = 0x08;     // string
constexpr size_t kLastInstanceId = 0x0C; // highest instance id placed by the rooms
constexpr size_t kLastTileId = 0x10;     // highest tile id placed by the rooms
constexpr size_t kGameId = 0x14;         // signed
constexpr size_t kKeptWords = 0x18;      // four words
constexpr size_t kGameName = 0x28;       // string
constexpr size_t kMajorVersion = 0x2C;   // signed
constexpr size_t kMinorVersion = 0x30;   // signed, data version 8 and above
constexpr size_t kWindowWidth = 0x3C;    // data version 8 and above
constexpr size_t kWindowHeight = 0x40;   // data version 8 and above
constexpr size_t kOptionFlags = 0x44;    // data version 8 and above
constexpr size_t kKeptWord48 = 0x48;
constexpr size_t kKeptWords4C = 0x4C;  // four words
constexpr size_t kDisplayName = 0x64;  // data version 10 and above
constexpr size_t kValue64 = 0x68;      // data version 11 and above, low word first
constexpr size_t kFeatureFlags = 0x70; // data version 12 and above, low word first
constexpr size_t kSteamAppId = 0x78;   // data version 13 and above
constexpr size_t kKeptWord7C = 0x7C;   // data version 14 and above

// Where the room order's count lies; its indices follow it.
constexpr size_t RoomOrderOffset(int32_t data_version) {
    if (data_version < 8) return 0x24;
    if (data_version < 10) return 0x64;
    if (data_version == 10) return 0x68;
    if (data_version == 11) return 0x70;
    if (data_version == 12) return 0x78;
    if (data_version == 13) return 0x7C;
    return 0x80;
}
// From data version 14 the order is followed by 40 reserved bytes and the
// game speed (32-bit float, read only in version-2 mode).
constexpr int32_t kGameSpeedDataVersion = 14;
constexpr size_t kRoomOrderReservedBytes = 40;
constexpr size_t GameSpeedOffset(uint32_t room_count) {
    return 0x84 + 4 * size_t(room_count) + 40;
}
// Bytes a header of the version with that many rooms occupies.
constexpr size_t HeaderSize(int32_t data_version, uint32_t room_count) {
    return data_version >= kGameSpeedDataVersion ? GameSpeedOffset(room_count) + 4
                                                 : RoomOrderOffset(data_version) + 4 + 4 * size_t(room_count);
}

// Option flags (word 0x44).
constexpr uint32_t kFlagFullScreen = 0x1;
constexpr uint32_t kFlagWaitVerticalBlank = 0x2;
constexpr uint32_t kFlagKeepAspect = 0x10;
constexpr uint32_t kFlagShowCursor = 0x20;
constexpr uint32_t kFlagResizable = 0x40;
constexpr uint32_t kFlagNoExternalCalls = 0x1000;
constexpr uint32_t kFlagRoamingSaveArea = 0x2000;
constexpr uint32_t kFlagBorderless = 0x4000;
constexpr uint32_t kFlagCollector = 0x8000;
constexpr uint32_t kFlagSplash = 0x10000;

// Feature word (0x70): bit 2 enables the standard pads (game controllers).
constexpr uint64_t kFeatureStandardPads = 0x4;
} // namespace gen8

// ---- Options (OPTN) -------------------------------------------------------------------

namespace optn {
// Newer layout: the first word is negative.
constexpr size_t kMarker = 0;
constexpr size_t kLayoutVersion = 4;
constexpr size_t kFlags = 8;
constexpr size_t kIgnored16 = 16;
constexpr size_t kWindowColour = 20;
constexpr size_t kColourDepth = 24;
constexpr size_t kResolution = 28;
constexpr size_t kFrequency = 32;
constexpr size_t kIgnored36 = 36;
constexpr size_t kIgnored40 = 40;
constexpr size_t kTextReference = 52;
constexpr size_t kSwitch56 = 56;
constexpr size_t kConstantCount = 60;
constexpr size_t kConstants = 64; // count x {name offset, value offset}
constexpr size_t kConstantRecordSize = 8;

// Flags of the newer layout.
constexpr uint32_t kFullScreen = 0x1;
constexpr uint32_t kNewAudio = 0x4;
constexpr uint32_t kShowCursor = 0x10;
constexpr uint32_t kChangeDisplayMode = 0x80;
constexpr uint32_t kAltEnterFullScreen = 0x200;
constexpr uint32_t kFreezeInactive = 0x8000;
constexpr uint32_t kAbortOnError = 0x200000;
constexpr uint32_t kVersion5Only = 0x800000;
constexpr uint32_t kSpatialIndex = 0x4000000;
constexpr uint32_t kSpatialIndexBoxes = 0x8000000;
constexpr uint32_t kSandboxOff = 0x10000000;

// Older layout: a flat list of words; the first is 0 or positive.
namespace old {
constexpr size_t kFullScreen = 0;
constexpr size_t kNewAudio = 8;
constexpr size_t kShowCursor = 16;
constexpr size_t kIgnored20 = 20;
constexpr size_t kWindowColour = 32;
constexpr size_t kChangeDisplayMode = 36;
constexpr size_t kColourDepth = 40;
constexpr size_t kResolution = 44;
constexpr size_t kFrequency = 48;
constexpr size_t kAltEnterFullScreen = 60;
constexpr size_t kFreezeInactive = 88;
constexpr size_t kTextReference = 104;
constexpr size_t kSwitch112 = 112;
constexpr size_t kAbortOnError = 128;
constexpr size_t kVersion5Only = 136;
constexpr size_t kConstantCount = 140;
constexpr size_t kConstants = 144;
} // namespace old

// Reserved constant names.
constexpr const char* kSleepMarginName = "@@SleepMargin";
constexpr const char* kDrawColourName = "@@DrawColour";
} // namespace optn

// ---- Language (LANG) -----------------------------------------------------------------

namespace lang {
constexpr size_t kLanguageCount = 4;
constexpr size_t kEntryCount = 8;
constexpr size_t kEntries = 12; // E text offsets, then L records of (E + 2) words
} // namespace lang

// ---- Variables and functions (VARI, FUNC) ----------------------------------------------

namespace vari {
constexpr size_t kGlobalCount = 0;
constexpr size_t kInstanceCount = 4; // 0 is read as 2
constexpr size_t kLocalCount = 8;
constexpr size_t kRecords = 12;
constexpr size_t kRecordSize = 20;    // name, kind, id, occurrences, first occurrence
constexpr size_t kOldRecordSize = 12; // name, occurrences, first occurrence
constexpr size_t kMinimumBody = 32;
// A record's kind is the target its name is looked up in (kTargetSelf,
// kTargetGlobal, kTargetLocal); a builtin variable has kTargetSelfOrGlobal as
// its kind and its id.
// The operand's top nibble is kept when the id is written in.
constexpr uint32_t kOperandIdMask = 0x0FFFFFFF;
constexpr uint32_t kOldDistanceMask = 0x1FFFFFFF;
// The id under which the collector's "arguments" variable is defined.
constexpr int32_t kArgumentsId = 10000000;
// The most global or instance variable slots a file may declare (the name
// tables and the global object are sized by the counts).
constexpr int32_t kMaxVariableSlots = 1 << 20;
} // namespace vari

namespace func {
constexpr size_t kRecordSize = 12; // name, occurrences, first occurrence
} // namespace func

// An occurrence is an instruction word; its operand word follows it.
constexpr size_t kOccurrenceOperand = 4;

// ---- Code (CODE) ----------------------------------------------------------------------

namespace code {
// Newer layout record: name, length, {locals, argument word}, code address
// relative to word 3, offset inside a shared block.
constexpr size_t kRecordSize = 20;
constexpr size_t kCodeAddressWord = 12;
// Older layout: name, length, then the code itself.
constexpr size_t kOldRecordHeader = 8;
} // namespace code

// ---- Code lists (GLOB, ZREN), scripts (SCPT) ----------------------------------------------

namespace scpt {
constexpr size_t kRecordSize = 8; // name offset, code index
} // namespace scpt

// ---- Textures (TPAG, TXTR) ------------------------------------------------------------

namespace tpag {
constexpr size_t kEntrySize = 22;    // eleven 16-bit fields
constexpr size_t kTextureField = 20; // signed 16-bit texture index
} // namespace tpag

namespace txtr {
// Version-2 entries: flags word, extra word, data offset; else flags, data.
constexpr size_t kEntrySizeVersion2 = 12;
constexpr size_t kEntrySize = 8;
} // namespace txtr

// ---- Objects (OBJT) --------------------------------------------------------------------

namespace objt {
constexpr size_t kName = 0;
constexpr size_t kSprite = 4;
constexpr size_t kVisible = 8;
constexpr size_t kSolid = 12;
constexpr size_t kDepth = 16;
constexpr size_t kPersistent = 20;
constexpr size_t kParent = 24;
constexpr size_t kMask = 28;
constexpr size_t kUsesPhysics = 32; // data version 6 and later
constexpr size_t kShapePointCount = 64;
constexpr size_t kShapePoints = 80; // data version 9 and later
constexpr size_t kRecordSize = 80;  // before the shape points
// Event records: subtype, action count, action offsets; the action record
// holds the code index at offset 32.
constexpr size_t kActionCodeIndex = 32;
constexpr size_t kActionRecordSize = 36;
using ::kEventTypeCount; // one event list per event type
} // namespace objt

// ---- Rooms (ROOM) ------------------------------------------------------------------------

namespace room {
constexpr size_t kName = 0;
constexpr size_t kCaption = 4;
constexpr size_t kWidth = 8;
constexpr size_t kHeight = 12;
constexpr size_t kSpeed = 16;
constexpr size_t kPersistent = 20;
constexpr size_t kColour = 24;
constexpr size_t kShowColour = 28;
constexpr size_t kCreationCode = 32;
constexpr size_t kFlags = 36;         // 16 bits
constexpr size_t kRecordVersion = 38; // 16 bits
constexpr size_t kBackgrounds = 40;
constexpr size_t kViews = 44;
constexpr size_t kInstances = 48;
constexpr size_t kTiles = 52;
constexpr size_t kPhysics = 56;
constexpr size_t kGravityX = 76;
constexpr size_t kGravityY = 80;
constexpr size_t kPixelsToMetres = 84;
constexpr size_t kLayers = 88; // record version 2 and later
constexpr size_t kRecordSize = 92;

constexpr uint16_t kFlagViewsEnabled = 0x1;
constexpr uint16_t kFlagClearViewBackground = 0x2;
constexpr uint16_t kFlagKeepDisplayBuffer = 0x4;

constexpr size_t kBackgroundEntrySize = 40; // ten words
constexpr size_t kViewEntrySize = 56;       // fourteen words
constexpr size_t kInstanceRecordSize = 48;  // twelve words
constexpr size_t kTileRecordSize = 48;      // twelve words
constexpr int32_t kSlotCount = 8;           // backgrounds and views
} // namespace room

} // namespace data_format
