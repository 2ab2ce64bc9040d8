-- A one-dimensional array cleared and grown again, over and over.
local t0 = os.clock()
local a
local s, k = 0.0, 0.0
while k < 200 do
    a = {}
    local i = 0.0
    while i < 2000 do
        a[i] = i + k
        i = i + 1
    end
    s = s + a[1999.0]
    k = k + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, s))
