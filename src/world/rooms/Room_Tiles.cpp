// The run-time tiles of a room: adding, finding, deleting, the operations on
// a depth layer, and the order they are drawn in.
#include <algorithm>

#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// The tile's scaled rectangle holds the point: left and top inclusive, right
// and bottom exclusive.
bool TileContains(const STile& t, float x, float y) {
    // A tile at x 100, 16 wide with xscale 2, holds 100 up to but not including 132, so adjoining
    // tiles never both hold a point on their shared edge. A scale of zero or below gives a
    // rectangle that holds no point.
    return x >= t.x && x < t.x + float(t.width) * t.xscale && y >= t.y && y < t.y + float(t.height) * t.yscale;
}

// The array's memory goes with its last tile.
void ReleaseIfEmpty(std::vector<STile>& tiles) {
    // Swapping with a temporary frees the buffer, which clear() would keep as capacity.
    if (tiles.empty()) std::vector<STile>().swap(tiles);
}

}  // namespace

int CGameRoom::AddTile(const STile& tile) {
    m_tiles.push_back(tile);
    // The id in the caller's tile is ignored; the stored copy gets a fresh one.
    m_tiles.back().id = Room_NextTileId();
    m_lastTile = int32_t(m_tiles.size()) - 1;
    return m_lastTile;
}

int CGameRoom::FindTile(int32_t id) {
    // Deleting and sorting move tiles without updating m_lastTile, so the cached index is only a
    // hint: both its range and the id found there are checked before it is trusted.
    if (m_lastTile >= 0 && size_t(m_lastTile) < m_tiles.size() && m_tiles[size_t(m_lastTile)].id == id)
        return m_lastTile;
    for (size_t i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i].id == id) return m_lastTile = int32_t(i);
    return -1;
}

void CGameRoom::DeleteTile(int index) {
    if (index < 0 || size_t(index) >= m_tiles.size()) return;
    m_tiles.erase(m_tiles.begin() + index);
    ReleaseIfEmpty(m_tiles);
}

void CGameRoom::HideTileLayer(float depth) {
    for (STile& t : m_tiles)
        if (t.depth == depth) t.visible = false;
}

void CGameRoom::ShowTileLayer(float depth) {
    for (STile& t : m_tiles)
        if (t.depth == depth) t.visible = true;
}

void CGameRoom::ShiftTileLayer(float depth, float dx, float dy) {
    for (STile& t : m_tiles)
        if (t.depth == depth) t.x += dx, t.y += dy;
}

void CGameRoom::SetTileLayerDepth(float depth, float newDepth) {
    for (STile& t : m_tiles)
        if (t.depth == depth) t.depth = newDepth;
}

void CGameRoom::DeleteTileLayer(float depth) {
    std::erase_if(m_tiles, [depth](const STile& t) { return t.depth == depth; });
    ReleaseIfEmpty(m_tiles);
}

void CGameRoom::DeleteTilesAt(float depth, float x, float y) {
    std::erase_if(m_tiles, [=](const STile& t) { return t.depth == depth && TileContains(t, x, y); });
    ReleaseIfEmpty(m_tiles);
}

int CGameRoom::FindTileAt(float depth, float x, float y) const {
    int best = -1;
    float bestDistance = 0;
    for (size_t i = 0; i < m_tiles.size(); ++i) {
        const STile& t = m_tiles[i];
        if (t.depth != depth || !TileContains(t, x, y)) continue;
        const float dx = t.x + float(t.width) * t.xscale / 2 - x, dy = t.y + float(t.height) * t.yscale / 2 - y;
        // The squared distance is enough for comparing. For the point (20, 20), a 32 by 32 tile at
        // (0, 0) has its centre at (16, 16) and scores 32; one at (16, 16) scores 288 and loses.
        const float distance = dx * dx + dy * dy;
        if (best < 0 || distance < bestDistance) best = int(i), bestDistance = distance;
    }
    return best;
}

// Tiles of equal depth keep their order in the array. Sorting changes indices, so one held from
// before may name another tile afterwards; ids stay valid. The check first spares already ordered
// tiles the sort and its temporary buffer.
void CGameRoom::SortTiles() {
    const auto deeperFirst = [](const STile& a, const STile& b) { return a.depth > b.depth; };
    if (std::is_sorted(m_tiles.begin(), m_tiles.end(), deeperFirst)) return;
    std::stable_sort(m_tiles.begin(), m_tiles.end(), deeperFirst);
}
