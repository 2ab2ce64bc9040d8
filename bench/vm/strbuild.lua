-- Building texts by appending, a character or a pair at a time.
local t0 = os.clock()
local s, t, i = "", "", 0.0
while i < 200000 do
    s = s .. "x"
    if i % 4 == 0 then t = t .. "ab" end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, #s + #t))
