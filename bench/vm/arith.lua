-- Arithmetic in a loop.
local t0 = os.clock()
local i, s = 0.0, 0.0
while i < 3000000 do
    s = s + i * 0.5 - i / 3
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, s))
