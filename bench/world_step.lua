-- The Lua side of bench_world: one method call on each of 10,000 tables,
-- the best of the rounds; prints the seconds of one pass and the sum of the
-- counters, which the runner's side checks against its own.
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
local sum = 0
for i = 1, #items do sum = sum + items[i].x end
print(string.format("%.9f %d", best, sum))
