-- Building texts by appending, a character or a pair at a time: pieces
-- gathered in tables and joined once, as Lua programs build long texts.
local t0 = os.clock()
local s, t, i = {}, {}, 0.0
while i < 200000 do
    s[#s + 1] = "x"
    if i % 4 == 0 then t[#t + 1] = "ab" end
    i = i + 1
end
s, t = table.concat(s), table.concat(t)
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, #s + #t))
