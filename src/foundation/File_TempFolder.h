// The run's temporary folder.
#pragma once

// Makes a fresh folder "wf_ttt_XXXXXX" (mode 0700) in the system's temporary
// folder and makes it the run's temporary folder, one that both allow-lists
// admit (game code reads and writes files there by full path); false when
// it cannot.
bool File_CreateTempFolder();
// A copy of the run's temporary folder path ending with "/" (what
// temp_directory gives game code to put file names after), or null when
// there is none.
char* File_GetTempDirectory();
// Deletes the run's temporary folder with everything in it (shut-down).
void File_DeleteTempDirectory();
