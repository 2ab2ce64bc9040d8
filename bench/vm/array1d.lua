-- One-dimensional array fill and read.
local t0 = os.clock()
local a = {}
local s, k = 0.0, 0.0
while k < 20 do
    local i = 0.0
    while i < 20000 do
        a[i] = i * 2 + k
        i = i + 1
    end
    i = 0.0
    while i < 20000 do
        s = s + a[i]
        i = i + 1
    end
    k = k + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, s))
