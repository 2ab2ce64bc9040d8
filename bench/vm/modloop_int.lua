-- modloop.lua written as a Lua program naturally is: its counters are Lua
-- integers (local i, c = 0, 0), so its remainder, comparisons and additions
-- are integer ones. The same loop and the same checksum as modloop.wfs and
-- modloop.lua.
local t0 = os.clock()
local i, c = 0, 0
while i < 1000000 do
    local m = i % 7
    if m < 3 then c = c + m
    elseif m == 5 then c = c - 2
    else c = c + 1 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
