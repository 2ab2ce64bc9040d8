// What the compilations of the process share between them. Each compilation's
// own state (its lexer, resolver, parser, folder, generator and arena) belongs
// to that compilation; only what must outlive one compilation is here.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "script/Code_Fold.h"
#include "script/Scratch_Spare.h"

class VMWriteBuffer;

void Code_FreeArenaBlock(void* block);
void Code_DeleteWriteBuffer(VMWriteBuffer* buffer);

struct SCompileShared {
    // What folding may still spend on constant texts for the game file being
    // loaded (see Code_Fold_ResetBudget).
    int64_t foldBudgetLeft = kCodeFoldBudget;
    // String constants of generated code share one run-time string-table
    // entry per text, found by the text's hash (the table holds the only
    // copy); the table's size when an entry was last added tells a reset
    // table (a new game's strings) from a grown one.
    std::unordered_multimap<size_t, int32_t> stringIndex;
    int32_t stringTableSize = -1;
    // The scratch memory the last compilation that ended (on any thread) left
    // for the next: its arena's largest block, the generator's write buffers.
    TScratchSpare<void, Code_FreeArenaBlock> arenaBlock;
    TScratchSpare<VMWriteBuffer, Code_DeleteWriteBuffer> codeBuffer;
    TScratchSpare<VMWriteBuffer, Code_DeleteWriteBuffer> debugBuffer;
};

// The shared compile state, held by the game's code store (Code_Main.cpp)
// for the whole process.
SCompileShared& Code_CompileShared();
