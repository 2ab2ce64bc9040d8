// The CD operations as command strings for the media player's CD device.
#include "audio/Sound_CDAudio.h"

#include <cstdio>
#include <string>

#include "audio/Sound_Main.h"
#include "platform/mci/Mci_Device.h"

namespace {

// Builds command strings for the "cdaudio" device, sends them one at a time and reads the short
// text replies. Most functions open the device and ask for the disc before the real query, so a
// missing disc ends in 0, false or no action. The time format is a setting of the device that
// outlasts a command, so functions that depend on it set it first, and those that switch to
// milliseconds go back to tmsf (track, minute, second, frame) afterwards. The command hook, kept
// in SoundState, sees a command before it is sent.
std::string Send(const std::string& command) {
    if (SoundState().cdHook != nullptr) SoundState().cdHook(command.c_str());
    std::string answer;
    Mci_SendString(command, &answer, nullptr);
    return answer.substr(0, 19);  // the 20-byte answer buffer
}

// A reply read as a decimal integer from its start.
int32_t Number(const std::string& text) {
    // Stops at the first character that is not a digit: "12:03" gives 12, "-5" gives -5, and an
    // empty reply gives 0.
    int64_t v = 0;
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < INT32_MAX; ++i) v = v * 10 + (text[i] - '0');
    return int32_t(negative ? -v : v);
}

std::string Format(const char* format, int32_t a, int32_t b = 0) {
    char text[256];
    // A format with a single %d ignores b, which snprintf permits.
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

}  // namespace

CDAudioCommandHook CDAudio_SetCommandHook(CDAudioCommandHook hook) {
    CDAudioCommandHook previous = SoundState().cdHook;
    SoundState().cdHook = hook;
    // The former hook is returned so that a caller can put it back.
    return previous;
}

void CDAudio_Init() {
    Send("close cdaudio");
    Send("open cdaudio");
}

bool CDAudio_IsPresent() {
    Send("open cdaudio");
    // The comparison is exact; an empty or different reply counts as no disc.
    return Send("status cdaudio media present") == "true";
}

int32_t CDAudio_GetTrackCount() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return 0;
    return Number(Send("status cdaudio number of tracks"));
}

bool CDAudio_IsPlaying() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return false;
    return Send("status cdaudio mode") == "playing";
}

bool CDAudio_IsPaused() {
    Send("open cdaudio");
    if (!CDAudio_IsPresent()) return false;
    const std::string mode = Send("status cdaudio mode");
    return mode == "paused" || mode == "stopped";
}

int32_t CDAudio_GetTrack() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CDAudio_IsPresent()) return 0;
    // In tmsf the position starts with a two-digit track, so "03:01:15:20" gives 3. The format
    // must be set before this query.
    return Number(Send("status cdaudio position").substr(0, 2));
}

int32_t CDAudio_GetLength() {
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    const int32_t length = CDAudio_IsPresent() ? Number(Send("status cdaudio length wait")) : 0;
    // Sent with or without a disc, so both paths leave the device in tmsf.
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CDAudio_GetTrackLength(int32_t track) {
    Send("open cdaudio");
    // Without a disc the track count is 0, so every track number is refused here, before the time
    // format is changed.
    if (track <= 0 || track > CDAudio_GetTrackCount()) return 0;
    Send("set cdaudio time format milliseconds wait");
    const int32_t length = CDAudio_IsPresent() ? Number(Send(Format("status cdaudio length track %d", track))) : 0;
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CDAudio_GetPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    const int32_t at = CDAudio_IsPresent() ? Number(Send("status cdaudio position")) : 0;
    Send("set cdaudio time format tmsf wait");
    return at;
}

int32_t CDAudio_GetTrackPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    if (!CDAudio_IsPresent()) return 0;
    const std::string at = Send("status cdaudio position");  // tt:mm:ss:ff
    const int32_t minutes = at.size() >= 5 ? Number(at.substr(3, 2)) : 0;
    const int32_t seconds = at.size() >= 8 ? Number(at.substr(6, 2)) : 0;
    // "03:01:15:20" gives 1 * 60000 + 15 * 1000 = 75000; the frames are dropped, and a reply too
    // short for a field counts that field as 0.
    return minutes * 60000 + seconds * 1000;
}

void CDAudio_Play(int32_t first, int32_t last) {
    if (!CDAudio_IsPresent()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    if (first < 1) first = 1;
    // In tmsf a bare number is a track, and "to" names the point where play ends, hence last + 1:
    // tracks 2 to 4 of 10 become "from 2 to 5". When last reaches the final track no end is given
    // and the disc plays out.
    if (last < CDAudio_GetTrackCount())
        Send(Format("play cdaudio from %d to %d", first, last + 1));
    else
        Send(Format("play cdaudio from %d", first));
}

void CDAudio_Stop() {
    if (CDAudio_IsPresent()) Send("stop cdaudio");
}
void CDAudio_Pause() {
    if (CDAudio_IsPresent()) Send("pause cdaudio");
}
void CDAudio_Resume() {
    if (CDAudio_IsPresent()) Send("play cdaudio");
}

void CDAudio_SetPosition(int32_t ms) {
    if (!CDAudio_IsPresent()) return;
    Send("set cdaudio time format milliseconds wait");
    // A playing disc goes on playing from the new place; otherwise the head only moves and the
    // disc stays silent.
    Send(Format(CDAudio_IsPlaying() ? "play cdaudio from %d" : "seek cdaudio to %d", ms));
    Send("set cdaudio time format tmsf");
}

void CDAudio_SetTrackPosition(int32_t ms) {
    if (!CDAudio_IsPresent()) return;
    const int32_t track = CDAudio_GetTrack();
    if (track <= 0) return;
    char position[64];
    // The place is counted within the current track: 75000 ms in track 3 becomes "3:1:15". Parts
    // of a second are lost.
    std::snprintf(position, sizeof position, "%d:%d:%d", track, ms / 60000, (ms % 60000) / 1000);
    Send("set cdaudio time format tmsf wait");
    Send(std::string(CDAudio_IsPlaying() ? "play cdaudio from " : "seek cdaudio to ") + position);
    Send("set cdaudio time format tmsf");
}

void CDAudio_OpenDoor() {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CDAudio_CloseDoor() {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}
