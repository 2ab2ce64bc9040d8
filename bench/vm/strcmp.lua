-- Comparing texts held in variables and constants.
local t0 = os.clock()
local a, b, c, i = "apple pie", "apple tart", 0.0, 0.0
while i < 1000000 do
    if a < b then c = c + 1 end
    if a == b then c = c + 2 end
    if a ~= "apple pie" then c = c + 4 end
    if b > "apple" then c = c + 8 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
