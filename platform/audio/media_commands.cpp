/*
 * Turns text commands for an audio CD drive into kernel CD-ROM requests. Media_SendString passes a
 * command to the sender in place; the default one splits it into lower-case words, and Interpret
 * opens the drive when needed and hands the words to the verb's handler. Handlers that need the
 * disc's layout read its table of contents anew and calculate in frames, converting to the chosen
 * time format at the edges. The drive's descriptor and time format last from one command to the
 * next, so an earlier "set" changes how later positions are read and written.
 */
#include "platform/audio/media_commands.h"

#include <climits>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr const char* kDrivePath = "/dev/cdrom";
constexpr int32_t kFramesPerSecond = 75;

// Gives the variadic ioctl the fixed signature of MediaDriveRequest, so a simulated drive can take
// its place.
int KernelRequest(int fd, unsigned long request, void* argument) {
    return ioctl(fd, request, argument);
}

// The disc's table of contents: the first track's number and the start frame
// of every track, the lead-out's last.
struct Toc {
    int32_t first = 1;
    // Track n starts at starts[n - first]. The extra lead-out entry gives the last track an end,
    // and is why Tracks() subtracts one.
    std::vector<int32_t> starts;
    int32_t Tracks() const { return int32_t(starts.size()) - 1; }
};

struct Drive {
    int fd = -1;
    // Steers both ParsePosition and the replies of Status. Closing the drive leaves it as it is;
    // Media_SetDrive resets it.
    bool tmsf = false; // else milliseconds
    std::string path = kDrivePath;
    MediaDriveRequest request = KernelRequest;
};
Drive g_Drive;

int Request(unsigned long request, void* argument = nullptr) {
    return g_Drive.request(g_Drive.fd, request, argument);
}

// The address 00:02:00 becomes (0 * 60 + 2) * 75 + 0 = 150 frames.
int32_t Frames(const cdrom_msf0& msf) {
    return (int32_t(msf.minute) * 60 + int32_t(msf.second)) * kFramesPerSecond + int32_t(msf.frame);
}

bool Open() {
    if (g_Drive.fd >= 0) return true;
    // O_NONBLOCK lets the device open with no disc in it, which the door commands rely on. A
    // simulated drive passes through this real open too, so its path must be one that opens.
    g_Drive.fd = open(g_Drive.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return g_Drive.fd >= 0;
}

void Close() {
    if (g_Drive.fd >= 0) close(g_Drive.fd);
    g_Drive.fd = -1;
}

bool DiscPresent() {
    // The slot travels as the pointer's own value, not behind it. An answer other than
    // CDS_DISC_OK, even "no information", counts as no disc.
    return Open() &&
           Request(CDROM_DRIVE_STATUS, reinterpret_cast<void*>(uintptr_t(CDSL_CURRENT))) == CDS_DISC_OK;
}

// Appends to starts, so the caller passes a fresh Toc. Success leaves at least two entries, which
// is why callers use front() and back() unchecked; a failure may leave the list partly filled.
bool ReadToc(Toc* toc) {
    if (!DiscPresent()) return false;
    cdrom_tochdr header{};
    if (Request(CDROMREADTOCHDR, &header) != 0 || header.cdth_trk1 < header.cdth_trk0) return false;
    toc->first = header.cdth_trk0;
    // Runs one step past the last track to fetch the lead-out: for tracks 1 to 3, step 4 asks for
    // CDROM_LEADOUT.
    for (int track = header.cdth_trk0; track <= header.cdth_trk1 + 1; ++track) {
        cdrom_tocentry entry{};
        entry.cdte_track = uint8_t(track > header.cdth_trk1 ? CDROM_LEADOUT : track);
        entry.cdte_format = CDROM_MSF;
        if (Request(CDROMREADTOCENTRY, &entry) != 0) return false;
        toc->starts.push_back(Frames(entry.cdte_addr.msf));
    }
    return true;
}

bool SubChannel(cdrom_subchnl* sub) {
    if (!DiscPresent()) return false;
    *sub = cdrom_subchnl{};
    sub->cdsc_format = CDROM_MSF;
    return Request(CDROMSUBCHNL, sub) == 0;
}

// Rounds down: 150 frames give "2000", one frame gives "13".
std::string Milliseconds(int32_t frames) {
    return std::to_string(int64_t(frames) * 1000 / kFramesPerSecond);
}

std::string TwoDigits(int32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", int(n));
    return text;
}

// A whole number of at most 1,000,000,000 written in decimal digits only.
bool ParseCount(const std::string& text, int64_t* value) {
    // Ten digits at most keep the sum far inside 64 bits; the check after the loop then refuses
    // 1000000001 and above.
    if (text.empty() || text.size() > 10) return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > 1000000000) return false;
    *value = v;
    return true;
}

// A position as play and seek take it, in frames from the disc's start; a
// position past the end of the disc is refused. The sums are taken in 64
// bits, so no part can wrap another into range.
bool ParsePosition(const std::string& text, const Toc& toc, int32_t* frames) {
    std::vector<int64_t> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');) {
        int64_t v = 0;
        if (!ParseCount(part, &v)) return false;
        parts.push_back(v);
    }
    if (parts.empty()) return false;
    int64_t at = 0;
    if (!g_Drive.tmsf) {
        if (parts.size() != 1) return false;
        // Rounds down to a whole frame: "2010" gives 2010 * 75 / 1000 = 150 frames after the first
        // track's start.
        at = toc.starts.front() + parts[0] * kFramesPerSecond / 1000;
    } else {
        if (parts.size() > 4) return false;
        const int64_t track = parts[0] - toc.first;
        // An index equal to Tracks() is let through because it names the lead-out: with tracks 1
        // to 10, "11" is the end of the disc.
        if (track < 0 || track > toc.Tracks()) return false;
        // Parts left out count as zero: "4:2:5" becomes 4, 2, 5, 0, which is (2 * 60 + 5) * 75 =
        // 9375 frames into track 4.
        parts.resize(4, 0);
        at = toc.starts[size_t(track)] + (parts[1] * 60 + parts[2]) * kFramesPerSecond + parts[3];
    }
    if (at > toc.starts.back()) return false;
    *frames = int32_t(at);
    return true;
}

bool PlayFrames(int32_t from, int32_t to) {
    // Undoes Frames() for both ends: 9525 frames split into 2 minutes, 7 seconds and 0 frames.
    cdrom_msf msf{};
    msf.cdmsf_min0 = uint8_t(from / kFramesPerSecond / 60);
    msf.cdmsf_sec0 = uint8_t(from / kFramesPerSecond % 60);
    msf.cdmsf_frame0 = uint8_t(from % kFramesPerSecond);
    msf.cdmsf_min1 = uint8_t(to / kFramesPerSecond / 60);
    msf.cdmsf_sec1 = uint8_t(to / kFramesPerSecond % 60);
    msf.cdmsf_frame1 = uint8_t(to % kFramesPerSecond);
    return Request(CDROMPLAYMSF, &msf) == 0;
}

// play cdaudio [from X] [to Y]; seek cdaudio to X (playing is paused there).
uint32_t Play(const std::vector<std::string>& words, bool seek) {
    Toc toc;
    if (!ReadToc(&toc)) return kMediaErrorNotReady;
    // A `from` of -1 means no start was given. The end defaults to the lead-out, and a seek leaves
    // it there.
    int32_t from = -1, to = toc.starts.back();
    for (size_t i = 2; i < words.size(); ++i) {
        if (words[i] == "wait" || words[i] == "notify") continue;
        if (i + 1 >= words.size()) return kMediaErrorBadCommand;
        // For a seek, "to" names the target and so fills `from`, while the word "from" is refused
        // like an unknown one.
        int32_t* target = words[i] == "from" && !seek ? &from
                          : words[i] == "to"          ? (seek ? &from : &to)
                                                      : nullptr;
        if (target == nullptr || !ParsePosition(words[i + 1], toc, target)) return kMediaErrorBadCommand;
        ++i;
    }
    // A play without a start resumes a paused disc, or else begins at the first track. A seek
    // without a target keeps -1 and is refused below.
    if (!seek && from < 0) {
        cdrom_subchnl sub;
        if (SubChannel(&sub) && sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED)
            return Request(CDROMRESUME) == 0 ? kMediaErrorNone : kMediaErrorDeviceFailed;
        from = toc.starts.front();
    }
    if (from < 0 || to > toc.starts.back() || from >= to) return kMediaErrorBadCommand;
    if (!PlayFrames(from, to)) return kMediaErrorDeviceFailed;
    // A seek is a play towards the end of the disc paused at once, so a later plain play finds the
    // paused state and resumes from there.
    if (seek && Request(CDROMPAUSE) != 0) return kMediaErrorDeviceFailed;
    return kMediaErrorNone;
}

uint32_t Status(const std::vector<std::string>& words, std::string* reply) {
    const std::string what = words.size() > 2 ? words[2] : "";
    const std::string next = words.size() > 3 ? words[3] : "";
    if (what == "media" && next == "present") {
        *reply = DiscPresent() ? "true" : "false";
        return kMediaErrorNone;
    }
    if (what == "mode") {
        cdrom_subchnl sub;
        // A missing disc is a valid mode here: the reply says so and the command succeeds.
        if (!SubChannel(&sub)) return (*reply = "not ready"), kMediaErrorNone;
        *reply = sub.cdsc_audiostatus == CDROM_AUDIO_PLAY     ? "playing"
                 : sub.cdsc_audiostatus == CDROM_AUDIO_PAUSED ? "paused"
                                                              : "stopped";
        return kMediaErrorNone;
    }
    Toc toc;
    if (what == "number" && next == "of" && words.size() > 4 && words[4] == "tracks") {
        if (!ReadToc(&toc)) return kMediaErrorNotReady;
        *reply = std::to_string(toc.Tracks());
        return kMediaErrorNone;
    }
    if (what == "length") {
        if (!ReadToc(&toc)) return kMediaErrorNotReady;
        // The whole disc, unless a track is named below. A length of 15000 frames is answered as
        // "200000" in milliseconds or "03:20:00" in the other format, which has no track part
        // here.
        int32_t frames = toc.starts.back() - toc.starts.front();
        if (next == "track") {
            int64_t number = 0;
            if (words.size() <= 4 || !ParseCount(words[4], &number)) return kMediaErrorBadCommand;
            const int64_t track = number - toc.first;
            // Unlike in ParsePosition, the lead-out is refused: a length needs the entry after the
            // track's own.
            if (track < 0 || track >= toc.Tracks()) return kMediaErrorBadCommand;
            frames = toc.starts[size_t(track) + 1] - toc.starts[size_t(track)];
        }
        *reply = g_Drive.tmsf ? TwoDigits(frames / kFramesPerSecond / 60) + ":" +
                                    TwoDigits(frames / kFramesPerSecond % 60) + ":" +
                                    TwoDigits(frames % kFramesPerSecond)
                              : Milliseconds(frames);
        return kMediaErrorNone;
    }
    if (what == "position") {
        cdrom_subchnl sub;
        if (!ReadToc(&toc) || !SubChannel(&sub)) return kMediaErrorNotReady;
        // Mirrors ParsePosition by taking off the first track's start: an absolute 00:12:00 is 900
        // frames, less a start of 150 leaves 750, answered as "10000".
        if (!g_Drive.tmsf) {
            *reply = Milliseconds(Frames(sub.cdsc_absaddr.msf) - toc.starts.front());
            return kMediaErrorNone;
        }
        const cdrom_msf0& rel = sub.cdsc_reladdr.msf;
        *reply = TwoDigits(sub.cdsc_trk) + ":" + TwoDigits(rel.minute) + ":" + TwoDigits(rel.second) + ":" +
                 TwoDigits(rel.frame);
        return kMediaErrorNone;
    }
    return kMediaErrorBadCommand;
}

uint32_t Set(const std::vector<std::string>& words) {
    const std::string what = words.size() > 2 ? words[2] : "";
    if (what == "time" && words.size() > 4 && words[3] == "format") {
        const std::string& format = words[4];
        if (format == "tmsf")
            g_Drive.tmsf = true;
        else if (format == "ms" || format == "milliseconds")
            g_Drive.tmsf = false;
        else
            return kMediaErrorBadCommand;
        return kMediaErrorNone;
    }
    if (what == "door" && words.size() > 3) {
        // Zero marks an unknown word and is refused before it can reach the drive.
        const unsigned long request = words[3] == "open"     ? CDROMEJECT
                                      : words[3] == "closed" ? CDROMCLOSETRAY
                                                             : 0;
        if (request == 0) return kMediaErrorBadCommand;
        return Request(request) == 0 ? kMediaErrorNone : kMediaErrorDeviceFailed;
    }
    return kMediaErrorBadCommand;
}

uint32_t Interpret(const std::vector<std::string>& words, std::string* reply) {
    if (words.size() < 2 || words[1] != "cdaudio") return kMediaErrorNoDevice;
    const std::string& verb = words[0];
    // Handled ahead of Open(), so closing never opens the drive and succeeds even where there is
    // none. For the other verbs, a drive that cannot be opened is reported before the verb is
    // looked at.
    if (verb == "close") {
        Close();
        return kMediaErrorNone;
    }
    if (!Open()) return kMediaErrorNoDevice;
    if (verb == "open") return kMediaErrorNone;
    if (verb == "status") return Status(words, reply);
    if (verb == "set") return Set(words);
    if (verb == "play") return Play(words, false);
    if (verb == "seek") return Play(words, true);
    if (verb == "stop" || verb == "pause") {
        if (!DiscPresent()) return kMediaErrorNotReady;
        return Request(verb == "stop" ? CDROMSTOP : CDROMPAUSE) == 0 ? kMediaErrorNone
                                                                     : kMediaErrorDeviceFailed;
    }
    return kMediaErrorBadCommand;
}

uint32_t DefaultSender(const char* command, char* reply, size_t reply_size) {
    std::vector<std::string> words;
    std::stringstream in(command != nullptr ? command : "");
    for (std::string word; in >> word;) {
        // The cast matters because tolower is undefined for negative values other than EOF, which
        // a plain char can hold.
        for (char& c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        words.push_back(word);
    }
    std::string text;
    const uint32_t error = Interpret(words, &text);
    // Done on errors too, so the caller gets an empty string rather than old contents. A 5-byte
    // buffer keeps "play" of "playing".
    if (reply != nullptr && reply_size > 0) {
        const size_t n = std::min(text.size(), reply_size - 1);
        std::memcpy(reply, text.data(), n);
        reply[n] = '\0';
    }
    return error;
}

MediaCommandSender g_Sender = DefaultSender;

} // namespace

uint32_t Media_SendString(const char* command, char* reply, size_t reply_size) {
    return g_Sender(command, reply, reply_size);
}

void Media_SetDrive(const char* path, MediaDriveRequest request) {
    // Must come before the swap, so that a descriptor of the old path never reaches the new
    // request function.
    Close();
    g_Drive.path = path != nullptr ? path : kDrivePath;
    g_Drive.request = request != nullptr ? request : KernelRequest;
    g_Drive.tmsf = false;
}

MediaCommandSender Media_SetSender(MediaCommandSender sender) {
    MediaCommandSender previous = g_Sender;
    // Replacing null here keeps g_Sender callable without a check in Media_SendString.
    g_Sender = sender != nullptr ? sender : DefaultSender;
    return previous;
}

} // namespace platform
