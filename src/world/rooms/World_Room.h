// The room record (`CGameRoom`) and its parts: background layers, views,
// run-time tiles and the stored instance and tile records from which a room
// is filled. A room serves as a definition in the room table and as the
// run-time copy in which the instances live. The script engine reads the
// room's instance list; the world defines the operations (src/world/Room_*).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "world/instances/World_Instance.h"

class CCode;
class CDataView;
class CGameInstance;
class CRoomPhysics;

constexpr int kRoomBackgroundCount = 8;
constexpr int kRoomViewCount = 8;

struct SRoomBackground {
    bool visible = false;
    bool foreground = false;
    int32_t index = -1;
    float x = 0, y = 0;
    bool htiled = true, vtiled = true;
    float hspeed = 0, vspeed = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
};

struct SRoomView {
    bool visible = false;
    float x = 0, y = 0;
    float width = 640, height = 480;
    int32_t portX = 0, portY = 0;
    int32_t portWidth = 640, portHeight = 480;
    float angle = 0;
    int32_t hborder = 32, vborder = 32;
    int32_t hspeed = -1, vspeed = -1;
    int32_t object = -1;   // the object followed
    int32_t surface = -1;  // none
};

// A run-time tile.
struct STile {
    float x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;  // the part of the background
    float depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    int32_t blend = 0xFFFFFF;
    float alpha = 1;
    bool visible = true;
};

// A stored instance record. The creation code is an index of the global
// code list, or -1 for none.
struct SRoomInstanceRecord {
    int32_t x = 0, y = 0;
    int32_t object = -1;  // negative: no instance
    int32_t id = 0;
    int32_t creationCode = -1;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;  // blend in the low 24 bits, alpha x 255 in the top byte
    float rotation = 0;
};

// A stored tile record.
struct SRoomTileRecord {
    int32_t x = 0, y = 0;
    int32_t background = -1;
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t depth = 0;
    int32_t id = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

// The stored record lists of a room; rooms made from one definition share
// them unless a room owns its own copies.
using SRoomInstanceRecords = std::vector<SRoomInstanceRecord>;
using SRoomTileRecords = std::vector<SRoomTileRecord>;

// The colour word of a record as a blend colour and an alpha.
inline int32_t Room_RecordBlend(uint32_t colour) { return int32_t(colour & 0xFFFFFF); }
inline float Room_RecordAlpha(uint32_t colour) { return float(colour >> 24) / 255.0f; }

class CGameRoom {
public:
    CGameRoom();
    ~CGameRoom();
    CGameRoom(const CGameRoom&) = delete;
    CGameRoom& operator=(const CGameRoom&) = delete;

    // The defaults, no tiles and no instances (each freed and out of the
    // instance-id table); the stored records stay.
    void Clear();
    // Reads a ROOM entry at a file offset; false (failure recorded in the
    // view) when anything of it lies outside the file or is malformed.
    bool LoadFromChunk(CDataView& view, uint32_t entryOffset);
    void SetName(const char* name) { m_name = name ? name : ""; }
    // A room made at run time: records of its own, empty, speed 30.
    void InitEmpty();
    // Becomes a copy of a definition (see Room_Class.cpp).
    void Assign(const CGameRoom& source, bool create);

    // Stored records (room_instance_add, room_tile_add, room_tile_clear);
    // each add returns the new record's id.
    int32_t AddInstanceRecord(float x, float y, int32_t object);
    void ClearInstanceRecords();
    int32_t AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                          int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour);
    void ClearTileRecords();

    // Run-time tiles (Room_Tiles.cpp). A layer is every tile of one depth,
    // compared exactly in single precision. Indices are array indices.
    // Appends a copy with the next tile id; its index, which becomes the
    // cached one.
    int AddTile(const STile& tile);
    // The index of the tile with the id: the cached index when it holds the
    // id, else the first match (then cached); -1 when none.
    int FindTile(int32_t id);
    // Removes the tile at the index (nothing outside the array), keeping the
    // order of the others.
    void DeleteTile(int index);
    void HideTileLayer(float depth);
    void ShowTileLayer(float depth);
    void ShiftTileLayer(float depth, float dx, float dy);
    void SetTileLayerDepth(float depth, float newDepth);
    void DeleteTileLayer(float depth);
    // Removes every tile of the depth whose rectangle holds the point.
    void DeleteTilesAt(float depth, float x, float y);
    // The index of the tile of the depth whose rectangle holds the point and
    // whose centre is nearest to it (the first on a tie); -1 when none.
    int FindTileAt(float depth, float x, float y) const;
    // Orders the tiles for drawing, deepest first (stable).
    void SortTiles();

    void ScrollBackgrounds();

    // Instances (Room_Instances.cpp). A new instance of the object at (x, y)
    // with a new id: its physics body, its place by depth in the active list
    // and in the instance-id table; the caller runs its create event.
    CGameInstance* AddInstance(float x, float y, int32_t object);
    // Frees every marked instance of the active list.
    void RemoveMarked();
    // Takes the instance out of the id table, every pending list and the room
    // list that holds it, and frees it.
    void RemoveInstance(CGameInstance* instance);
    // Frees every instance of both lists.
    void FreeInstances();
    // Moves the instances whose deactivated flag changed between the active
    // and the deactivated list (and in or out of their objects' lists).
    void UpdateActivation();
    // Makes an instance of every stored record that names an object, with
    // the record's id, code and look; their ids become the pending creations.
    void CreateRecordedInstances();
    // Appends a run-time tile for every stored tile record.
    void BuildTilesFromRecords();
    // Copies the instances of another room into this one's lists.
    void CopyInstances(const CGameRoom& source);

    int32_t m_lastTile = -1;  // the index FindTile found last
    std::string m_caption;
    int32_t m_speed = 30;
    int32_t m_width = 640, m_height = 480;
    bool m_persistent = false;
    int32_t m_colour = 0xC0C0C0;
    bool m_showColour = true;
    SRoomBackground m_backgrounds[kRoomBackgroundCount];
    bool m_enableViews = false;
    bool m_viewsClear = true;
    bool m_displayClear = true;
    SRoomView m_views[kRoomViewCount];
    const char* m_pCodeText = "";   // inside the loaded game data
    std::shared_ptr<CCode> m_code;  // shared with the room's run-time copy
    bool m_physicsWorld = false;
    int32_t m_gravityX = 0, m_gravityY = 0;
    float m_pixelToMetre = 0;
    CRoomPhysics* m_pPhysicsWorld = nullptr;  // made and owned by the physics subsystem
    std::vector<int32_t> m_pendingCreation;   // ids made from the records, in record order
    std::vector<STile> m_tiles;
    // The stored records; null for a room that has none (shared with the
    // rooms copied from this one unless they own theirs).
    std::shared_ptr<SRoomInstanceRecords> m_instanceRecords;
    std::shared_ptr<SRoomTileRecords> m_tileRecords;
    std::string m_name;
    bool m_ownsRecords = false;  // copies made by room_duplicate

    SInstanceList m_Active;       // live instances, sorted by depth ascending
    SInstanceList m_Deactivated;  // deactivated instances
};
