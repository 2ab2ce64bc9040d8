// Files opened by game code. Game code never holds an operating-system file:
// opening reads the whole file into a byte buffer, every read, write and seek
// works on that buffer, and closing writes the buffer back into the save
// area when the file was opened for writing. A file is read from the game
// folder first and the save area second; what is written always goes to the
// save area under the same name.
//
// Open modes are letters tested anywhere in the mode text: "r" read the
// existing file; "w" writable, starting empty unless read; "a" read,
// writable, position at the end; "+" writable; "t" text (a UTF-8 byte-order
// mark at the start is skipped). Other letters ("b") are ignored.
//
// Files still open when the game ends are written by LoadSave_CloseAllFiles;
// should the process exit first (a fatal error), an exit hook writes them, so
// nothing the player wrote is lost. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// The file's bytes live in one memory-manager block with room to spare: a
// write past the end grows the room geometrically (each byte is moved a
// bounded number of times however the file is written, piece by piece or
// whole), while the file itself is `size` bytes.
struct SLoadSaveFile {
    uint8_t* data;     // memory-manager block of `capacity` bytes (null while 0)
    int64_t size;      // the file's length
    int64_t capacity;  // the room in the block
    int64_t position;  // the read and write position; may lie past the end
    bool text;         // the mode had "t"
    char* name;        // the save-area path written at close (memory-manager text); writable files only
    bool writeBack;    // the contents are saved at close
};

// A new handle, or null (logged): when the mode only reads and the file is in
// neither area; when the first area holding the name holds something that
// cannot be read whole into a buffer (too large, not a regular file); when
// the mode writes and the save mapping is refused, its folders cannot be
// made, or what stands there is not a regular file (or, for a mode that also
// reads, one too large to read back). A file is never replaced by a handle
// that could not read it.
SLoadSaveFile* LoadSave_Open(const char* name, const char* mode);
// A read-only handle over a copy of the bytes, with no file behind it.
SLoadSaveFile* LoadSave_OpenBytes(const void* bytes, size_t count, bool text);
// Saves a writable file's contents (up to the buffer's used size) into the
// save area, then frees the handle. Null is ignored.
void LoadSave_Close(SLoadSaveFile* file);
int64_t LoadSave_Tell(SLoadSaveFile* file);
// Origins 0 start, 1 relative, 2 from the end (counting backwards, clamped
// to 0..size); any other origin does not move. Returns the position.
int64_t LoadSave_Seek(SLoadSaveFile* file, int64_t offset, int origin);
bool LoadSave_Eof(SLoadSaveFile* file);
// True at or past the end, or on a CR or LF.
bool LoadSave_Eoln(SLoadSaveFile* file);
// The byte at the position and one step on; 0xFF at or past the end (the
// position still moves on).
int LoadSave_ReadByte(SLoadSaveFile* file);
// Skips white space and converts the decimal number there (optional sign,
// digits, fraction, exponent; never the player's locale). Returns the number
// of characters converted, 0 (and the real 0) when no number starts there.
int LoadSave_ReadReal(SLoadSaveFile* file, double* out);
int64_t LoadSave_Read(void* dest, int64_t elementSize, int64_t count, SLoadSaveFile* file);
int64_t LoadSave_Write(const void* source, int64_t elementSize, int64_t count, SLoadSaveFile* file);
// Writes a text with every LF not already preceded by CR turned into CR LF;
// returns the bytes written.
int64_t LoadSave_WriteText(SLoadSaveFile* file, const char* text);

// Closes every file still open (writing the writable ones back). Called when
// the game ends.
void LoadSave_CloseAllFiles();
// Writes every writable file still open without closing it (the exit hook).
void LoadSave_FlushOpenFiles();
// One hook of a higher layer that owns more of the player's unsaved files
// (the open INI document, the file tables of game code): run first by
// LoadSave_CloseAllFiles with close set, and by the exit hook with close
// clear (write, free nothing). Null removes it.
using LoadSave_EndHook = void (*)(bool close);
void LoadSave_SetEndHook(LoadSave_EndHook hook);
// The number of files open now.
int LoadSave_OpenFileCount();
// The bytes the handle has room for before it must grow (tests).
int64_t LoadSave_Capacity(const SLoadSaveFile* file);
