// wfref: the builtin reference. Reads the hand-written entries in a folder of
// .ref files (src/builtins/reference), checks them against the runner's own
// registration tables and prints the reference as Markdown or as one HTML page.
//   wfref DIR           > docs/reference/builtins.md
//   wfref --html DIR    > docs/reference/builtins.html
//   wfref --check DIR   only checks; exits 1 when anything is wrong
// Every problem is printed as "file:line: message" on stderr. The two output
// modes print the reference even when entries are missing (their cells stay
// empty) and exit 0; --check fails on any problem.
#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/Builtin_Groups.h"
#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants_Table.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// ---- The runner's tables ---------------------------------------------------

struct Function {
    int id;
    std::string name;
    int arguments;  // < 0: any number
    bool built;
};
struct Group {
    std::string name;
    std::vector<Function> functions;
};
struct Variable {
    std::string name;
    bool canSet;
};
struct Constant {
    std::string name;
    std::string value;
    bool externalCalls;
};

struct Tables {
    std::vector<Group> groups;  // only groups that register something
    std::vector<Variable> variables;
    std::vector<Constant> constants;
};

// A group's title without the console's dots and line end ("Math..\n").
std::string Title(const SBuiltinGroup& group) {
    std::string name = group.name != nullptr ? group.name : "";
    while (!name.empty() && (name.back() == '.' || name.back() == '\n')) name.pop_back();
    return name;
}

Tables ReadTables() {
    Tables tables;
    // Registration writes progress lines to the runner's log; standard output
    // carries the reference only.
    Console_Settings().headless = true;
    Runner_InstallBuiltins();
    Code_Function_Clear();
    int count = 0;
    const SBuiltinGroup* list = Builtin_Groups(&count);
    for (int g = 0; g < count; ++g) {
        const int first = Code_Function_GetCount();
        if (list[g].registrar != nullptr) list[g].registrar();
        const int last = Code_Function_GetCount();
        if (last == first) continue;
        Group group{Title(list[g]), {}};
        for (int id = first; id < last; ++id) {
            const SBuiltinFunction* f = Code_Function_Get(id);
            group.functions.push_back({id, f->name, f->argumentCount, f->routine != F_NotBuilt});
        }
        tables.groups.push_back(group);
    }
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Init();
    for (int id = 0; id < Variable_BuiltIn_GetCount(); ++id) {
        const SBuiltinVariable* v = Variable_BuiltIn_Get(id);
        tables.variables.push_back({v->name, v->canSet});
    }
    double value = 0.0;
    for (int i = 0; i < g_BuiltinConstantCount; ++i) {
        const SBuiltinConstant& c = g_BuiltinConstants[i];
        value = c.step == CONSTANT_VALUE ? c.value : value + c.step;
        char text[64];
        if (value == std::floor(value) && std::fabs(value) < 1e15)
            std::snprintf(text, sizeof text, "%.0f", value);
        else
            std::snprintf(text, sizeof text, "%.17g", value);
        tables.constants.push_back({c.name, text, c.externalCalls});
    }
    return tables;
}

// ---- The .ref files -------------------------------------------------------

struct Parameter {
    std::string name, kind;
    bool optional = false, variadic = false;
};

struct Entry {
    std::string file;
    int line = 0;
    std::string head;                // "fn", "var", "const", "event"
    std::vector<std::string> names;  // one name; several for const
    std::vector<Parameter> parameters;
    std::string kind;  // fn: the return kind; var: its kind
    bool array = false;
    std::vector<std::string> text;  // the text lines (joined with spaces)
    std::vector<std::string> keys;  // event: one per async_load key
};

class Problems {
public:
    void Add(const std::string& file, int line, const std::string& message) {
        std::string where = file;
        if (line > 0) where += ":" + std::to_string(line);
        list_.push_back(where + ": " + message);
    }
    int Count() const { return static_cast<int>(list_.size()); }
    void Print() const {
        for (const std::string& p : list_) std::fprintf(stderr, "%s\n", p.c_str());
    }

private:
    std::vector<std::string> list_;
};

bool IsIdentifier(const std::string& s, bool lowercase) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s) {
        const bool ok =
            c == '_' || std::isdigit(static_cast<unsigned char>(c)) ||
            (lowercase ? std::islower(static_cast<unsigned char>(c)) : std::isalpha(static_cast<unsigned char>(c)));
        if (!ok) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// "name: kind" into the two; false when it is not that form.
bool NameAndKind(const std::string& s, std::string* name, std::string* kind) {
    const size_t colon = s.find(':');
    if (colon == std::string::npos) return false;
    *name = Trim(s.substr(0, colon));
    *kind = Trim(s.substr(colon + 1));
    return s.compare(colon, 2, ": ") == 0 && IsIdentifier(*kind, true);
}

// Parses "NAME(PARAMS) -> KIND"; the message says what is wrong.
bool ParseSignature(const std::string& s, Entry* e, std::string* why) {
    const size_t open = s.find('(');
    const size_t close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        *why = "expected NAME(PARAMS) -> KIND";
        return false;
    }
    const std::string name = s.substr(0, open);
    if (!IsIdentifier(name, false)) {
        *why = "bad function name '" + name + "'";
        return false;
    }
    e->names.push_back(name);
    const std::string tail = s.substr(close + 1);
    if (tail.compare(0, 4, " -> ") != 0 || !IsIdentifier(tail.substr(4), true)) {
        *why = "expected ' -> KIND' after the parameters (KIND in lowercase)";
        return false;
    }
    e->kind = tail.substr(4);
    const std::string inside = s.substr(open + 1, close - open - 1);
    if (Trim(inside).empty()) return true;
    std::stringstream list(inside);
    std::string item;
    while (std::getline(list, item, ',')) {
        Parameter p;
        std::string t = Trim(item);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            p.optional = true;
            t = t.substr(1, t.size() - 2);
        }
        if (t.compare(0, 3, "...") == 0) {
            p.variadic = true;
            t = t.substr(3);
        }
        if (!NameAndKind(t, &p.name, &p.kind) || !IsIdentifier(p.name, false)) {
            *why = "bad parameter '" + Trim(item) + "' (expected name: kind, [name: kind] or ...name: kind)";
            return false;
        }
        if (!e->parameters.empty()) {
            const Parameter& before = e->parameters.back();
            if (before.variadic) {
                *why = "'..." + before.name + "' must be the last parameter";
                return false;
            }
            if (before.optional && !p.optional && !p.variadic) {
                *why = "required parameter '" + p.name + "' after an optional one";
                return false;
            }
        }
        e->parameters.push_back(p);
    }
    return true;
}

// Parses one head line (without its text) into the entry.
bool ParseHead(const std::string& line, Entry* e, std::string* why) {
    const size_t space = line.find(' ');
    e->head = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (e->head == "fn") return ParseSignature(rest, e, why);
    if (e->head == "var") {
        std::string name;
        if (!NameAndKind(rest, &name, &e->kind)) {
            *why = "expected 'var NAME: KIND' (KIND in lowercase)";
            return false;
        }
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) {
            e->array = true;
            name.resize(name.size() - 2);
        }
        if (!IsIdentifier(name, false)) {
            *why = "bad variable name '" + name + "'";
            return false;
        }
        e->names.push_back(name);
        return true;
    }
    if (e->head == "const") {
        std::stringstream list(rest);
        std::string item;
        while (std::getline(list, item, ',')) {
            if (!IsIdentifier(Trim(item), false)) {
                *why = "bad constant name '" + Trim(item) + "' (expected 'const NAME, NAME, ...')";
                return false;
            }
            e->names.push_back(Trim(item));
        }
        if (e->names.empty()) *why = "expected 'const NAME, NAME, ...'";
        return !e->names.empty();
    }
    if (e->head == "event") {
        if (!IsIdentifier(rest, true)) {
            *why = "expected 'event NAME' (NAME in lowercase)";
            return false;
        }
        e->names.push_back(rest);
        return true;
    }
    *why = "unknown head '" + e->head + "' (expected fn, var, const or event)";
    return false;
}

// Backticks in a text must pair up, or the page shows a run of code.
bool BalancedBackticks(const std::string& s) { return std::count(s.begin(), s.end(), '`') % 2 == 0; }

// Reads one file's entries; every entry gets at least one text line.
void ParseFile(const std::string& path, const std::string& file, std::vector<Entry>* entries, Problems* problems) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int number = 0;
    Entry current;
    bool open = false, bad = false;
    auto close = [&]() {
        if (open && !bad) {
            if (current.text.empty() && current.keys.empty())
                problems->Add(file, current.line, "'" + current.names[0] + "' has no text");
            else
                entries->push_back(current);
        }
        open = bad = false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') {
            problems->Add(file, number, "line ends in CR (use LF line ends)");
            line.pop_back();
        }
        if (line.find('\t') != std::string::npos) {
            problems->Add(file, number, "tab character (indent text by exactly 4 spaces)");
            continue;
        }
        if (Trim(line).empty()) {
            close();
            continue;
        }
        if (line[0] == '#') continue;
        if (line[0] == ' ') {
            if (line.compare(0, 4, "    ") != 0 || line[4] == ' ') {
                problems->Add(file, number, "text lines are indented by exactly 4 spaces");
                continue;
            }
            if (!open) {
                problems->Add(file, number, "text without a head line before it");
                continue;
            }
            const std::string text = Trim(line);
            if (!BalancedBackticks(text)) problems->Add(file, number, "unbalanced backtick");
            if (current.head == "event" && text.compare(0, 2, "- ") == 0)
                current.keys.push_back(text.substr(2));
            else if (!current.keys.empty())
                current.keys.back() += " " + text;
            else
                current.text.push_back(text);
            continue;
        }
        close();
        current = Entry();
        current.file = file;
        current.line = number;
        open = true;
        std::string why;
        if (!ParseHead(line, &current, &why)) {
            problems->Add(file, number, why);
            bad = true;
        }
    }
    close();
}

// The files of the folder, sorted; false when it cannot be read.
bool ListFiles(const std::string& dir, std::vector<std::string>* files) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return false;
    while (dirent* item = readdir(d)) {
        const std::string name = item->d_name;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ref") == 0) files->push_back(name);
    }
    closedir(d);
    std::sort(files->begin(), files->end());
    return true;
}

// ---- Checking entries against the tables ------------------------------------

struct Reference {
    std::map<std::string, const Entry*> functions, variables, constants;
    std::vector<Entry> events;  // in file order
    std::vector<Entry> all;
};

std::string Plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

Reference Check(const Tables& tables, const std::string& dir, Problems* problems) {
    Reference ref;
    std::vector<std::string> files;
    if (!ListFiles(dir, &files)) {
        problems->Add(dir, 0, "cannot read the folder");
        return ref;
    }
    // Which file each head belongs in.
    std::map<std::string, std::string> fileOfGroup;
    for (const Group& g : tables.groups) fileOfGroup[g.name + ".ref"] = g.name;
    const std::set<std::string> special = {"variables.ref", "constants.ref", "async.ref"};
    std::set<std::string> present;
    for (const std::string& file : files) {
        if (fileOfGroup.count(file) == 0 && special.count(file) == 0) {
            problems->Add(file, 0, "unknown file (expected a group's name, variables, constants or async)");
            continue;
        }
        present.insert(file);
        ParseFile(dir + "/" + file, file, &ref.all, problems);
    }

    std::map<std::string, const Function*> functionByName;
    std::map<std::string, std::string> groupOfFunction;
    for (const Group& g : tables.groups)
        for (const Function& f : g.functions)
            if (functionByName.emplace(f.name, &f).second) groupOfFunction[f.name] = g.name;
    std::set<std::string> variableNames, constantNames;
    for (const Variable& v : tables.variables) variableNames.insert(v.name);
    for (const Constant& c : tables.constants) constantNames.insert(c.name);

    auto place = [&](std::map<std::string, const Entry*>* map, const std::string& name, const Entry& e) {
        const auto found = map->find(name);
        if (found != map->end()) {
            problems->Add(e.file, e.line,
                          "'" + name + "' is documented twice (first at " + found->second->file + ":" +
                              std::to_string(found->second->line) + ")");
            return false;
        }
        (*map)[name] = &e;
        return true;
    };

    std::set<std::string> eventNames;
    for (const Entry& e : ref.all) {
        const bool inGroup = fileOfGroup.count(e.file) != 0;
        const std::string expectedHead = inGroup                     ? "fn"
                                         : e.file == "variables.ref" ? "var"
                                         : e.file == "constants.ref" ? "const"
                                                                     : "event";
        if (e.head != expectedHead) {
            problems->Add(
                e.file, e.line,
                "a '" + e.head + "' entry in " + e.file + " (this file holds '" + expectedHead + "' entries)");
            continue;
        }
        if (e.head == "fn") {
            const std::string& name = e.names[0];
            const auto found = functionByName.find(name);
            if (found == functionByName.end()) {
                problems->Add(e.file, e.line, "'" + name + "' is not a registered builtin function");
                continue;
            }
            if (groupOfFunction[name] + ".ref" != e.file) {
                problems->Add(e.file, e.line,
                              "'" + name + "' is registered in the group " + groupOfFunction[name] +
                                  "; its entry belongs in " + groupOfFunction[name] + ".ref");
                continue;
            }
            const int registered = found->second->arguments;
            if (registered >= 0) {
                bool plain = true;
                for (const Parameter& p : e.parameters) plain = plain && !p.optional && !p.variadic;
                if (!plain || static_cast<int>(e.parameters.size()) != registered) {
                    problems->Add(e.file, e.line,
                                  "'" + name + "' is registered with " + Plural(registered, "argument") +
                                      "; its entry must list exactly that many plain parameters");
                    continue;
                }
            }
            place(&ref.functions, name, e);
        } else if (e.head == "var") {
            if (variableNames.count(e.names[0]) == 0)
                problems->Add(e.file, e.line, "'" + e.names[0] + "' is not a builtin variable");
            else
                place(&ref.variables, e.names[0], e);
        } else if (e.head == "const") {
            for (const std::string& name : e.names) {
                if (constantNames.count(name) == 0)
                    problems->Add(e.file, e.line, "'" + name + "' is not a builtin constant");
                else
                    place(&ref.constants, name, e);
            }
        } else {
            if (!eventNames.insert(e.names[0]).second)
                problems->Add(e.file, e.line, "event '" + e.names[0] + "' is documented twice");
            else
                ref.events.push_back(e);
        }
    }

    // What the tables have and the entries lack.
    for (const Group& g : tables.groups) {
        const std::string file = g.name + ".ref";
        if (present.count(file) == 0) {
            problems->Add(file, 0,
                          "missing: the " + Plural(static_cast<int>(g.functions.size()), "function") +
                              " of the group " + g.name + " have no entry");
            continue;
        }
        for (const Function& f : g.functions)
            if (ref.functions.count(f.name) == 0)
                problems->Add(file, 0, "'" + f.name + "' (id " + std::to_string(f.id) + ") has no entry");
    }
    auto missing = [&](const std::string& file, const std::set<std::string>& names,
                       const std::map<std::string, const Entry*>& have, const char* what) {
        if (present.count(file) == 0) {
            problems->Add(file, 0, std::string("missing: no ") + what + " has an entry");
            return;
        }
        for (const std::string& name : names)
            if (have.count(name) == 0)
                problems->Add(file, 0, std::string("the ") + what + " '" + name + "' has no entry");
    };
    missing("variables.ref", variableNames, ref.variables, "variable");
    missing("constants.ref", constantNames, ref.constants, "constant");
    if (present.count("async.ref") == 0) problems->Add("async.ref", 0, "missing: no asynchronous event is described");
    return ref;
}

// ---- Output -----------------------------------------------------------------

std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += (s.empty() ? "" : " ") + l;
    return s;
}

std::string Signature(const Entry& e) {
    std::string s = e.names[0] + "(";
    for (size_t i = 0; i < e.parameters.size(); ++i) {
        const Parameter& p = e.parameters[i];
        if (i > 0) s += ", ";
        s += std::string(p.optional ? "[" : "") + (p.variadic ? "..." : "") + p.name + ": " + p.kind +
             (p.optional ? "]" : "");
    }
    return s + ") -> " + e.kind;
}

// A table cell keeps its row: a bar in the text would end the cell.
std::string Cell(const std::string& s) {
    std::string out;
    for (char c : s) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

// What a game maker reads first; the note for maintainers closes the page.
const char* kIntro =
    "Every builtin function a game's code can call, with its arguments, its answer and what it answers on "
    "failure; every builtin variable and constant; and the keys of each asynchronous event's `async_load` "
    "map. \"The log\" is the runner's log (standard output, and the file `-debugoutput` names), not the "
    "game's (`-output`). How to read an entry, and the kinds of arguments: see `docs/reference/README.md`.";

const char* kMaintainers =
    "Generated by `tools/wfref` from the entries in `src/builtins/reference/` and the runner's own tables; "
    "do not edit by hand (`wfref src/builtins/reference > docs/reference/builtins.md`, "
    "`wfref --html src/builtins/reference > docs/reference/builtins.html`). "
    "The tests `reference_builtins` and `reference_check` fail when an entry is missing, names nothing the "
    "runner registers, disagrees with a function's registered number of arguments, or when these files are "
    "stale.";

const char* kFunctionsIntro =
    "By registration group, in registration order (which fixes each builtin's id). Each entry gives the "
    "arguments in order (`name: kind`; `[name: kind]` may be left out; `...name: kind` takes any number, "
    "zero included) and the kind of the answer (`none` when there is nothing useful). A function marked "
    "*not built* is registered but reports that it is not available in this build.";

std::string Arguments(int count) { return count < 0 ? "any number of args" : Plural(count, "arg"); }

int Built(const Group& g) {
    int built = 0;
    for (const Function& f : g.functions) built += f.built;
    return built;
}

void Markdown(const Tables& tables, const Reference& ref) {
    std::printf("# Builtin reference\n\n%s\n\n## Functions\n\n%s\n", kIntro, kFunctionsIntro);
    for (const Group& g : tables.groups) {
        std::printf("\n### %s\n\n%s, %d built.\n\n", g.name.c_str(),
                    Plural(static_cast<int>(g.functions.size()), "function").c_str(), Built(g));
        for (const Function& f : g.functions) {
            const auto e = ref.functions.find(f.name);
            const std::string mark = f.built ? "" : " · *not built*";
            if (e == ref.functions.end())
                std::printf("- `%s` · id %d · %s%s\n", f.name.c_str(), f.id, Arguments(f.arguments).c_str(),
                            mark.c_str());
            else
                std::printf("- `%s` · id %d%s\\\n  %s\n", Signature(*e->second).c_str(), f.id, mark.c_str(),
                            Join(e->second->text).c_str());
        }
    }
    std::printf(
        "\n## Variables\n\nThe builtin variables in their fixed order; *read-only* ones cannot be "
        "assigned; `name[]` ones are arrays (`alarm[0]`).\n\n| variable | kind | | |\n|---|---|---|---|\n");
    for (const Variable& v : tables.variables) {
        const auto e = ref.variables.find(v.name);
        const Entry* entry = e == ref.variables.end() ? nullptr : e->second;
        std::printf("| `%s%s` | %s | %s | %s |\n", v.name.c_str(), entry != nullptr && entry->array ? "[]" : "",
                    entry != nullptr ? entry->kind.c_str() : "", v.canSet ? "" : "*read-only*",
                    entry != nullptr ? Cell(Join(entry->text)).c_str() : "");
    }
    std::printf(
        "\n## Constants\n\nThe named constants every game has (a game adds its own resource names "
        "and constants). Constants marked *external calls* exist only while native extension calls are "
        "enabled.\n\n| constant | value | | |\n|---|---|---|---|\n");
    for (const Constant& c : tables.constants) {
        const auto e = ref.constants.find(c.name);
        std::printf("| `%s` | %s | %s | %s |\n", c.name.c_str(), c.value.c_str(),
                    c.externalCalls ? "*external calls*" : "",
                    e != ref.constants.end() ? Cell(Join(e->second->text)).c_str() : "");
    }
    std::printf(
        "\n## Asynchronous events\n\nAn asynchronous event runs with `async_load` set to a map "
        "(`ds_map`) of the keys below; the map is freed after the event.\n");
    for (const Entry& e : ref.events) {
        std::printf("\n### %s\n\n%s\n\n", e.names[0].c_str(), Join(e.text).c_str());
        for (const std::string& key : e.keys) std::printf("- %s\n", key.c_str());
    }
    std::printf("\n## About this page\n\n%s\n", kMaintainers);
}

std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// What the page's code spans may link to: each function's entry by its
// name, less the names an entry's own text uses for something else (its
// arguments, and itself).
class Links {
public:
    explicit Links(const Tables& tables) {
        for (const Group& g : tables.groups)
            for (const Function& f : g.functions) functions_.insert(f.name);
    }
    // The page's link for a code span of an entry's text ("name" or
    // "name(...)"), or "" for none.
    std::string For(const std::string& span, const Entry* entry) const {
        const std::string name = span.substr(0, span.find('('));
        if (functions_.count(name) == 0) return "";
        if (entry != nullptr) {
            if (std::find(entry->names.begin(), entry->names.end(), name) != entry->names.end()) return "";
            for (const Parameter& p : entry->parameters)
                if (p.name == name) return "";
        }
        return "#f-" + name;
    }

private:
    std::set<std::string> functions_;
};

// The entries' inline Markdown as HTML: `code` and *emphasis*; everything
// else is text. Given the page's links, a code span naming a function (alone
// or with its arguments, "`name(...)`") links to its entry.
std::string Inline(const std::string& s, const Links* links = nullptr, const Entry* entry = nullptr) {
    std::string out;
    bool code = false, em = false;
    std::string run;
    auto flush = [&]() {
        out += Escape(run);
        run.clear();
    };
    auto closeCode = [&]() {
        const std::string span = "<code>" + Escape(run) + "</code>";
        const std::string link = links != nullptr ? links->For(run, entry) : "";
        out += link.empty() ? span : "<a href=\"" + Escape(link) + "\">" + span + "</a>";
        run.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '`') {
            if (code)
                closeCode();
            else
                flush();
            code = !code;
        } else if (c == '*' && !code) {
            flush();
            out += em ? "</em>" : "<em>";
            em = !em;
        } else if (c == '\\' && !code && i + 1 < s.size() && s[i + 1] == '*') {
            run += '*';
            ++i;
        } else {
            run += c;
        }
    }
    if (code)
        closeCode();
    else
        flush();
    if (em) out += "</em>";
    return out;
}

const char* kStyle =
    "body{font:15px/1.45 sans-serif;max-width:60em;margin:0 auto;padding:0 1em;color:#222}"
    "code{font:13px monospace;background:#f3f3f3;padding:0 .2em}"
    ".e{margin:.2em 0;padding:.3em 0;border-bottom:1px solid #eee}"
    ".e p{margin:.15em 0 0 1.5em}.id{color:#888;font-size:12px}"
    "table{border-collapse:collapse;width:100%}td,th{text-align:left;vertical-align:top;padding:.2em .4em;"
    "border-bottom:1px solid #eee}#q{width:100%;font-size:16px;padding:.3em;box-sizing:border-box}"
    "nav{display:flex;flex-wrap:wrap;gap:.2em .8em}.keys{margin:.2em 0 0 1.5em}";

// Hides every entry whose name and text lack the query, and every section left
// empty; a group's count line tells how many of its functions are shown
// (its own text again when the box is emptied), and a line says so when
// nothing matches. A link (the navigation's, an entry's) to what the search
// hides empties the box first, so that it leads somewhere. Without scripts
// the box stays hidden and the page shows everything.
const char* kScript =
    "var q=document.getElementById('q'),none=document.getElementById('none');q.hidden=false;"
    "q.oninput=function(){var t=q.value.toLowerCase(),s=document.querySelectorAll('section'),all=0;"
    "for(var i=0;i<s.length;i++){var e=s[i].querySelectorAll('.e'),n=0;"
    "for(var j=0;j<e.length;j++){var h=t!==''&&e[j].textContent.toLowerCase().indexOf(t)<0;"
    "e[j].hidden=h;if(!h)n++;}s[i].hidden=n===0;all+=n;var c=s[i].querySelector('.n');"
    "if(c)c.textContent=t===''?c.getAttribute('data-all'):n+' of '+c.getAttribute('data-of')+' shown.';}"
    "none.hidden=all>0;};"
    "var a=document.querySelectorAll('a');for(var k=0;k<a.length;k++)a[k].onclick=function(){"
    "var h=this.getAttribute('href')||'',t=h.charAt(0)==='#'?document.getElementById(h.slice(1)):null;"
    "if(t&&t.hidden){q.value='';q.oninput();}};";

void Html(const Tables& tables, const Reference& ref) {
    const Links links(tables);
    std::printf(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width\">\n<title>Builtin reference</title>\n"
        "<style>%s</style>\n</head>\n<body>\n<h1>Builtin reference</h1>\n<p>%s</p>\n<p>%s</p>\n",
        kStyle, Inline(kIntro).c_str(), Inline(kFunctionsIntro).c_str());
    std::printf(
        "<p><input id=\"q\" type=\"search\" placeholder=\"Search names and text\" "
        "aria-label=\"Search\" hidden></p>\n<p id=\"none\" hidden>Nothing matches the search.</p>\n<nav>");
    // One link a line in the source: the text between them lets the line break
    // even where the style sheet is not read.
    for (const Group& g : tables.groups) std::printf("\n<a href=\"#g-%s\">%s</a>", g.name.c_str(), g.name.c_str());
    std::printf(
        "\n<a href=\"#variables\">Variables</a>\n<a href=\"#constants\">Constants</a>"
        "\n<a href=\"#async\">Asynchronous events</a>\n</nav>\n");
    for (const Group& g : tables.groups) {
        const std::string count = Plural(static_cast<int>(g.functions.size()), "function");
        const std::string line = count + ", " + std::to_string(Built(g)) + " built.";
        std::printf("<section id=\"g-%s\">\n<h2>%s</h2>\n<p class=\"n\" data-all=\"%s\" data-of=\"%s\">%s</p>\n",
                    Escape(g.name).c_str(), Escape(g.name).c_str(), line.c_str(), count.c_str(), line.c_str());
        for (const Function& f : g.functions) {
            const auto e = ref.functions.find(f.name);
            const std::string mark = f.built ? "" : " · <em>not built</em>";
            std::printf("<div class=\"e\" id=\"f-%s\">", Escape(f.name).c_str());
            if (e == ref.functions.end())
                std::printf("<code>%s</code> <span class=\"id\">id %d · %s%s</span></div>\n", Escape(f.name).c_str(),
                            f.id, Arguments(f.arguments).c_str(), mark.c_str());
            else
                std::printf("<code>%s</code> <span class=\"id\">id %d%s</span><p>%s</p></div>\n",
                            Escape(Signature(*e->second)).c_str(), f.id, mark.c_str(),
                            Inline(Join(e->second->text), &links, e->second).c_str());
        }
        std::printf("</section>\n");
    }
    std::printf(
        "<section id=\"variables\">\n<h2>Variables</h2>\n<p>The builtin variables in their fixed order; "
        "<em>read-only</em> ones cannot be assigned; <code>name[]</code> ones are arrays.</p>\n<table>\n"
        "<tr><th>variable</th><th>kind</th><th></th><th></th></tr>\n");
    for (const Variable& v : tables.variables) {
        const auto e = ref.variables.find(v.name);
        const Entry* entry = e == ref.variables.end() ? nullptr : e->second;
        std::printf("<tr class=\"e\" id=\"v-%s\"><td><code>%s%s</code></td><td>%s</td><td>%s</td><td>%s</td></tr>\n",
                    Escape(v.name).c_str(), Escape(v.name).c_str(), entry != nullptr && entry->array ? "[]" : "",
                    entry != nullptr ? Escape(entry->kind).c_str() : "", v.canSet ? "" : "<em>read-only</em>",
                    entry != nullptr ? Inline(Join(entry->text), &links, entry).c_str() : "");
    }
    std::printf(
        "</table>\n</section>\n<section id=\"constants\">\n<h2>Constants</h2>\n<p>The named constants "
        "every game has. Constants marked <em>external calls</em> exist only while native extension "
        "calls are enabled.</p>\n<table>\n<tr><th>constant</th><th>value</th><th></th><th></th></tr>\n");
    for (const Constant& c : tables.constants) {
        const auto e = ref.constants.find(c.name);
        std::printf("<tr class=\"e\"><td><code>%s</code></td><td>%s</td><td>%s</td><td>%s</td></tr>\n",
                    Escape(c.name).c_str(), Escape(c.value).c_str(), c.externalCalls ? "<em>external calls</em>" : "",
                    e != ref.constants.end() ? Inline(Join(e->second->text), &links, e->second).c_str() : "");
    }
    std::printf(
        "</table>\n</section>\n<section id=\"async\">\n<h2>Asynchronous events</h2>\n<p>An asynchronous "
        "event runs with <code>async_load</code> set to a map (<code>ds_map</code>) of the keys below; "
        "the map is freed after the event.</p>\n");
    for (const Entry& e : ref.events) {
        std::printf("<div class=\"e\" id=\"a-%s\"><h3>%s</h3><p>%s</p><ul class=\"keys\">", Escape(e.names[0]).c_str(),
                    Escape(e.names[0]).c_str(), Inline(Join(e.text), &links, &e).c_str());
        for (const std::string& key : e.keys) std::printf("<li>%s</li>", Inline(key, &links, &e).c_str());
        std::printf("</ul></div>\n");
    }
    std::printf(
        "</section>\n<footer>\n<h2>About this page</h2>\n<p>%s</p>\n</footer>\n<script>%s</script>\n</body>\n</html>\n",
        Inline(kMaintainers).c_str(), kScript);
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode, dir;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--html" || a == "--check") && mode.empty())
            mode = a;
        else if (a.compare(0, 2, "--") != 0 && dir.empty())
            dir = a;
        else
            usage = true;
    }
    if (usage || dir.empty()) {
        std::fprintf(stderr, "usage: wfref [--html | --check] FOLDER  (the folder of .ref files)\n");
        return 2;
    }
    const Tables tables = ReadTables();
    Problems problems;
    const Reference ref = Check(tables, dir, &problems);
    problems.Print();
    if (mode == "--check") {
        if (problems.Count() == 0) return 0;
        std::fprintf(stderr, "wfref: %s\n", Plural(problems.Count(), "problem").c_str());
        return 1;
    }
    if (mode == "--html")
        Html(tables, ref);
    else
        Markdown(tables, ref);
    return 0;
}
