-- Short texts built by joining and compared with literals and with each
-- other, as games build keys, names and messages.
local t0 = os.clock()
local a, b, c, i = "enemy", "_hp", 0.0, 0.0
local tag, key, last, msg = nil, nil, "", nil
while i < 300000 do
    if i % 3 == 0 then tag = "orc" elseif i % 3 == 1 then tag = "elf" else tag = "imp" end
    key = a .. "_" .. tag .. b
    if key == "enemy_elf_hp" then c = c + 1 end
    if key ~= last then c = c + 2 end
    if key < last then c = c + 4 end
    if key == last then c = c + 16 end
    last = key
    msg = "hit " .. tag
    if msg == "hit orc" then c = c + 8 end
    if msg ~= tag then c = c + 32 end
    i = i + 1
end
print(string.format("%.1f %.6f", (os.clock() - t0) * 1000, c))
