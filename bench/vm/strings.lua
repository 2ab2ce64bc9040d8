-- String building and comparison.
local t0 = os.clock()
local s, t, c, i = "", "", 0.0, 0.0
while i < 20000 do
    s = s .. "ab"
    if i % 2 == 0 then t = t .. "ab" else t = t .. "ba" end
    if s == t then c = c + 1 end
    if s < t then c = c + 2 end
    if "ab" .. "c" > "abb" then c = c + 3 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
