-- The bunnymark scene for LÖVE: BUNNY_N sprites moving and bouncing in an
-- 800 x 600 window, drawn when BUNNY_DRAW is 1. After 50 steps it prints the
-- sums of the positions (compared with the runner's); it quits after
-- BUNNY_FRAMES frames, printing the seconds a frame took on average from
-- frame BUNNY_WARM on. The same start positions, speeds and rules as
-- bunnymark.py writes for the runner; BUNNY_SHAPE picks the shape of the
-- step (bench when unset).
local n = tonumber(os.getenv("BUNNY_N") or "1000")
local draw = os.getenv("BUNNY_DRAW") == "1"
local drawsSomething = draw and n > 0
local frames = tonumber(os.getenv("BUNNY_FRAMES") or "100")
local warm = tonumber(os.getenv("BUNNY_WARM") or "0")
local warmTime = 0
local bunnies = {}
local image
local steps = 0

-- The frame loop without the stock loop's idle sleep, so that a frame costs
-- only its work, as the runner's does under its test clock. A frame that draws
-- nothing (drawing off, or no bunnies) neither clears nor presents: the
-- runner's device skips a clear like the last one and a present of a picture
-- not drawn on since, so on both sides such a frame is its events and its
-- update alone.
function love.run()
    love.load(love.arg.parseGameArguments(arg), arg)
    love.timer.step()
    return function()
        love.event.pump()
        for name, a, b, c, d, e, f in love.event.poll() do
            if name == "quit" then return a or 0 end
            love.handlers[name](a, b, c, d, e, f)
        end
        love.update(love.timer.step())
        if drawsSomething and love.graphics.isActive() then
            love.graphics.origin()
            love.graphics.clear(love.graphics.getBackgroundColor())
            love.draw()
            love.graphics.present()
        end
    end
end

-- The bunny step in the shapes of bunnymark_shapes.py, each written here as
-- that shape is for the runner (the same work, the same positions), each a
-- whole loop over the bunnies as the bench shape's has always been.
local function bounce(b, w, h)
    if b.x > w then b.vx = -b.vx; b.x = w elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
    if b.y > h then b.vy = -b.vy; b.y = h elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
end

local shapes = {
    bench = function()
        for i = 1, n do
            local b = bunnies[i]
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            if b.x > 768 then b.vx = -b.vx; b.x = 768 elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
            if b.y > 568 then b.vy = -b.vy; b.y = 568 elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
        end
    end,
    longhand = function()
        for i = 1, n do
            local b = bunnies[i]
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            if b.x > 768 then b.vx = b.vx * -1; b.x = 768 elseif b.x < 0 then b.vx = b.vx * -1; b.x = 0 end
            if b.y > 568 then b.vy = b.vy * -1; b.y = 568 elseif b.y < 0 then b.vy = b.vy * -1; b.y = 0 end
        end
    end,
    one_local = function()
        for i = 1, n do
            local b = bunnies[i]
            local nx = b.x + b.vx
            if nx > 768 then b.vx = -b.vx; nx = 768 elseif nx < 0 then b.vx = -b.vx; nx = 0 end
            b.x = nx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            if b.y > 568 then b.vy = -b.vy; b.y = 568 elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
        end
    end,
    two_locals = function()
        for i = 1, n do
            local b = bunnies[i]
            local nx, ny = b.x + b.vx, b.y + b.vy
            b.vy = b.vy + 0.5
            if nx > 768 then b.vx = -b.vx; nx = 768 elseif nx < 0 then b.vx = -b.vx; nx = 0 end
            if ny > 568 then b.vy = -b.vy; ny = 568 elseif ny < 0 then b.vy = -b.vy; ny = 0 end
            b.x = nx
            b.y = ny
        end
    end,
    renamed = function()
        for i = 1, n do
            local b = bunnies[i]
            b.y = b.y + b.dy
            b.dy = b.dy + 0.5
            b.x = b.x + b.dx
            if 0 > b.y then b.dy = -b.dy; b.y = 0 elseif 568 < b.y then b.dy = -b.dy; b.y = 568 end
            if b.x < 0 then b.x = 0; b.dx = -b.dx elseif b.x > 768 then b.x = 768; b.dx = -b.dx end
        end
    end,
    helper = function()
        for i = 1, n do
            local b = bunnies[i]
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            bounce(b, 768, 568)
        end
    end,
    nested = function()
        for i = 1, n do
            local b = bunnies[i]
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            if b.x < 0 or b.x > 768 then
                b.vx = -b.vx
                if b.x < 0 then b.x = 0 else b.x = 768 end
            end
            if b.y < 0 or b.y > 568 then
                b.vy = -b.vy
                if b.y > 568 then b.y = 568 else b.y = 0 end
            end
        end
    end,
}

-- The controller's fields of with_other, the ids of id_array (the bunnies'
-- places in their table), the speed's edge rule of the script shapes, and
-- the classes of inherited: a bunny's step is its parent's, found up the
-- metatable chain.
local controller = {grav = 0.5, maxx = 768, maxy = 568}
local ids = {}
local function speed(position, v, limit)
    local below, above = position < 0, position > limit
    if below or above then return -v end
    return v
end
local Mover = {}
Mover.__index = Mover
function Mover:step()
    self.x = self.x + self.vx
    self.y = self.y + self.vy
    self.vy = self.vy + 0.5
    if self.x > 768 then self.vx = -self.vx; self.x = 768 elseif self.x < 0 then self.vx = -self.vx; self.x = 0 end
    if self.y > 568 then self.vy = -self.vy; self.y = 568 elseif self.y < 0 then self.vy = -self.vy; self.y = 0 end
end
local Bunny = setmetatable({}, Mover)
Bunny.__index = Bunny

shapes.with_self = shapes.bench
shapes.with_other = function()
    local c = controller
    for i = 1, n do
        local b = bunnies[i]
        b.x = b.x + b.vx
        b.y = b.y + b.vy
        b.vy = b.vy + c.grav
        if b.x > c.maxx then b.vx = -b.vx; b.x = c.maxx elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
        if b.y > c.maxy then b.vy = -b.vy; b.y = c.maxy elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
    end
end
shapes.id_array = function()
    for i = 1, n do
        local b = bunnies[ids[i]]
        b.x = b.x + b.vx
        b.y = b.y + b.vy
        b.vy = b.vy + 0.5
        if b.x > 768 then b.vx = -b.vx; b.x = 768 elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
        if b.y > 568 then b.vy = -b.vy; b.y = 568 elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
    end
end
shapes.script_clamp = function()
    for i = 1, n do
        local b = bunnies[i]
        b.x = b.x + b.vx
        b.y = b.y + b.vy
        b.vy = b.vy + 0.5
        b.vx = speed(b.x, b.vx, 768)
        b.vy = speed(b.y, b.vy, 568)
        b.x = math.min(math.max(b.x, 0), 768)
        b.y = math.min(math.max(b.y, 0), 568)
    end
end
shapes.script = function()
    for i = 1, n do
        local b = bunnies[i]
        b.x = b.x + b.vx
        b.y = b.y + b.vy
        b.vy = b.vy + 0.5
        b.vx = speed(b.x, b.vx, 768)
        b.vy = speed(b.y, b.vy, 568)
        if b.x > 768 then b.x = 768 elseif b.x < 0 then b.x = 0 end
        if b.y > 568 then b.y = 568 elseif b.y < 0 then b.y = 0 end
    end
end
shapes.array_field = function()
    for i = 1, n do
        local b = bunnies[i]
        b.x = b.x + b.vel[1]
        b.y = b.y + b.vel[2]
        b.vel[2] = b.vel[2] + 0.5
        if b.x > 768 then b.vel[1] = -b.vel[1]; b.x = 768 elseif b.x < 0 then b.vel[1] = -b.vel[1]; b.x = 0 end
        if b.y > 568 then b.vel[2] = -b.vel[2]; b.y = 568 elseif b.y < 0 then b.vel[2] = -b.vel[2]; b.y = 0 end
    end
end
shapes.inherited = function()
    for i = 1, n do bunnies[i]:step() end
end
shapes.switch_state = function()
    for i = 1, n do
        local b = bunnies[i]
        local state = b.state
        if state == 0 then  -- flying
            b.x = b.x + b.vx
            b.y = b.y + b.vy
            b.vy = b.vy + 0.5
            if b.x > 768 then b.vx = -b.vx; b.x = 768 elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
            if b.y > 568 then b.vy = -b.vy; b.y = 568 elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
        elseif state == 1 then  -- resting
            b.vx = 0
            b.vy = 0
        elseif state == 2 then  -- gone
            b.gone = true
        end
    end
end

local shapeName = os.getenv("BUNNY_SHAPE") or "bench"
local step = shapes[shapeName]
local speedX, speedY = "vx", "vy"
if shapeName == "renamed" then speedX, speedY = "dx", "dy" end

function love.load()
    image = love.graphics.newImage("bunny.png")
    for i = 0, n - 1 do
        local b = {idx = i, x = (i * 37) % 768, y = (i * 91) % 568}
        if shapeName == "array_field" then
            b.vel = {(i % 9) - 4, ((i * 13) % 9) - 4}
        else
            b[speedX], b[speedY] = (i % 9) - 4, ((i * 13) % 9) - 4
        end
        if shapeName == "switch_state" then b.state = 0 end
        if shapeName == "inherited" then setmetatable(b, Bunny) end
        bunnies[i + 1] = b
        ids[i + 1] = i + 1
    end
end

function love.update(dt)
    step()
    steps = steps + 1
    if steps == 50 then
        local sx, sy, sw = 0, 0, 0
        for i = 1, n do
            local b = bunnies[i]
            sx = sx + b.x
            sy = sy + b.y
            sw = sw + (b.idx % 97) * (b.x + 2 * b.y)
        end
        print(string.format("POSITIONS %.2f %.2f %.2f", sx, sy, sw))
        io.stdout:flush()
        local hold = os.getenv("BUNNY_HOLD") or ""
        if hold ~= "" then
            print("HOLDING")
            io.stdout:flush()
            while not io.open(os.getenv("BUNNY_FOLDER") .. "/" .. hold) do end
        end
    end
    if steps == warm then warmTime = love.timer.getTime() end
    if steps >= frames then
        if warm > 0 and frames > warm then
            print(string.format("FRAME %.9f", (love.timer.getTime() - warmTime) / (frames - warm)))
            io.stdout:flush()
        end
        love.event.quit()
    end
end

function love.draw()
    for i = 1, n do
        local b = bunnies[i]
        love.graphics.draw(image, b.x, b.y)
    end
end
