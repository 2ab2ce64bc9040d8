-- Integer arithmetic on locals: a remainder by mod and compare-and-branch
-- on it, in a loop of a million turns.
local t0 = os.clock()
local i, c = 0.0, 0.0
while i < 1000000 do
    local m = i % 7
    if m < 3 then c = c + m
    elseif m == 5 then c = c - 2
    else c = c + 1 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
