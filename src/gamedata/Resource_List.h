// The list shape every resource kind shares: a slot per index holding the
// resource (owned, null when empty) and its name (owned copy); indices
// never move (deleted slots stay empty) except through Erase, which closes
// the gap, and resources added at run time are named by a prefix and their
// index ("__newsprite12"). Finding by name goes through a hash table made
// when first asked for after a change.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

template <typename T>
class CResourceList {
public:
    ~CResourceList() { Clear(); }

    void Clear() {
        for (T* item : m_items) delete item;
        m_items.clear();
        m_names.clear();
        Changed();
    }
    // count empty slots.
    void Reset(size_t count) {
        Clear();
        m_items.assign(count, nullptr);
        m_names.resize(count);
        Changed();
    }
    // Puts an item (and its name) into a slot, deleting one it replaces.
    void Set(size_t index, T* item, const char* name) {
        if (m_items[index] != item) delete m_items[index];
        m_items[index] = item;
        m_names[index] = std::make_unique<std::string>(name ? name : "");
        Changed();
    }
    // Appends an item named prefix + its index; the index.
    int Append(T* item, const char* prefix) {
        const size_t index = m_items.size();
        m_items.push_back(item);
        m_names.push_back(std::make_unique<std::string>(prefix + std::to_string(index)));
        Changed();
        return int(index);
    }
    bool Delete(int index) {
        if (Get(index) == nullptr) return false;
        delete m_items[size_t(index)];
        m_items[size_t(index)] = nullptr;
        m_names[size_t(index)].reset();
        Changed();
        return true;
    }
    // Removes the slot itself: the items and names after it move down one index.
    bool Erase(int index) {
        if (Get(index) == nullptr) return false;
        delete m_items[size_t(index)];
        m_items.erase(m_items.begin() + index);
        m_names.erase(m_names.begin() + index);
        Changed();
        return true;
    }

    int Count() const { return int(m_items.size()); }
    bool InRange(int index) const { return index >= 0 && size_t(index) < m_items.size(); }
    T* Get(int index) const { return InRange(index) ? m_items[size_t(index)] : nullptr; }
    // The slot's name, "<undefined>" for an empty or missing slot.
    const char* Name(int index) const {
        return Get(index) && m_names[size_t(index)] ? m_names[size_t(index)]->c_str() : "<undefined>";
    }
    // The name of an empty slot that is filled again (an assign into it).
    void NameIfEmpty(int index, const char* prefix) {
        if (!m_names[size_t(index)])
            m_names[size_t(index)] = std::make_unique<std::string>(prefix + std::to_string(index));
        Changed();
    }
    // The lowest non-empty slot of exactly that name, -1 when none.
    int Find(const char* name) const {
        if (name == nullptr) return -1;
        if (!m_byNameValid) {
            m_byName.clear();
            for (size_t i = 0; i < m_items.size(); ++i)
                if (m_items[i] != nullptr && m_names[i]) m_byName.emplace(*m_names[i], int(i));
            m_byNameValid = true;
        }
        const auto it = m_byName.find(name);
        return it != m_byName.end() ? it->second : -1;
    }
    // The slot itself: what is put there may change what Find answers.
    T*& Slot(int index) {
        Changed();
        return m_items[size_t(index)];
    }
    const std::vector<T*>& Items() const { return m_items; }

private:
    void Changed() { m_byNameValid = false; }

    std::vector<T*> m_items;
    std::vector<std::unique_ptr<std::string>> m_names;  // stable texts: sprites point at theirs
    // Name to the lowest filled slot of that name (views of m_names' texts).
    mutable std::unordered_map<std::string_view, int> m_byName;
    mutable bool m_byNameValid = false;
};
