// An INI document: sections of key = value lines read into memory, looked up,
// changed, and written back whole as text. Named documents are read from the
// save area when the file is there, else from the game folder, and are always
// written into the save area.
//
// Sections and keys are kept newest first (the lists hold the file's order
// reversed); a lookup finds the first match, so of a name that stands twice
// the one that came last in the file. Names compare byte for byte. An index
// of the section names and of each section's key names finds a name in
// constant time, so that a document of many keys is written, read and
// changed key by key in time that grows with its size alone.
//
// A value in quotes (double or single) is taken exactly, a doubled quote
// inside standing for one; it may run over line ends when its closing quote
// ends a line, as the writer puts it. An unclosed quote ends at the line end.
//
// Main thread only.
#pragma once

#include <cstdint>

struct IniKey {
    IniKey* pNext;
    IniKey* pPrevious;  // null for the first key of its section
    char* pName;        // owned MemoryManager text
    char* pValue;       // owned MemoryManager text
};

struct IniSection {
    IniSection* pNext;
    IniSection* pPrevious;  // null for the first section
    char* pName;            // owned MemoryManager text
    IniKey* pKeys;
};

struct SIniIndex;

class IniFile {
public:
    // An empty document without a name.
    IniFile();
    // Reads and parses the named file (an empty document when it cannot be
    // read). With `log`, prints "%s file contents: %s\n" when it was read.
    IniFile(const char* fileName, bool log);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a copy of the text into the document (which keeps its name).
    void LoadFromString(const char* text);

    IniSection* FindSection(const char* section) const;
    IniKey* FindKey(const char* section, const char* key) const;

    // The key's value read as a decimal integer (leading blanks and a sign
    // allowed, reading stops at the first other character, values beyond the
    // int range are clamped), or the default when the key is missing.
    int ReadInt(const char* section, const char* key, int defaultValue) const;
    // The key's value (owned by the document), or the default.
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;

    // Sets the key's value (null: empty), creating the section and the key
    // when missing, and marks the document changed. The section
    // "SYSTEM_COMMAND" with the key "INI_FILE_FLUSH" and the value "NOW"
    // writes the document at once instead. False for a null section or key,
    // and (with a debug line, the document unchanged) for a name the file
    // could not give back: a section name holding "]" or a line end, a key
    // name holding "=" or a line end, starting with a blank, "#", ";" or "[",
    // or ending with a blank, "#" or ";".
    bool WriteString(const char* section, const char* key, const char* value);

    // Remove a key, or a section with its keys; true when it existed.
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Builds the document's text (a new MemoryManager block the caller frees):
    // per section "[name]" CR LF, then per key name="value" CR LF, each
    // double quote of the value doubled, so that every value reads back as
    // it was (blanks, quotes and line ends too). A changed document with a name is first written into the save
    // area and counts as unchanged afterwards.
    char* Serialise();

    const char* GetFileName() const { return m_pFileName; }
    IniSection* FirstSection() const { return m_pSections; }
    bool IsDirty() const { return m_dirty; }
    // The entries the lookups so far have compared or probed: a measure of their work.
    uint64_t LookupSteps() const { return m_lookupSteps; }
    // Counts the document as unchanged: nothing is written back until it
    // changes again (a stopped game's half-made changes).
    void DiscardChanges() { m_dirty = false; }

private:
    void Parse();
    void SkipBlanksAndComments();
    bool ReadSection();
    void ReadKey();
    void ReadQuotedValue(int nameStart, int nameLength);
    int FindLoneQuote(int from, char quote);
    IniSection* AddSection(const char* name, int length);
    void AddKey(IniSection* section, const char* name, int nameLength, const char* value, int valueLength);
    void FreeKey(IniSection* section, IniKey* key);
    void FreeSection(IniSection* section);
    void FreeSections();

    char* m_pFileName = nullptr;  // null for a document parsed from a text
    int m_size = 0;               // length of the text being parsed
    IniSection* m_pSections = nullptr;
    int m_position = 0;
    char* m_pText = nullptr;  // the text while it is parsed
    int m_line = 0;
    bool m_dirty = false;
    SIniIndex* m_index;  // owned
    mutable uint64_t m_lookupSteps = 0;
    // The last search for a closing quote, per kind (double, single).
    struct SQuoteScan {
        int from = -1;
        int found = 0;
    };
    SQuoteScan m_quoteScans[2];
};
