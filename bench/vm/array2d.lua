-- Two-dimensional array read and write.
local t0 = os.clock()
local g = {}
local s = 0.0
local i = 0.0
while i < 300 do
    g[i] = {}
    local j = 0.0
    while j < 300 do
        g[i][j] = i + j
        j = j + 1
    end
    i = i + 1
end
local k = 0.0
while k < 5 do
    i = 1.0
    while i < 300 do
        local j = 1.0
        while j < 300 do
            g[i][j] = g[i - 1][j] + g[i][j - 1] - g[i - 1][j - 1] + 1
            s = s + g[i][j]
            j = j + 1
        end
        i = i + 1
    end
    k = k + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, s))
