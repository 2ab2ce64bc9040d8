-- The bunnymark scene for LÖVE: BUNNY_N sprites moving and bouncing in an
-- 800 x 600 window, drawn when BUNNY_DRAW is 1. After 50 steps it prints the
-- sums of the positions (compared with the runner's); it quits after
-- BUNNY_FRAMES frames, printing the seconds a frame took on average from
-- frame BUNNY_WARM on. The same start positions, speeds and rules as
-- bunnymark.py writes for the runner.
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

function love.load()
    image = love.graphics.newImage("bunny.png")
    for i = 0, n - 1 do
        bunnies[i + 1] = {idx = i, x = (i * 37) % 768, y = (i * 91) % 568, vx = (i % 9) - 4, vy = ((i * 13) % 9) - 4}
    end
end

function love.update(dt)
    for i = 1, n do
        local b = bunnies[i]
        b.x = b.x + b.vx
        b.y = b.y + b.vy
        b.vy = b.vy + 0.5
        if b.x > 768 then b.vx = -b.vx; b.x = 768 elseif b.x < 0 then b.vx = -b.vx; b.x = 0 end
        if b.y > 568 then b.vy = -b.vy; b.y = 568 elseif b.y < 0 then b.vy = -b.vy; b.y = 0 end
    end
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
