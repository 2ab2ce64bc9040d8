// gamepack-asm: the assembler step of the gamepack writer. Reads a bytecode
// listing (the virtual machine's assembler syntax, with variable and function
// names in place of ids) on standard input and writes, as JSON on standard
// output: the bytecode as hex, every variable reference {name, offset, flags}
// and every function reference {name, offset} (offsets of the instruction in
// bytes), and the debug positions.
//
// One directive is added to the listing: ".pos N" says that the next
// instruction stands at position N of the source text.
//
// With --compile it instead compiles a script's source text (standard input)
// with the runner's own compiler and code generator, set up as the runner
// sets itself up for a game (builtin constants, builtin functions, the game's
// constants and script names), and writes the bytecode as such a listing,
// with names, quoted strings and ".pos" directives:
//
//   gamepack-asm --compile <name> [--scripts a,b,,d] [--constant NAME VALUE]...
//
//                [--extension NAME ID ARGUMENTS]...
//
// With --check it compiles many pieces of code in one process and lists the
// ones that fail, one line each (see Check). With --check-game it reads a
// whole game data file (standard input), loads it and compiles its code with
// the runner's own start-up steps (see CheckGame): what it refuses, the
// runner refuses at start. With --check-sounds it reads sounds' files and
// says for each whether the runner's own readers play it (see CheckSounds). --compile-many and
// --assemble-many do the work of --compile and of the plain mode for many
// pieces in one process (see CompileMany and AssembleMany).
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "audio/Audio_Main.h"
#include "audio/Audio_Ogg.h"
#include "audio/Audio_Wav.h"
#include "builtins/Builtin_Groups.h"
#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Script_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Asm.h"
#include "script/VM_Bytecode.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Names.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"
#include "world/run/Main_Entry.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// Names get ids of their own ranges, so numbers written in the listing stay
// apart from them.
constexpr int32_t kVariableBase = 0x1F000000;
constexpr int32_t kFunctionBase = 0x7F000000;

struct SNameTable {
    std::vector<std::string> names;
    std::map<std::string, int32_t> ids;
    int32_t base;
    int32_t Id(const std::string& name) {
        auto it = ids.find(name);
        if (it != ids.end()) return it->second;
        const int32_t id = base + int32_t(names.size());
        names.push_back(name);
        ids[name] = id;
        return id;
    }
    const std::string* Name(int32_t id) const {
        if (id < base || id - base >= int32_t(names.size())) return nullptr;
        return &names[size_t(id - base)];
    }
};

std::string Json(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

// True when the line (comment removed) holds an instruction after its labels.
bool HoldsInstruction(const std::string& line) {
    std::istringstream in(line.substr(0, line.find(';')));
    std::string token;
    while (in >> token) {
        if (token.size() > 1 && token.back() == ':') continue;
        return true;
    }
    return false;
}

// The project's script names, for calls between scripts.
class CProjectScripts : public IFunctionLookup {
public:
    std::vector<std::string> names;
    int ScriptFind(const char* name) override {
        if (byName.size() == 0)
            for (size_t i = names.size(); i-- > 0;)
                if (!names[i].empty()) byName[names[i]] = int(i);  // the lowest index wins
        const auto it = byName.find(name);
        return it != byName.end() ? it->second : -1;
    }
    std::unordered_map<std::string, int> byName;  // made at the first search
    // The extension functions of the project's packages: name, id, argument count.
    struct SExtension {
        std::string name;
        int id;
        int argumentCount;
    };
    std::vector<SExtension> extensions;
    int ExtensionFind(const char* name) override {
        for (const SExtension& e : extensions)
            if (e.name == name) return e.id;
        return -1;
    }
    int ExtensionArgCount(int id) override {
        for (const SExtension& e : extensions)
            if (e.id == id) return e.argumentCount;
        return kFunctionArgCountUnknown;
    }
    const char* ExtensionName(int id) const {
        for (const SExtension& e : extensions)
            if (e.id == id) return e.name.c_str();
        return nullptr;
    }
};

// A string of the listing: in double quotes, with \\, \", \n, \r and \t escaped.
std::string Quoted(const char* text) {
    std::string out = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += *p;
        }
    }
    return out + "\"";
}

// The project a piece of code is compiled for: its script names and its
// constants (resource names among them), from the command line.
struct SProjectArgs {
    CProjectScripts scripts;
    std::vector<std::string> constantNames, constantValues;
};

bool ReadProjectArgs(int argc, char** argv, int first, SProjectArgs* project) {
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scripts" && i + 1 < argc) {
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) project->scripts.names.push_back(n);
        } else if (arg == "--constant" && i + 2 < argc) {
            project->constantNames.push_back(argv[i + 1]);
            project->constantValues.push_back(argv[i + 2]);
            i += 2;
        } else if (arg == "--extension" && i + 3 < argc) {
            project->scripts.extensions.push_back({argv[i + 1], std::atoi(argv[i + 2]), std::atoi(argv[i + 3])});
            i += 3;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", arg.c_str());
            return false;
        }
    }
    return true;
}

// The runner's set-up for a game, quietly.
void SetUpCompiler(SProjectArgs* project) {
    Console_Settings().headless = true;
    Code_Error_Install();
    g_FunctionLookup.Install(&project->scripts);
    Runner_InstallBuiltins();
    Code_Constant_RegisterBuiltins(true);
    InitWFLFunctions();
    std::vector<const char*> names, values;
    for (size_t i = 0; i < project->constantNames.size(); ++i) {
        names.push_back(project->constantNames[i].c_str());
        values.push_back(project->constantValues[i].c_str());
    }
    Code_Constant_Prepare(names.data(), values.data(), int32_t(names.size()));
}

void TearDownCompiler() {
    VM_Strings_Clear();
    Code_Constant_Free();
    Code_Function_Clear();
}

// One line of a message: its line breaks become single blanks.
std::string OneLine(std::string text) {
    for (size_t at; (at = text.find_first_of("\r\n")) != std::string::npos;) {
        size_t end = at;
        while (end < text.size() && (text[end] == '\n' || text[end] == '\r' || text[end] == ' ')) ++end;
        text.replace(at, end - at, end < text.size() && at > 0 ? " " : "");
    }
    return text;
}

// --check: compiles many pieces of code in one process and reports each
// that fails as one line "<name>: <error>". Standard input holds, per piece,
// its name on a line, its length in bytes on a line, then its source.
int Check(int argc, char** argv) {
    SProjectArgs project;
    if (!ReadProjectArgs(argc, argv, 2, &project)) return 2;
    SetUpCompiler(&project);
    int failed = 0;
    for (std::string name, length; std::getline(std::cin, name) && std::getline(std::cin, length);) {
        const size_t size = size_t(std::stoul(length));
        std::string source(size, '\0');
        std::cin.read(source.data(), std::streamsize(size));
        CCode* code = CCode::FromSource(source.c_str(), false);
        if (!code->Compile(name.c_str())) {  // empty code compiles to no bytecode: that is fine
            const std::string error =
                OneLine(Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "compile error");
            std::printf("%s: %s\n", name.c_str(), error.c_str());
            ++failed;
        }
        delete code;
    }
    TearDownCompiler();
    return failed > 0 ? 1 : 0;
}

// Standard output goes to /dev/null while the runner's steps write their
// console lines there; the answer is written after.
class CQuietStdout {
public:
    CQuietStdout() {
        std::fflush(stdout);
        m_saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            close(null);
        }
    }
    ~CQuietStdout() {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, 1);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

// The code the runner failed to compile: the one its compilation named but
// never finished, among every holder of code (scripts, objects' events,
// timeline moments, rooms and their instance records). Null when none.
const CCode* FailedCode() {
    auto failed = [](const CCode* c) { return c != nullptr && !c->m_compiled && c->m_pName != nullptr; };
    for (int i = 0; i < Script_Count(); ++i)
        if (const CScript* s = Script_Get(i); s != nullptr && failed(s->GetCode())) return s->GetCode();
    for (int i = 0; i < TimeLine_Count(); ++i)
        if (const CTimeLine* t = TimeLine_Get(i))
            for (int k = 0; k < t->GetCount(); ++k)
                if (const CEvent* e = Event_OfMoment(t->GetEvent(k)); e != nullptr && failed(e->m_pCode))
                    return e->m_pCode;
    for (int i = 0; i < Object_Count(); ++i)
        if (const CObjectType* o = Object_Get(i))
            for (const SObjectEvents& list : o->m_events)
                for (int32_t k = 0; k < list.count; ++k)
                    if (const CEvent* e = list.events[k]; e != nullptr && failed(e->m_pCode)) return e->m_pCode;
    for (int i = 0; i < Room_Count(); ++i) {
        const CGameRoom* room = Room_Get(i);
        if (room == nullptr) continue;
        if (failed(room->m_code.get())) return room->m_code.get();
        if (room->m_instanceRecords)
            for (const SRoomInstanceRecord& r : *room->m_instanceRecords)
                if (r.creationCode >= 0 && failed(Code_List_Get(r.creationCode))) return Code_List_Get(r.creationCode);
    }
    return nullptr;
}

// --check-game: the game data file on standard input is loaded and its code
// compiled exactly as the runner does at start: the world's services and the
// builtins installed as the program entry installs them, the builtin
// constants and variables registered as a pass's pre-initialisation does,
// then the loader's passes and the prepare steps that compile code (the
// constants, scripts, time lines, objects and rooms; the extensions' step,
// which opens native libraries, and the sounds' step are left out). Answers
// exit 0 when all of it compiles; otherwise one line on standard output and
// exit 1: "<code name>\t<offset>\t<message>", the first code the runner
// refuses, named as the runner names it, with the offset of its source text
// in the file (-1 when the text lies elsewhere), or "load\t-1\t<message>".
int CheckGame() {
    const std::string file((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(file.size() + 1));
    std::memcpy(bytes, file.data(), file.size());

    Console_Settings().headless = true;
    Code_ErrorSettings().headless = true;
    Runner_InstallBuiltins();
    Main_InstallServices();
    Code_Constant_Free();
    Code_Constant_RegisterBuiltins(true);
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Init();
    g_VMEnabled = true;  // as the runner without -oldexec: code is compiled to bytecode and verified
    VM_Init();

    std::string answer;
    {
        CQuietStdout quiet;
        GameData_SetFile(bytes, file.size(), "check.win");
        if (!Runner_PreloadChunks(bytes, file.size()) || !LoadGameData()) {
            answer = "load\t-1\t" + (GameData_LoadError().empty() ? std::string("the game data file does not load")
                                                                  : GameData_LoadError());
        } else {
            Variable_Global_Init();
            for (int step = PREPARE_CONSTANTS; step <= PREPARE_ROOMS && answer.empty(); ++step) {
                const SGameDataPrepareStep& prepare = GameData_GetPrepare(EGameDataPrepare(step));
                if (prepare.run == nullptr || prepare.run()) continue;
                // The code that failed: named by its compilation, never compiled.
                std::string name;
                long offset = -1;
                if (const CCode* c = FailedCode()) {
                    name = c->m_pName;
                    const auto* text = reinterpret_cast<const uint8_t*>(c->m_pSource);
                    offset = text != nullptr && text >= bytes && text < bytes + file.size() ? long(text - bytes) : -1;
                }
                const char* error = Code_ErrorState().lastErrorText;
                answer = (name.empty() ? std::string(prepare.failure) : name) + "\t" + std::to_string(offset) + "\t" +
                         OneLine(error != nullptr ? error : prepare.failure);
            }
        }
    }
    if (!answer.empty()) std::printf("%s\n", answer.c_str());
    std::fflush(stdout);
    // The process ends here: the runner's state is not taken down piece by piece.
    std::_Exit(answer.empty() ? 0 : 1);
}

bool ReadPiece(std::string* name, std::string* text);

// Why the runner's WAV reader refuses a file, read from its format chunk
// (the verdict itself is the reader's).
std::string WavRefusal(const std::string& data) {
    const auto* b = reinterpret_cast<const uint8_t*>(data.data());
    auto u32 = [&](size_t at) {
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return unsigned(b[at] | b[at + 1] << 8); };
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        return "it is not a WAV file (no RIFF WAVE header)";
    for (size_t pos = 12; pos + 8 <= data.size();) {
        const uint64_t length = u32(pos + 4);
        if (data.compare(pos, 4, "fmt ") == 0) {
            if (length < 16 || pos + 8 + length > data.size()) return "its format chunk is damaged";
            const unsigned tag = u16(pos + 8), channels = u16(pos + 10), bits = u16(pos + 22);
            const uint32_t rate = u32(pos + 12);
            char text[200];
            std::snprintf(text, sizeof text,
                          "it holds %s%u-bit samples, %u channel(s) at %u Hz; the runner plays PCM of 8 or 16 bits, "
                          "1 or 2 channels, 1 to 384000 Hz",
                          tag == 1 || tag == 0xFFFE ? "" : "compressed (not PCM) ", bits, channels, unsigned(rate));
            return text;
        }
        if (data.compare(pos, 4, "data") == 0) return "its data chunk comes before its format chunk";
        pos += 8 + length + (length & 1);
    }
    return "it has no format or no data chunk, or a chunk runs past the end of the file";
}

// --check-sounds: per piece on standard input (its name line is the sound's
// kind, a tab and its name; its text the file's bytes) one line: "ok", or
// why the runner would not play it. A kind of 1 to 100 (streamed), 102
// (compressed) or 103 (decompressed on load) is Ogg Vorbis, decoded to its
// end as the runner's decoder does; any other kind is a WAV image read by
// the runner's WAV reader.
int CheckSounds() {
    Console_Settings().headless = true;
    std::string name, data;
    while (ReadPiece(&name, &data)) {
        const int kind = std::atoi(name.c_str());
        std::string verdict = "ok";
        if ((kind >= 1 && kind <= 100) || kind == 102 || kind == 103) {
            CSoundAsset sound;
            sound.name = name.substr(name.find('\t') + 1);
            sound.compressed = true;
            sound.oggData = reinterpret_cast<const uint8_t*>(data.data());
            sound.oggLength = uint32_t(data.size());
            std::string error;
            int code = 0;
            CQuietStdout quiet;
            if (SOggDecoder* d = OggDecoder_Open(&sound, &error, &code)) {
                std::vector<uint8_t> buffer(1 << 16);
                int64_t got = 0, total = 0;
                while ((got = OggDecoder_Fill(d, buffer.data(), int64_t(buffer.size()), false, &error)) > 0)
                    total += got;
                OggDecoder_Close(d);
                if (got < 0)
                    verdict = "its Ogg Vorbis data is damaged: the decoder stops with " + OneLine(error);
                else if (total == 0)
                    verdict = "its Ogg Vorbis stream holds no samples";
            } else {
                verdict = "it is not Ogg Vorbis data the runner opens (error " + std::to_string(code) + ")";
            }
        } else {
            SWavInfo wav;
            if (!Wav_Parse(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &wav))
                verdict = WavRefusal(data);
        }
        std::printf("%s\n", verdict.c_str());
    }
    return 0;
}

// --builtin-names NAME...: the names among the arguments that the runner
// knows as builtin variables, functions or constants, one a line.
int BuiltinNames(int argc, char** argv) {
    Console_Settings().headless = true;
    {
        CQuietStdout quiet;
        Runner_InstallBuiltins();
        Main_InstallServices();
        Code_Constant_Free();
        Code_Constant_RegisterBuiltins(true);
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Init();
        InitWFLFunctions();
    }
    for (int i = 2; i < argc; ++i) {
        int id = 0;
        SValue value = SValue_Real(0);
        if (Variable_BuiltIn_Find(argv[i]) >= 0 || Code_Function_Find(argv[i], &id) ||
            Code_Constant_Resolve(argv[i], &value))
            std::printf("%s\n", argv[i]);
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// --event-names TYPE SUBTYPE...: for each pair the name the runner gives
// that event in its code's name ("press <Space>"), one a line. A collision
// event's name is its object's, which the caller knows.
int EventNames(int argc, char** argv) {
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = Event_GetName(std::atoi(argv[i]), std::atoi(argv[i + 1]));
        std::printf("%s\n", name.c_str());
    }
    return 0;
}

// The listing of a piece of source code, with names, quoted strings and
// ".pos" directives; false with the compiler's message when it does not compile.
bool CompileToListing(const CProjectScripts& scripts, const std::string& name, const std::string& source,
                      std::string* out) {
    CCode* code = CCode::FromSource(source.c_str(), false);
    if (!code->Compile(name.c_str())) {
        *out = Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "compile error";
        delete code;
        return false;
    }
    out->clear();
    if (code->m_pBytecode == nullptr) {  // empty code: an empty listing
        delete code;
        return true;
    }

    // Positions by instruction offset.
    std::map<uint32_t, uint32_t> positions;
    if (code->m_pDebug != nullptr)
        for (int32_t at = 0; at + 8 <= code->m_pDebug->m_size; at += 8) {
            uint32_t pair[2];
            std::memcpy(pair, code->m_pDebug->m_pBuffer + at, sizeof pair);
            positions[pair[0]] = pair[1];
        }

    SVMAsmNames asmNames;
    asmNames.variableName = [](int32_t id) { return std::string(Code_Variable_GetName(id)); };
    asmNames.functionName = [&](int32_t id) -> std::string {
        if (id == FUNCTION_ID_SCRIPT_EXECUTE) return "script_execute";
        if (id >= FUNCTION_ID_EXTENSION_BASE) {
            const char* extension = scripts.ExtensionName(id - FUNCTION_ID_EXTENSION_BASE);
            return extension != nullptr ? extension : "";
        }
        if (id >= FUNCTION_ID_SCRIPT_BASE && id - FUNCTION_ID_SCRIPT_BASE < int32_t(scripts.names.size()))
            return scripts.names[size_t(id - FUNCTION_ID_SCRIPT_BASE)];
        const char* builtin = Code_Function_GetName(id);
        return builtin != nullptr ? builtin : "";
    };
    const auto* words = reinterpret_cast<const uint32_t*>(code->m_pBytecode->m_pBuffer);
    const std::string listing =
        VM_Disassemble(words, size_t(code->m_pBytecode->m_size) / 4, VM_DISASM_OFFSETS, &asmNames);

    // Each line: the offset goes, a ".pos" comes before the instruction it
    // marks, and a string operand becomes its text.
    out->clear();
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 6 && std::isxdigit(static_cast<unsigned char>(line[0])) && line.compare(4, 2, "  ") == 0) {
            const uint32_t offset = uint32_t(std::stoul(line.substr(0, 4), nullptr, 16));
            line = line.substr(6);
            const auto it = positions.find(offset);
            if (it != positions.end()) *out += ".pos " + std::to_string(it->second) + "\n";
            if (line.compare(0, 7, "push.s ") == 0) {
                const char* text = VM_Strings_Get(int32_t(std::stol(line.substr(7))));
                line = "push.s " + Quoted(text != nullptr ? text : "");
            }
        }
        *out += line + "\n";
    }
    delete code;
    return true;
}

int Compile(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gamepack-asm --compile <name> [--scripts a,b] [--constant NAME VALUE]...\n");
        return 2;
    }
    const std::string name = argv[2];
    SProjectArgs project;
    if (!ReadProjectArgs(argc, argv, 3, &project)) return 2;
    const std::string source((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    SetUpCompiler(&project);
    std::string listing;
    const bool ok = CompileToListing(project.scripts, name, source, &listing);
    std::fprintf(ok ? stdout : stderr, ok ? "%s" : "%s\n", listing.c_str());
    TearDownCompiler();
    return ok ? 0 : 1;
}

// The next piece of a many-piece stream: its name on a line, its length in
// bytes on a line, then its text. False at the end (or a broken stream).
bool ReadPiece(std::string* name, std::string* text) {
    std::string length;
    if (!std::getline(std::cin, *name) || !std::getline(std::cin, length)) return false;
    char* end = nullptr;
    const unsigned long size = std::strtoul(length.c_str(), &end, 10);
    if (length.empty() || *end != '\0' || size > (1ul << 30)) return false;
    text->assign(size, '\0');
    std::cin.read(text->data(), std::streamsize(size));
    return std::cin.gcount() == std::streamsize(size);
}

// --compile-many: --compile for every piece of the stream on standard input,
// in one process. Writes per piece "ok" or "error" on a line, the length of
// what follows on a line, then the listing or the compiler's message.
int CompileMany(int argc, char** argv) {
    SProjectArgs project;
    if (!ReadProjectArgs(argc, argv, 2, &project)) return 2;
    SetUpCompiler(&project);
    std::string name, source, out;
    while (ReadPiece(&name, &source)) {
        const bool ok = CompileToListing(project.scripts, name, source, &out);
        std::printf("%s\n%zu\n", ok ? "ok" : "error", out.size());
        std::fwrite(out.data(), 1, out.size(), stdout);
    }
    TearDownCompiler();
    return 0;
}

// The JSON answer for one listing (see the top of the file); false with the
// assembler's message when it does not assemble.
bool AssembleToJson(const std::string& text, std::string* out) {
    // Take out the ".pos" directives, noting the instruction each one marks.
    std::vector<std::pair<int, int64_t>> marks;  // instruction number, position
    std::string listing;
    int instructions = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == ".pos") {
            int64_t position = -1;
            if (!(in >> position) || position < 0) {
                *out = "bad .pos directive: " + line;
                return false;
            }
            marks.emplace_back(instructions, position);
            listing += "\n";
            continue;
        }
        if (HoldsInstruction(line)) ++instructions;
        listing += line + "\n";
    }

    SNameTable variables{{}, {}, kVariableBase}, functions{{}, {}, kFunctionBase};
    SVMAsmNames names;
    names.variableId = [&](const std::string& n) { return variables.Id(n); };
    names.functionId = [&](const std::string& n) { return functions.Id(n); };
    std::vector<uint32_t> words;
    std::string error;
    if (!VM_Assemble(listing, words, &error, &names)) {
        *out = error;
        return false;
    }

    // Walk the instructions: references, and the offset of each instruction.
    std::string vars, funcs;
    std::vector<size_t> starts;
    for (size_t i = 0; i < words.size();) {
        const uint32_t w = words[i];
        const uint32_t op = VM_Opcode(w), type = VM_Type1(w);
        starts.push_back(i * 4);
        const size_t operandWords = (op & kVMOpHasOperand) ? size_t(VM_GetOperandSize(type) / 4) : 0;
        if (operandWords > 0 && i + 1 < words.size()) {
            const uint32_t operand = words[i + 1];
            // push.v names a variable, and so does every pop but the stack
            // swap (pop.e): pop.i.t stores below the reference, as a compound
            // assignment through an instance or an index does.
            if ((op == VM_PUSH && type == VMT_VAR) || (op == VM_POP && (type == VMT_VAR || type == VMT_INT))) {
                if (const std::string* n = variables.Name(int32_t(operand & kVarRefIdMask))) {
                    if (!vars.empty()) vars += ",";
                    vars += "{\"name\":" + Json(*n) + ",\"offset\":" + std::to_string(i * 4) +
                            ",\"flags\":" + std::to_string(operand >> 29) + "}";
                }
            } else if (op == VM_CALL) {
                if (const std::string* n = functions.Name(int32_t(operand))) {
                    if (!funcs.empty()) funcs += ",";
                    funcs += "{\"name\":" + Json(*n) + ",\"offset\":" + std::to_string(i * 4) + "}";
                }
            }
        }
        i += 1 + operandWords;
    }

    std::string debug;
    for (const auto& [index, position] : marks) {
        if (size_t(index) >= starts.size()) continue;
        if (!debug.empty()) debug += ",";
        debug += std::to_string(starts[size_t(index)]) + "," + std::to_string(position);
    }

    std::string hex;
    hex.reserve(words.size() * 8);
    for (uint32_t w : words) {
        char buf[9];
        std::snprintf(buf, sizeof buf, "%02x%02x%02x%02x", w & 0xff, (w >> 8) & 0xff, (w >> 16) & 0xff, w >> 24);
        hex += buf;
    }
    *out = "{\"bytecode\":\"" + hex + "\",\"variables\":[" + vars + "],\"functions\":[" + funcs + "],\"debug\":[" +
           debug + "]}";
    return true;
}

// --assemble-many: the plain mode for every listing of the stream on
// standard input, in one process: one line of JSON per piece, its answer or
// {"error": message}.
int AssembleMany() {
    std::string name, text, out;
    while (ReadPiece(&name, &text)) {
        if (AssembleToJson(text, &out))
            std::printf("%s\n", out.c_str());
        else
            std::printf("{\"error\":%s}\n", Json(out).c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--compile") return Compile(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--compile-many") return CompileMany(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--check") return Check(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--check-game") return CheckGame();
    if (argc > 1 && std::string(argv[1]) == "--check-sounds") return CheckSounds();
    if (argc > 1 && std::string(argv[1]) == "--builtin-names") return BuiltinNames(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--event-names") return EventNames(argc, argv);
    if (argc > 1 && std::string(argv[1]) == "--assemble-many") return AssembleMany();
    const std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string out;
    if (!AssembleToJson(text, &out)) {
        std::fprintf(stderr, "%s\n", out.c_str());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
