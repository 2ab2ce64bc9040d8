-- The Lua side of bench_world: one method call on each of 10,000 tables,
-- the best of the rounds; prints the seconds of one pass and a checksum.
local Counter = {}
Counter.__index = Counter
function Counter:step() self.x = self.x + 1 end

local items = {}
for i = 1, 10000 do items[i] = setmetatable({x = 0}, Counter) end

local best = math.huge
for round = 1, 200 do
  local start = os.clock()
  for i = 1, #items do items[i]:step() end
  local t = os.clock() - start
  if t < best then best = t end
end
print(string.format("%.9f %d", best, items[1].x))
