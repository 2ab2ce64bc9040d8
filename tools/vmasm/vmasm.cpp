// Command-line bytecode tool:
//   vmasm asm <listing.txt> <out.bin>   assemble a listing into words
//   vmasm dis <code.bin> [-o]           list a bytecode file (-o: with offsets)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "script/VM_Asm.h"

namespace {

// Exit status 2 marks a bad command line; failures while running exit with 1.
int Usage() {
    std::fprintf(stderr, "usage: vmasm asm <listing> <out.bin> | vmasm dis <code.bin> [-o]\n");
    return 2;
}

// Binary mode keeps bytecode bytes untranslated. An empty file still counts as read.
bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    std::string data;
    // The input is read before the command is checked, so an unreadable file exits with 1 even
    // when the command is unknown.
    if (!ReadFile(argv[2], &data)) {
        std::fprintf(stderr, "vmasm: cannot read %s\n", argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "asm") == 0 && argc == 4) {
        std::vector<uint32_t> words;
        std::string err;
        if (!VM_Assemble(data, words, &err)) {
            std::fprintf(stderr, "vmasm: %s: %s\n", argv[2], err.c_str());
            return 1;
        }
        std::ofstream out(argv[3], std::ios::binary);
        for (uint32_t w : words) {
            // Shifts fix the order as low byte first on any host: 0x11223344 is written as 44 33
            // 22 11.
            const unsigned char b[4] = {static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                                        static_cast<unsigned char>(w >> 16), static_cast<unsigned char>(w >> 24)};
            out.write(reinterpret_cast<const char*>(b), 4);
        }
        // A failed open is caught only here: the stream stays in a failed state and the writes do
        // nothing.
        return out ? 0 : 1;
    }
    if (std::strcmp(argv[1], "dis") == 0) {
        if (data.size() % 4 != 0) std::fprintf(stderr, "vmasm: %zu trailing bytes ignored\n", data.size() % 4);
        // The division drops an incomplete last word: 10 bytes give 2 words.
        std::vector<uint32_t> words(data.size() / 4);
        for (size_t i = 0; i < words.size(); ++i) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(data.data()) + 4 * i;
            // The top byte is cast first because it would otherwise promote to int, and 0x80 or
            // more would shift into the sign bit.
            words[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        }
        const bool offsets = argc > 3 && std::strcmp(argv[3], "-o") == 0;
        std::fputs(VM_Disassemble(words.data(), words.size(), offsets ? uint32_t{VM_DISASM_OFFSETS} : 0u).c_str(),
                   stdout);
        return 0;
    }
    return Usage();
}
