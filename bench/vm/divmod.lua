-- Branch-heavy integer work with div and mod.
local t0 = os.clock()
local i, c = 0.0, 0.0
while i < 2000000 do
    if i % 3 == 0 then c = c + i // 3
    elseif i % 5 == 1 then c = c - 1
    else c = c + 1 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
