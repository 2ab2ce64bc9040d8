// The music player of the older sound system: one music file at a time,
// opened under the alias "MediaFile<n>" of the media player. File names are
// passed to the player as values (never spliced into a command) after they
// are mapped through the file areas.
#include <cstdio>

#include "audio/Sound_Hardware.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "platform/mci/Mci_Device.h"

namespace {

std::string Alias(int32_t n) { return "MediaFile" + std::to_string(n); }

void Fail(const char* format, const std::string& path, int error) {
    DebugConsole->Output(format, path.c_str(), Mci_ErrorText(error).c_str());
}

}  // namespace

std::string Sound_MusicPath(const std::string& name) {
    const std::string bundle = LoadSave_MapBundlePath(name.c_str());
    if (!bundle.empty() && File_Exists(bundle.c_str())) return bundle;
    const std::string either = LoadSave_MapSaveOrBundlePath(name.c_str());
    return either.empty() ? bundle : either;
}

void SoundHardware::PlayMP3(const std::string& name, bool loop) {
    if (m_off) return;
    if (!m_musicName.empty()) StopMusic();
    m_musicName = name.substr(0, 255);
    PlayFile(name, loop);
}

void SoundHardware::PlayMIDI(const std::string& name, bool loop) {
    if (m_off) return;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    PlayMP3((hasExtension ? name.substr(0, dot) : name) + ".mp3", loop);
}

void SoundHardware::StopMusic() {
    if (m_off) return;
    m_musicName.clear();
    StopMusicFile();
}

bool SoundHardware::PlayingMP3() {
    if (m_off || m_alias == 0) return false;
    std::string mode;
    if (const int error = Mci_Mode(Alias(m_alias), &mode); error != MCI_OK) {
        DebugConsole->Output("error getting mp3 status - %s\n", Mci_ErrorText(error).c_str());
        return false;
    }
    return mode == "playing";
}

void SoundHardware::PlayFile(const std::string& name, bool loop) {
    const std::string path = Sound_MusicPath(name);
    const std::string shown = path.empty() ? name : path;
    // An earlier file that ended by itself is still open: release it, keeping
    // the numbering.
    if (m_alias != 0 && Mci_IsOpen(Alias(m_alias))) Mci_Close(Alias(m_alias));
    const std::string alias = Alias(++m_alias);
    if (int e = Mci_OpenFile(path, alias); e != MCI_OK) Fail("error opening mp3 file %s - %s\n", shown, e);
    if (int e = Mci_SetTimeFormat(alias, "milliseconds"); e != MCI_OK)
        Fail("error opening set file time format for %s - %s\n", shown, e);
    if (int e = Mci_SetSeekExactly(alias, true); e != MCI_OK)
        Fail("error opening set file seek exactly for %s - %s\n", shown, e);
    if (int e = Mci_Play(alias, loop); e != MCI_OK) Fail("error playing file for %s - %s\n", shown, e);
    ApplyMusicVolume(m_musicVolume);
}

void SoundHardware::ApplyMusicVolume(float volume) {
    if (m_alias == 0) return;
    const int level = int(volume * 1000.0f);
    if (const int e = Mci_SetVolume(Alias(m_alias), level); e != MCI_OK)
        DebugConsole->Output("error setting mp3 volume to %g(%d) - %s\n", double(volume), level,
                             Mci_ErrorText(e).c_str());
}

bool SoundHardware::MusicActive() {
    std::string mode;
    if (const int e = Mci_Mode(Alias(m_alias), &mode); e != MCI_OK) {
        DebugConsole->Output("error getting mp3 status - %s\n", Mci_ErrorText(e).c_str());
        return false;
    }
    return mode == "playing" || mode == "paused";
}

// Music that already ended keeps its alias open; the next file opens under
// the next number.
void SoundHardware::StopMusicFile() {
    if (m_alias == 0 || !MusicActive()) return;
    const std::string alias = Alias(m_alias);
    if (int e = Mci_SeekStart(alias); e != MCI_OK)
        DebugConsole->Output("error stopping mp3 file seeking - %s\n", Mci_ErrorText(e).c_str());
    if (int e = Mci_Stop(alias); e != MCI_OK)
        DebugConsole->Output("error stopping mp3 - %s\n", Mci_ErrorText(e).c_str());
    if (int e = Mci_Close(alias); e != MCI_OK)
        DebugConsole->Output("error closing mp3 - %s\n", Mci_ErrorText(e).c_str());
    m_alias = 0;
}
