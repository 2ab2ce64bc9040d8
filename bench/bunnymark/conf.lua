-- The joystick module stays on: the runner reads its gamepads every step
-- (and SDL then watches for devices coming and going on both sides).
function love.conf(t)
    t.identity = "bunnymark"
    t.window.title = "bunnymark"
    t.window.width = 800
    t.window.height = 600
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = true
    t.modules.physics = false
end
