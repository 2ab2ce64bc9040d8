// The media-control layer: MP3 files played under aliases (decoded with
// mpg123 and streamed into a source of the sound device, IAudioDevice, as
// every other sound: the mixer's gains and the listener's apply) and a CD
// device that has no disc. The music player above calls the typed operations,
// which take a file's path as a value; Mci_SendString reads the small command
// language that game code may send (open, play, stop, pause, resume, seek,
// close, set, setaudio, status) and turns it into the same operations.
//
// Every operation answers 0 on success or an error code whose text
// Mci_ErrorText gives. Main thread only.
#pragma once

#include <cstdint>
#include <string>

enum EMciError : int {
    MCI_OK = 0,
    MCI_ERROR_UNKNOWN_COMMAND = 257,
    MCI_ERROR_UNKNOWN_DEVICE,
    MCI_ERROR_ALIAS_IN_USE,
    MCI_ERROR_FILE,
    MCI_ERROR_DEVICE_TYPE,
    MCI_ERROR_NO_MEDIA,
    MCI_ERROR_BAD_PARAMETER,
    MCI_ERROR_NO_AUDIO_DEVICE,
};

// The text of an error code ("" for MCI_OK).
std::string Mci_ErrorText(int code);

// Opens the MP3 file at path (a real path, already checked by the caller)
// under the alias.
int Mci_OpenFile(const std::string& path, const std::string& alias);
int Mci_Close(const std::string& alias);
// Plays from the current place (from the start once the file has ended);
// with repeat the file starts again whenever it ends.
int Mci_Play(const std::string& alias, bool repeat);
int Mci_Stop(const std::string& alias);
int Mci_Pause(const std::string& alias);
int Mci_Resume(const std::string& alias);
int Mci_SeekStart(const std::string& alias);
// format: "milliseconds" (or "ms"); other formats are refused for files.
int Mci_SetTimeFormat(const std::string& alias, const std::string& format);
int Mci_SetSeekExactly(const std::string& alias, bool on);
// volume 0..1000 (1000 full); values outside are clamped.
int Mci_SetVolume(const std::string& alias, int volume);
// "playing", "paused" or "stopped".
int Mci_Mode(const std::string& alias, std::string* mode);
// Place and length in milliseconds.
int Mci_Position(const std::string& alias, int64_t* ms);
int Mci_Length(const std::string& alias, int64_t* ms);
bool Mci_IsOpen(const std::string& alias);

// Maps a file name from a command to a real path; "" refuses it.
using MciPathMapper = std::string (*)(const std::string& name);
// Runs one command string; the answer text (if any) goes to *answer.
int Mci_SendString(const std::string& command, std::string* answer, MciPathMapper mapper);

// Keeps the playing files fed; once per frame.
void Mci_Update();
// Stops and closes every alias (before the audio device closes).
void Mci_CloseAll();
