-- Many small script calls with few arguments.
local function add(a, b) return a + b end
local function one() return 1 end
local t0 = os.clock()
local s, i = 0.0, 0.0
while i < 500000 do
    s = add(s, i)
    s = s + one()
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, s))
