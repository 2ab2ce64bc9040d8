// Fuzz target of the 3D model text format as `d3d_model_load` reads it:
// whatever loads is drawn (its commands replayed into a recording, shapes
// included), saved, and the saved text loaded again into the same items.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "graphics/Model_3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int model = GR_Model_Create();
    if (GR_Model_Load(model, reinterpret_cast<const char*>(data), size)) {
        GR_Model_Draw(model, 0, 0, 0, -1);
        GR_Model_Draw(model, 1, 2, 3, 5);  // a second recording for another texture
        std::string text;
        if (!GR_Model_Save(model, &text)) std::abort();
        const int again = GR_Model_Create();
        if (!GR_Model_Load(again, text.data(), text.size())) std::abort();
        if (GR_Model_ItemCount(again) != GR_Model_ItemCount(model)) std::abort();
        GR_Model_Destroy(again);
    }
    GR_Model_Destroy(model);
    return 0;
}
