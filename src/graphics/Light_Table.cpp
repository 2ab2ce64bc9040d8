// The light table of the light builtins.
#include "graphics/Light_Table.h"

#include "graphics/Graphics_State.h"

namespace {

// The light table.
struct SLightPart final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::Lights;
    SLightTable table;
};

}  // namespace

SLightTable& GR_LightTable() { return GR_Part<SLightPart>().table; }
